// Whole runs of geometry-only jobs through the job reader: the keyword echo, the geometry in
// listing, deck and Cartesian form, the time limit inherited by a second job with "OLDGEO", the
// Gaussian form read on the second pass, the refusals, and the path points. Expected lines are
// composed from the print layouts (field by field); coordinates come from the hand construction
// of water: O at the origin, H on x at 0.96, H at (0.96 cos 105, 0.96 sin 105, 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb {
namespace {

using test::masked;
using test::runDeck;
using test::hasBlock;
using test::Lines;
using test::linesOf;
using test::occurrences;

std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string pad(const std::string& s, size_t width) { return s + std::string(width > s.size() ? width - s.size() : 0, ' '); }

const std::string WATER_GEOMETRY =
    " O\n"
    " H  0.96 1\n"
    " H  0.96 1  105.0 1  0.0 0  1 2\n";

const std::string DONE = " == QUORB DONE ==";

TEST(GeometryOnlyDecks, UnrecognisedElementListsTheAtomsReadAndStops) {
    const auto run = runDeck(" 0SCF\n title\n comment\n O\n H  0.96 1\n Q  0.96 1  105.0 1  0.0 0  1 2\n\n");
    EXPECT_NE(run.status, 0);
    const Lines expected = {
        "  UNRECOGNIZED ELEMENT NAME: (Q )", " DATA CURRENTLY READ IN ARE ",
        // I4, 2X, three times (F10.5, 2X, I2, 2X), three times (I2, 1X)
        "   8" + sp(2) + "   0.00000" + sp(2) + " 0" + sp(2) + "   0.00000" + sp(2) + " 0" + sp(2) + "   0.00000" +
            sp(2) + " 0" + sp(2) + " 0  0  0 ",
        "   1" + sp(2) + "   0.96000" + sp(2) + " 1" + sp(2) + "   0.00000" + sp(2) + " 0" + sp(2) + "   0.00000" +
            sp(2) + " 0" + sp(2) + " 0  0  0 "};
    EXPECT_EQ(linesOf(run.listing), expected) << run.listing;
    EXPECT_EQ(occurrences(run.listing, DONE), 0);
}

TEST(GeometryOnlyDecks, WaterTwiceWithOldGeometry) {
    const std::string deck = " 0SCF T=2H DUMP=30M\n Water, geometry only\n \n" + WATER_GEOMETRY +
                             "\n"
                             " 0SCF OLDGEO\n Water again\n second job\n";
    const auto run = runDeck(deck);
    ASSERT_EQ(run.status, 0) << run.listing;
    const Lines listing = linesOf(masked(run.listing));
    EXPECT_EQ(occurrences(run.listing, DONE), 2);

    const std::string stars = " " + std::string(71, '*') + "030BY030";
    const Lines firstEcho = {
        " *          QUORB:  VERSION  1.00" + sp(15) + "CALC'D. <DATE>",
        " *   T=      - A TIME OF     2.0 HOURS   REQUESTED",
        " *  DUMP=N   - RESTART FILE WRITTEN EVERY    30.0 MINUTES",
        " *  0SCF     - AFTER READING AND PRINTING DATA, STOP", stars,
        " 0SCF T=2H DUMP=30M", " Water, geometry only", " "};
    size_t first = 0;
    ASSERT_TRUE(hasBlock(listing, firstEcho, 0, &first)) << run.listing;

    // Listing form: marks " *" for the optimised coordinates.
    const std::string symbolO = pad(" O", 9), symbolH = pad(" H", 9);
    const Lines listingForm = {
        "      1" + sp(5) + symbolO,
        "      2" + sp(5) + symbolH + "  0.96000" + "  *" + sp(30) + "    1",
        "      3" + sp(5) + symbolH + "  0.96000" + "  *" + "     105.00000" + "  *" + sp(13) + "    1    2"};
    EXPECT_TRUE(hasBlock(listing, listingForm, first)) << run.listing;

    // Cartesian coordinates in deck form, F19.13 and the flag 1 (I3) for each.
    const Lines cartesian = {
        "   GEOMETRY IN CARTESIAN COORDINATE FORMAT", " 0SCF T=2H DUMP=30M", " Water, geometry only", " ",
        "   O    0.0000000000000  1    0.0000000000000  1    0.0000000000000  1",
        "   H    0.9600000000000  1    0.0000000000000  1    0.0000000000000  1",
        "   H   -0.2484662832984  1    0.9272887932375  1    0.0000000000000  1", "", "",
        "     MOLECULAR POINT GROUP   :   C2V "};
    size_t cart = 0;
    ASSERT_TRUE(hasBlock(listing, cartesian, first, &cart)) << run.listing;

    // Deck form: F11.7, F14.6, F14.6 with their flags, three partners (3I5), a charge (F7.4).
    const auto deckLine = [](const std::string& symbol, const std::string& bond, const std::string& bondFlag,
                             const std::string& angle, const std::string& angleFlag, const std::string& partners) {
        return " " + symbol + "  " + bond + " " + bondFlag + angle + " " + angleFlag + "      0.000000" + "  0" + partners +
               sp(5) + " 0.0000";
    };
    const Lines deckForm = {
        " GEOMETRY IN QUORB Z-MATRIX FORMAT", " 0SCF T=2H DUMP=30M", " Water, geometry only", " ",
        deckLine(" O", "  0.0000000", " 0", "      0.000000", " 0", "    0    0    0"),
        deckLine(" H", "  0.9600000", " 1", "      0.000000", " 0", "    1    0    0"),
        deckLine(" H", "  0.9600000", " 1", "    105.000000", " 1", "    1    2    0"), ""};
    EXPECT_TRUE(hasBlock(listing, deckForm, cart)) << run.listing;

    // The second job: the limits of the first job, in seconds, and the same geometry.
    const Lines secondEcho = {
        " *   T=      - A TIME OF  7200.0 SECONDS REQUESTED",
        " *  DUMP=N   - RESTART FILE WRITTEN EVERY  1800.0 SECONDS",
        " *  OLDGEO   - PREVIOUS GEOMETRY TO BE USED",
        " *  0SCF     - AFTER READING AND PRINTING DATA, STOP", stars,
        " 0SCF OLDGEO", " Water again", " second job"};
    size_t second = 0;
    ASSERT_TRUE(hasBlock(listing, secondEcho, cart, &second)) << run.listing;
    EXPECT_TRUE(hasBlock(listing, listingForm, second)) << run.listing;
    EXPECT_TRUE(hasBlock(listing, {cartesian.begin() + 4, cartesian.end()}, second)) << run.listing;
    EXPECT_EQ(listing.back(), DONE);
}

TEST(GeometryOnlyDecks, UnrecognisedKeywordStopsUnlessDebug) {
    const auto refused = runDeck(" 0SCF ITER\n title\n comment\n" + WATER_GEOMETRY + "\n");
    EXPECT_EQ(refused.status, 1);
    const Lines tail = {"", "", "", sp(10) + "UNRECOGNIZED KEY-WORDS: ( ITER )",
                        "", "", "", sp(10) + "CALCULATION STOPPED TO AVOID WASTING TIME.",
                        "", "", "", sp(10) + "IF THESE ARE DEBUG KEYWORDS, ADD THE KEYWORD \"DEBUG\""};
    const Lines listing = linesOf(refused.listing);
    ASSERT_GE(listing.size(), tail.size());
    EXPECT_EQ(Lines(listing.end() - static_cast<long>(tail.size()), listing.end()), tail);

    const auto debug = runDeck(" 0SCF ITER DEBUG\n title\n comment\n" + WATER_GEOMETRY + "\n");
    EXPECT_EQ(debug.status, 0) << debug.listing;
    EXPECT_EQ(occurrences(debug.listing, " *  DEBUG KEYWORDS USED:   ITER \n"), 1) << debug.listing;
    EXPECT_EQ(occurrences(debug.listing, DONE), 1);
}

TEST(GeometryOnlyDecks, GaussianFormIsReadOnTheSecondPass) {
    const std::string deck =
        " 0SCF AIGOUT\n Hydrogen peroxide\n Gaussian form\n"
        "O\nO 1 ROO\nH 1 ROH 2 AOOH\nH 2 ROH 1 AOOH 3 DHOOH\n\n"
        "ROO 1.45\nROH 0.97\nAOOH 100.0\nDHOOH 120.0\n";
    const auto run = runDeck(deck);
    ASSERT_EQ(run.status, 0) << run.listing;
    EXPECT_EQ(occurrences(run.listing, "CALCULATION RESULTS"), 1) << "one job header";
    const Lines listing = linesOf(run.listing);
    // Names in fields of 3 blanks and 12 characters, partners I4; values F12.6 after 14 columns.
    const Lines gaussian = {"  GEOMETRY IN GAUSSIAN Z-MATRIX FORMAT", " 0SCF AIGOUT", " Hydrogen peroxide",
                            " Gaussian form", "  O  ",
                            "  O  " + std::string("   1") + "   ROO         ",
                            "  H  " + std::string("   1") + "   ROH         " + "   2" + "   AOOH        ",
                            "  H  " + std::string("   2") + "   ROH         " + "   1" + "   AOOH        " + "   3" +
                                "   DHOOH       " + "   0",
                            "",
                            "   ROO        " + std::string("    1.450000"),
                            "   ROH        " + std::string("    0.970000"),
                            "   AOOH       " + std::string("  100.000000"),
                            "   DHOOH      " + std::string("  120.000000")};
    EXPECT_TRUE(hasBlock(listing, gaussian)) << run.listing;
    // The second hydrogen: 0.97 from O2 at 100 degrees, twisted 120 degrees from the first.
    EXPECT_TRUE(hasBlock(listing, {"     MOLECULAR POINT GROUP   :   C2  "})) << run.listing;
}

TEST(GeometryOnlyDecks, GaussianFormInALaterJobStops) {
    const std::string deck = " 0SCF\n first\n job\n" + WATER_GEOMETRY + "\n" +
                             " 0SCF\n second\n job\nO\nH 1 ROH\nH 1 ROH 2 A\n\nROH 0.96\nA 105.0\n";
    const auto run = runDeck(deck);
    EXPECT_EQ(run.status, 1);
    const Lines tail = {"", "", "   GAUSSIAN INPUT REQUIRES STAND-ALONE JOB", "", "   OR KEYWORD \"AIGIN\""};
    const Lines listing = linesOf(run.listing);
    ASSERT_GE(listing.size(), tail.size());
    EXPECT_EQ(Lines(listing.end() - static_cast<long>(tail.size()), listing.end()), tail);
}

// Keyword lines through whole decks: the explanation line that must appear, or the refusal
// that must end the listing with status 1.
TEST(GeometryOnlyDecks, KeywordLinesExplainedOrRefused) {
    struct Case {
        const char* name;
        const char* keywords;
        int status;
        Lines lines;  // consecutive lines of the listing
    };
    const Case cases[] = {
        {"SYMAVG is not SYM", " 0SCF SYMAVG", 0, {" *  SYMAVG   - AVERAGE SYMMETRY EQUIVALENT ESP CHARGES"}},
        {"TRANS= before TRANS", " 0SCF TRANS=3", 0,
         {" *  TRANS=   -    3 VIBRATIONS ARE TO BE DELETED FROM THE THERMO CALCULATION"}},
        {"markers of a continued line", " 0SCF +\n AIGOUT", 0,
         {" *  AIGOUT   - IN ARC FILE, INCLUDE AB-INITIO GEOMETRY"}},
        {"1SCF with SADDLE is refused", " 1SCF SADDLE", 1,
         {"", "", sp(10) + "MORE THAN ONE GEOMETRY OPTION HAS BEEN SPECIFIED",
          sp(10) + "CONFLICT MUST BE RESOLVED BEFORE JOB WILL RUN"}},
        {"two methods", " 0SCF AM1 MINDO/3", 1,
         {"", "", sp(10) + " ONLY ONE OF MINDO, MNDO, AM1 AND PM3 ALLOWED", "", "", sp(10) + " IMPOSSIBLE OPTION REQUESTED,",
          "", "", sp(10) + " CALCULATION ABANDONED, SORRY!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runDeck(std::string(c.keywords) + "\n title\n comment\n" + WATER_GEOMETRY + "\n");
        EXPECT_EQ(run.status, c.status) << run.listing;
        const Lines listing = linesOf(run.listing);
        EXPECT_TRUE(hasBlock(listing, c.lines)) << run.listing;
        if (c.status != 0) {
            ASSERT_GE(listing.size(), c.lines.size());
            EXPECT_EQ(Lines(listing.end() - static_cast<long>(c.lines.size()), listing.end()), c.lines);
        }
    }
}

// A bent H-O-F with equal bond lengths and a fluorine of the hydrogen's mass: it has the C2
// axis of C2V only when the two end atoms are the same element, so the group shows that the
// search saw this geometry's elements.
TEST(GeometryOnlyDecks, PointGroupUsesTheElementsOfThisGeometry) {
    const auto run = runDeck(" 0SCF\n HOF\n \n O\n H  1.0 1\n F1.0079  1.0 1  105.0 1  0.0 0  1 2\n\n");
    ASSERT_EQ(run.status, 0) << run.listing;
    EXPECT_TRUE(hasBlock(linesOf(run.listing), {"     MOLECULAR POINT GROUP   :   CS  "})) << run.listing;
}

// A polymer: the translation vector gets no Cartesian line of its own.
TEST(GeometryOnlyDecks, TranslationVectorIsNotPrintedAsAnAtom) {
    const auto run = runDeck(" 0SCF\n H2 chain\n \n H\n H  0.74 1\n Tv 2.0 0 180.0 0 0.0 0 1 2\n\n");
    ASSERT_EQ(run.status, 0) << run.listing;
    const Lines block = {" 0SCF", " H2 chain", " ",
                         "   H    0.0000000000000  1    0.0000000000000  1    0.0000000000000  1",
                         "   H    0.7400000000000  1    0.0000000000000  1    0.0000000000000  1", "", ""};
    EXPECT_TRUE(hasBlock(linesOf(run.listing), block)) << run.listing;
}

// Path points: a block without its blank line leaves the next job's keyword line alone; 199
// points at most, so that the end marker has its place; fixed steps need both of their values.
TEST(GeometryOnlyDecks, PathPoints) {
    const std::string pathGeometry = " O\n H  0.96 1\n H  0.96 1  105.0 -1  0.0 0  1 2\n";
    const auto twoJobs = runDeck(" 0SCF\n path\n \n" + pathGeometry + "\n 100.0 110.0\n 0SCF OLDGEO\n next\n job\n");
    EXPECT_EQ(twoJobs.status, 0) << twoJobs.listing;
    EXPECT_EQ(occurrences(twoJobs.listing, DONE), 2) << twoJobs.listing;
    EXPECT_TRUE(hasBlock(linesOf(twoJobs.listing),
                         {"", "", sp(10) + " POINTS ON REACTION COORDINATE", sp(10) + "  105.00  100.00  110.00"}))
        << twoJobs.listing;
    EXPECT_TRUE(hasBlock(linesOf(twoJobs.listing), {" 0SCF OLDGEO", " next", " job"})) << twoJobs.listing;

    std::string many;
    for (int k = 1; k <= 199; ++k) many += " " + std::to_string(k) + ".0\n";
    const auto tooMany = runDeck(" 0SCF\n path\n \n" + pathGeometry + "\n" + many + "\n");
    EXPECT_EQ(tooMany.status, 1);
    EXPECT_TRUE(hasBlock(linesOf(tooMany.listing), {"", "", "", "    ONLY TWO HUNDRED POINTS ALLOWED IN REACTION COORDINATE"}))
        << tooMany.listing;
    many.resize(many.rfind(" 199.0\n"));
    const auto most = runDeck(" 0SCF\n path\n \n" + pathGeometry + "\n" + many + "\n");
    EXPECT_EQ(most.status, 0) << "198 points read and the geometry's own: 199";

    const auto identical = runDeck(" 0SCF\n path\n \n" + pathGeometry + "\n 110.0 110.0\n\n");
    EXPECT_EQ(identical.status, 1);
    EXPECT_TRUE(hasBlock(linesOf(identical.listing), {" TWO ADJACENT POINTS ARE IDENTICAL:  110.000  110.000",
                                                        " THIS IS NOT ALLOWED IN A PATH CALCULATION"}))
        << identical.listing;

    for (const char* keywords : {" 0SCF STEP=5", " 0SCF POINTS=5"}) {
        SCOPED_TRACE(keywords);
        const auto half = runDeck(std::string(keywords) + "\n path\n \n" + pathGeometry + "\n");
        EXPECT_EQ(half.status, 1) << half.listing;
        EXPECT_NE(half.listing.find("NEEDS BOTH \"STEP\" AND \"POINT\""), std::string::npos) << half.listing;
    }
}

}  // namespace
}  // namespace quorb
