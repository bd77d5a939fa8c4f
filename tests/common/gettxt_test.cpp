// Keyword and text lines: the continuation markers, the keyword file, the leading blank, the
// upper-casing, and the lines written back. The deck copy and the listing are memory files; the
// expected keyword text is assembled by hand from 80-column pieces.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

// Drives GETTXT and WRTTXT through in-memory units: a test loads the deck, GETTXT fills the
// keyword and title records from it, and the test then inspects those records, the listing or the
// next unread deck line. Keyword files live in a scratch folder that the SETUP environment
// variable points into. The records are globals shared by the tests, so every check follows a
// fresh deck and a GETTXT call. UPCASE is tested on its own, without the fixture.
std::string col80(const std::string& s) { return padRight(s, 80); }
// The expected text is 241 columns: three 80-column pieces and one final blank. The second keyword
// line therefore starts at column 81 and the third at 161, even when the earlier lines are short.
std::string keywordText(const std::string& l1, const std::string& l2 = "", const std::string& l3 = "") {
    return col80(l1) + col80(l2) + col80(l3) + " ";
}
const std::string NULL_LINE = padRight("    NULL  ", 81);

class GettxtTest : public ::testing::Test {
protected:
    // The variable gives the keyword file's full path, but the file itself is not created here, so
    // a test that does not write it runs the missing-file path.
    void SetUp() override {
        folder_ = test::newScratchFolder("qgt").string();
        ::setenv("SETUP", (folder_ + "/SETUP").c_str(), 1);
        listing().openMemory();
    }
    void TearDown() override {
        ::unsetenv("SETUP");
        listing().close();
        unit(DECK_UNIT).close();
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    // Pads each line to 80 columns as on a card, then rewinds, because the unit stands behind the
    // last written line and GETTXT must start at the first.
    void deck(const std::vector<std::string>& lines) {
        TextFile& d = unit(DECK_UNIT);
        d.openMemory();
        for (const auto& l : lines) d.line(col80(l));
        d.rewind();
    }
    void file(const std::string& name, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before GETTXT opens it.
        std::ofstream(folder_ + "/" + name) << text;
    }
    // The deck line the next read would return ("" at the end).
    std::string nextDeckLine() {
        // This read consumes the line. A blank line trims to an empty string, so the end of the
        // deck gets its own marker text to keep the two apart.
        std::string l;
        return unit(DECK_UNIT).readLine(l) ? trimRight(l) : "<END>";
    }
    std::string folder_;
};

struct Case {
    const char* name;
    std::vector<std::string> deck;
    std::string setupFile;  // contents of the keyword file ("" = leave it missing)
    std::string keywords;
    std::string title, comment;
    // True only where SETUP stands on the first keyword line and its file is missing; after a plus
    // or an ampersand the missing file is passed over silently.
    bool setupMessage;
};

// A plus adds a keyword line and keeps both text lines; each ampersand adds one at the cost of a
// text line. With " PM3 &", " t=1", "Comm", the second line goes to columns 81-160, the title
// becomes the NULL line and "Comm" is the comment. The markers stay in the keyword text. For "AM1
// T=10" the inserted leading blank is absorbed by the double blank, so T=10 keeps its column.
TEST_F(GettxtTest, ContinuationCases) {
    const std::string geo = "  O  0.0 0 0.0 0 0.0 0";
    const Case cases[] = {
        {"d: plain keyword line", {" PM3 t=10", "Water", "comment", geo}, "",
         keywordText(" PM3 T=10"), "Water", "comment", false},
        {"a: SETUP brings two file lines", {" AM1 SETUP", "Title", "Comm", geo}, "charge=1\nxyz\nignored\n",
         keywordText(" AM1 SETUP", " CHARGE=1", " XYZ"), "Title", "Comm", false},
        {"a: SETUP with a one-line file", {" SETUP", "Title", "Comm", geo}, "gnorm=1\n",
         keywordText(" SETUP", " GNORM=1"), "Title", "Comm", false},
        {"a: SETUP file missing still reads the title and comment", {" SETUP", "Title", "Comm", geo}, "",
         keywordText(" SETUP"), "Title", "Comm", true},
        {"b: plus, plus", {" PM3 +", "  gnorm=0.1 +", " t=1", "Title", "Comm", geo}, "",
         keywordText(" PM3 +", "  GNORM=0.1 +", " T=1"), "Title", "Comm", false},
        {"b: plus then SETUP gives one file line", {" PM3 +", " SETUP", "Title", "Comm", geo}, "xyz\nnot used\n",
         keywordText(" PM3 +", " SETUP", " XYZ"), "Title", "Comm", false},
        {"b: plus then SETUP with a missing file", {" PM3 +", " SETUP", "Title", "Comm", geo}, "",
         keywordText(" PM3 +", " SETUP"), "Title", "Comm", false},
        {"c: ampersand replaces the title", {" PM3 &", " t=1", "Comm", geo}, "",
         keywordText(" PM3 &", " T=1"), NULL_LINE, "Comm", false},
        {"c: ampersand twice reads no text line", {" PM3 &", " t=1 &", " xyz", geo}, "",
         keywordText(" PM3 &", " T=1 &", " XYZ"), NULL_LINE, NULL_LINE, false},
        {"c: ampersand then SETUP", {" PM3 &", " SETUP", "Comm", geo}, "xyz\n",
         keywordText(" PM3 &", " SETUP", " XYZ"), NULL_LINE, "Comm", false},
        {"c: ampersand then SETUP with a missing file still reads the comment", {" PM3 &", " SETUP", "Comm", geo},
         "", keywordText(" PM3 &", " SETUP"), NULL_LINE, "Comm", false},
        {"plus at the very start is no marker", {"+PM3", "Title", "Comm", geo}, "",
         keywordText(" +PM3"), "Title", "Comm", false},
        {"leading blank moves the first word", {"AM1  T=10", "Title", "Comm", geo}, "",
         keywordText(" AM1 T=10"), "Title", "Comm", false},
        {"leading blank in every line", {"pm3 +", "gnorm=1 +", "xyz", "Title", "Comm", geo}, "",
         keywordText(" PM3 +", " GNORM=1 +", " XYZ"), "Title", "Comm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so a file left by the previous case would hide the
        // missing-file path.
        std::remove((folder_ + "/SETUP").c_str());
        if (!c.setupFile.empty()) file("SETUP", c.setupFile);
        listing().openMemory();
        deck(c.deck);
        GETTXT();
        EXPECT_EQ(KEYWRD.keywords.str(), c.keywords);
        EXPECT_EQ(TITLES.firstTextLine.str(), padRight(c.title, 81));
        EXPECT_EQ(TITLES.secondTextLine.str(), padRight(c.comment, 81));
        // Catches a wrong number of lines read, which the records alone might not show.
        EXPECT_EQ(nextDeckLine(), geo) << "the deck must stand at the geometry";
        // The emptiness test must come first, since most cases write nothing and element 0 would
        // not exist.
        const bool message = !listing().memoryLines().empty() &&
                             listing().memoryLines()[0] == " SETUP FILE MISSING OR CORRUPT";
        EXPECT_EQ(message, c.setupMessage);
    }
}

// The keywords are upper-cased, yet the file must be opened under its name as typed. The full path
// also has to stay below 51 characters, the length that stops the run in the next test.
TEST_F(GettxtTest, SetupNameKeepsItsCase) {
    file("MyKeys", "t=5\n");
    deck({" PM3 SETUP=" + folder_ + "/MyKeys", "Title", "Comm"});
    GETTXT();
    EXPECT_EQ(KEYWRD.keywords.sub(81, 160), col80(" T=5"));
}

TEST_F(GettxtTest, SetupNameLongerThanItsFieldStops) {
    deck({" SETUP=" + std::string(51, 'k'), "Title", "Comm"});
    // Caught by hand instead of with EXPECT_THROW, because the status must be examined too: this
    // stop is an error, unlike the end of the deck.
    try {
        GETTXT();
        FAIL() << "the run must stop";
    } catch (const RunStop& stop) {
        EXPECT_NE(stop.status, STATUS_NORMAL);
    }
    ASSERT_FALSE(listing().memoryLines().empty());
    EXPECT_NE(listing().memoryLines()[0].find("SETUP="), std::string::npos);
}

TEST_F(GettxtTest, EndOfDeckEndsTheRunNormally) {
    struct EndCase {
        const char* name;
        std::vector<std::string> deck;
    };
    // The decks run out at the keyword, title and comment reads in turn.
    const EndCase cases[] = {{"no keyword line", {}}, {"keyword line only", {" PM3"}}, {"no comment", {" PM3", "T"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deck(c.deck);
        try {
            GETTXT();
            FAIL() << "the run must end";
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.status, STATUS_NORMAL);
        }
    }
}

TEST_F(GettxtTest, NoRoomForTheLeadingBlankStops) {
    // The third line fills all 80 columns without a blank, so nothing can absorb a leading blank.
    deck({" PM3 +", " T=1 +", std::string(80, 'X'), "Title", "Comm"});
    EXPECT_THROW(GETTXT(), RunStop);
    const auto& lines = listing().memoryLines();
    // Fatal on mismatch, so the indexing below cannot run past the end.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], " LINE 3 OF KEYWORDS DOES NOT HAVE ENOUGH");
    EXPECT_EQ(lines[1], " SPACES FOR PARSING.  PLEASE CORRECT LINE.");
}

TEST_F(GettxtTest, WrttxtWritesWhatWasRead) {
    struct WCase {
        const char* name;
        std::vector<std::string> deck;
        std::vector<std::string> written;
    };
    // A text line containing NULL anywhere is left out, which is how the ampersand's placeholder
    // lines vanish and why " a NULL title" does too. A blank title is still written, as a single
    // blank.
    const WCase cases[] = {
        {"plain", {" PM3", "Water molecule", "second text"}, {" PM3", "Water molecule", "second text"}},
        {"blank title keeps one column", {" PM3", "", "x"}, {" PM3", " ", "x"}},
        {"plus without a third line", {" PM3 +", " T=1", "Title", "Comm"}, {" PM3 +", " T=1", "Title", "Comm"}},
        {"plus, plus", {" PM3 +", " T=1 +", " XYZ", "Title", "Comm"},
         {" PM3 +", " T=1 +", " XYZ", "Title", "Comm"}},
        {"ampersand twice: no text lines", {" PM3 &", " T=1 &", " XYZ"}, {" PM3 &", " T=1 &", " XYZ"}},
        {"title holding NULL is not written", {" PM3", " a NULL title", "Comm"}, {" PM3", "Comm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deck(c.deck);
        GETTXT();
        // Reopened after GETTXT so that the listing holds only what WRTTXT writes.
        listing().openMemory();
        WRTTXT(6);
        EXPECT_EQ(listing().memoryLines(), c.written);
    }
}

TEST_F(GettxtTest, WrttxtWithSetupWritesThreeLines) {
    file("SETUP", "xyz\n");
    deck({" PM3 SETUP", "Title", "Comm"});
    GETTXT();
    listing().openMemory();
    WRTTXT(6);
    // With SETUP all three keyword lines are written, so the unused third appears as an empty
    // string, unlike a blank title, which keeps one column.
    const std::vector<std::string> expected = {" PM3 SETUP", " XYZ", "", "Title", "Comm"};
    EXPECT_EQ(listing().memoryLines(), expected);
}

TEST(Upcase, OnlyTheFirst80Columns) {
    // Ten characters, the accented letter and 69 q's fill at least 80 bytes, so both z's lie past
    // the limit and must stay lower case.
    std::string line = "abc xyz 1+é" + std::string(69, 'q') + "zz";
    UPCASE(line);
    EXPECT_EQ(line.substr(0, 10), "ABC XYZ 1+");
    EXPECT_EQ(line.substr(line.size() - 2), "zz");
}

}  // namespace
}  // namespace quorb
