// Whole-run test helper (see run_deck.hpp).
#include "run_deck.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "scratch.hpp"

#ifndef QUORB_BINARY
#error "QUORB_BINARY must name the built program"
#endif

namespace quorb::test {

namespace fs = std::filesystem;

namespace {

// Runs the built program on a deck in a scratch folder and picks apart the text it leaves there.
// Input files are written first, then a shell command runs the program inside the folder, and the
// status, listing and standard output are gathered into a RunResult. Other output files are read
// from the folder only on request, so it must still exist then. The text helpers work on strings
// or lines alone and need no run.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string RunResult::file(const std::string& name) const { return readFile(fs::path(folder) / name); }

// Tells a missing file from an empty one, which file() returns alike as "".
bool RunResult::hasFile(const std::string& name) const { return fs::exists(fs::path(folder) / name); }

RunResult runDeck(const std::string& deck, const std::map<std::string, std::string>& files,
                  const std::map<std::string, std::string>& env) {
    const fs::path folder = newScratchFolder("run");
    writeFile(folder / "FOR005", deck);
    // Written after the deck, so an entry named FOR005 replaces it.
    for (const auto& [name, text] : files) writeFile(folder / name, text);

    // Clear the logical names the caller's environment might set, then apply the test's own.
    std::string command = "cd " + shellQuote(folder.string()) + " && env";
    for (const char* name : {"FOR005", "FOR006", "FOR009", "FOR010", "FOR011", "FOR012", "FOR013",
                             "FOR016", "FOR020", "FOR021", "SHUTDOWN", "SETUP"})
        command += std::string(" -u ") + name;
    // Only the values are quoted; the names must be plain shell words.
    for (const auto& [name, value] : env) command += " " + name + "=" + shellQuote(value);
    command += " " + shellQuote(QUORB_BINARY) + " </dev/null >stdout.txt 2>stderr.txt";

    RunResult result;
    result.folder = folder.string();
    const int raw = std::system(command.c_str());
    // A death by signal is reported as 128 plus its number, as shells do: signal 11 gives 139.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.listing = readFile(folder / "FOR006");
    result.stdoutText = readFile(folder / "stdout.txt");
    return result;
}

// Replaces the parts that differ from run to run with fixed marks, so that two listings can be
// compared as text.
std::string masked(const std::string& listing) {
    static const std::regex date(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})");
    static const std::regex cpu(R"(TOTAL CPU TIME: +[0-9.]+ SECONDS)");
    static const std::regex comp(R"(COMPUTATION TIME = .*SECONDS)");
    std::string s = std::regex_replace(listing, date, "<DATE>");
    s = std::regex_replace(s, cpu, "TOTAL CPU TIME: <SECONDS> SECONDS");
    s = std::regex_replace(s, comp, "COMPUTATION TIME = <TIME> SECONDS");
    return s;
}

Lines linesOf(const std::string& text) {
    Lines out;
    std::istringstream in(text);
    // A final newline adds no empty line, but blank lines inside the text are kept.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // Moving on by one character counts overlapping matches too: "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<std::string> jobsOf(const std::string& listing) {
    std::vector<std::string> jobs;
    size_t from = 0;
    // Each job ends just before its marker. The next begins one character into that marker, so it
    // opens with the marker's remaining text; whatever follows the last marker is dropped.
    for (size_t at; (at = listing.find(" == QUORB DONE ==", from)) != std::string::npos; from = at + 1)
        jobs.push_back(listing.substr(from, at - from));
    return jobs;
}

double numberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    // NaN equals nothing, so a missing label cannot pass for a number in a comparison.
    if (at == std::string::npos) return std::nan("");
    std::istringstream in(text.substr(at + label.size()));
    double value = std::nan("");
    in >> value;
    return value;
}

std::vector<double> numbersAfter(const std::string& text, const std::string& label) {
    std::vector<double> values;
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
        std::istringstream in(text.substr(at + label.size()));
        double v = 0.0;
        // A label with no number after it adds nothing, so there may be fewer values than labels.
        if (in >> v) values.push_back(v);
    }
    return values;
}

bool hasBlock(const Lines& listing, const Lines& block, size_t from, size_t* found) {
    // An empty block matches at once and leaves found untouched.
    if (block.empty()) return true;
    // Adding the block size to i, rather than subtracting it from the listing size, avoids
    // unsigned wraparound when the block is longer than the listing.
    for (size_t i = from; i + block.size() <= listing.size(); ++i) {
        if (std::equal(block.begin(), block.end(), listing.begin() + static_cast<long>(i))) {
            if (found) *found = i;
            return true;
        }
    }
    return false;
}

}  // namespace quorb::test
