// Two decks run at the same time in one folder through the run helper, each under its own name:
// each run writes only its own listing, archive, log and graphics file, and each listing equals that of the same
// deck run alone.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/run_deck.hpp"
#include "support/scratch.hpp"

#ifndef QUORB_RUN_SCRIPT
#error "QUORB_RUN_SCRIPT must name the run helper"
#endif

namespace quorb {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts the run helper on folder/name.dat in the background; returns the child's process id.
pid_t startRun(const fs::path& folder, const std::string& name) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string deck = (folder / (name + ".dat")).string();
        ::setenv("QUORB", QUORB_BINARY, 1);
        ::execl("/bin/sh", "sh", "-c", "exec \"$0\" \"$1\" >/dev/null 2>&1", QUORB_RUN_SCRIPT, deck.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
}

const std::string WATER = " MNDO GRAPH\n WATER FOR RUN A\n\n O\n H 0.98 1\n H 0.98 1 107.0 1 0.0 0 1 2\n";
const std::string AMMONIA =
    " AM1\n AMMONIA FOR RUN B\n\n N\n H 1.02 1\n H 1.02 1 106.0 1\n H 1.02 1 106.0 1 120.0 1 1 2 3\n";

TEST(RunHelper, TwoRunsInOneFolderKeepToTheirOwnFiles) {
    const fs::path folder = test::newScratchFolder("two-runs");
    std::ofstream(folder / "a.dat") << WATER;
    std::ofstream(folder / "b.dat") << AMMONIA;
    const pid_t a = startRun(folder, "a");
    const pid_t b = startRun(folder, "b");
    ASSERT_EQ(waitFor(a), 0);
    ASSERT_EQ(waitFor(b), 0);

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    const std::set<std::string> expected = {"a.dat", "a.out", "a.arc", "a.log", "a.end", "a.gpt",
                                            "b.dat", "b.out", "b.arc", "b.log", "b.end"};
    EXPECT_EQ(names, expected);

    const std::string aOut = readFile(folder / "a.out"), bOut = readFile(folder / "b.out");
    EXPECT_NE(aOut.find("WATER FOR RUN A"), std::string::npos);
    EXPECT_EQ(aOut.find("AMMONIA"), std::string::npos);
    EXPECT_NE(bOut.find("AMMONIA FOR RUN B"), std::string::npos);
    EXPECT_EQ(bOut.find("WATER"), std::string::npos);
    EXPECT_NE(readFile(folder / "a.arc").find("WATER FOR RUN A"), std::string::npos);
    EXPECT_NE(readFile(folder / "b.arc").find("AMMONIA FOR RUN B"), std::string::npos);

    // Each listing is the one the deck gives alone.
    EXPECT_EQ(test::masked(aOut), test::masked(test::runDeck(WATER).listing));
    EXPECT_EQ(test::masked(bOut), test::masked(test::runDeck(AMMONIA).listing));
}

TEST(RunHelper, PotentialFileIsNamedAfterTheDeck) {
    const fs::path folder = test::newScratchFolder("potential-file");
    std::ofstream(folder / "w.dat") << " 1SCF ESP POTWRT NSURF=1\n WATER\n\n O\n H 0.98 1\n H 0.98 1 107.0 1 0.0 0 1 2\n";
    ASSERT_EQ(waitFor(startRun(folder, "w")), 0);
    // The point count of the fit heads the file.
    const std::string out = readFile(folder / "w.out"), pot = readFile(folder / "w.pot");
    const std::string label = "THE NUMBER OF POINTS IS:";
    const size_t at = out.find(label);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(std::stoi(pot.substr(0, 5)), std::stoi(out.substr(at + label.size(), 10)));
    EXPECT_FALSE(fs::exists(folder / "FOR021"));
}

}  // namespace
}  // namespace quorb
