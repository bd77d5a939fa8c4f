// Whole runs of the run frame: the deck check on standard output, the listing that must be new,
// and the operator stop through the shutdown file.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run_deck.hpp"

namespace quorb {
namespace {

using test::runDeck;

// The search resumes one character after each hit, so overlapping matches count as well.
int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Compared with the whole of standard output, so the leading blank and the newline count, and
// extra output before or after it fails the test.
const std::string MISSING = " INPUT FILE MISSING OR EMPTY\n";

TEST(RunFrame, ShortOrMissingDeckStopsOnStandardOutput) {
    struct Case {
        const char* name;
        std::string deck;
        std::map<std::string, std::string> env;
    };
    // The two-line decks sit one line below the deck that DeckOfThreeLinesIsAccepted runs, so the
    // two tests together fix the limit at three. The missing-deck case passes three good lines,
    // which leaves the name in FOR005 as the reason for the stop.
    const Case cases[] = {
        {"two lines", " 1SCF\ntitle\n", {}},
        {"two lines with CRLF", " 1SCF\r\ntitle\r\n", {}},
        {"empty deck", "", {}},
        {"missing deck", " 1SCF\ntitle\ncomment\n", {{"FOR005", "no-such-deck.dat"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runDeck(c.deck, {}, c.env);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.stdoutText, MISSING);
        EXPECT_FALSE(run.hasFile("FOR006")) << "no listing may be created";
    }
}

TEST(RunFrame, DeckOfThreeLinesIsAccepted) {
    const auto run = runDeck(" 1SCF\ntitle\ncomment\n");
    EXPECT_TRUE(run.hasFile("FOR006"));
    EXPECT_EQ(occurrences(run.stdoutText, "INPUT FILE MISSING"), 0);
    // The clock leaves the empty shutdown file behind.
    EXPECT_TRUE(run.hasFile("SHUTDOWN"));
    EXPECT_EQ(run.file("SHUTDOWN"), "");
}

TEST(RunFrame, ExistingListingIsNeverOverwritten) {
    const std::string old = "an earlier listing\n";
    const auto run = runDeck(" 1SCF\ntitle\ncomment\n", {{"FOR006", old}});
    EXPECT_NE(run.status, 0);
    // Equality with the old text also rules out a run that appends to the listing.
    EXPECT_EQ(run.listing, old);
    EXPECT_NE(run.stdoutText.find("LISTING"), std::string::npos) << run.stdoutText;
    EXPECT_NE(run.stdoutText.find("File exists"), std::string::npos) << run.stdoutText;
}

TEST(RunFrame, ShutdownFileWithAnEmptyLineStopsOnce) {
    const std::string message = "          ****   JOB STOPPED BY OPERATOR   ****";
    // The two runs differ by a single newline: a file holding one empty line must stop the job,
    // while a file of zero bytes must not. The mere presence of SHUTDOWN is therefore not the
    // signal.
    const auto tripped = runDeck(" 1SCF\ntitle\ncomment\n", {{"SHUTDOWN", "\n"}});
    EXPECT_EQ(occurrences(tripped.listing, message), 1) << tripped.listing;
    const auto quiet = runDeck(" 1SCF\ntitle\ncomment\n", {{"SHUTDOWN", ""}});
    EXPECT_TRUE(quiet.hasFile("FOR006"));
    EXPECT_EQ(occurrences(quiet.listing, message), 0) << quiet.listing;
}

TEST(RunFrame, LogicalNameLongerThanItsFieldStops) {
    // 81 characters is one more than the limit of 80 named in the message.
    const auto run = runDeck(" 1SCF\ntitle\ncomment\n", {}, {{"FOR006", std::string(81, 'L')}});
    EXPECT_NE(run.status, 0);
    // A name silently cut to its first 80 characters would have created this file.
    EXPECT_FALSE(run.hasFile(std::string(80, 'L')));
    EXPECT_NE(run.stdoutText.find("LONGER THAN 80"), std::string::npos) << run.stdoutText;
}

}  // namespace
}  // namespace quorb
