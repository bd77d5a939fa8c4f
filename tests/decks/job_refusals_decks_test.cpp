// Whole runs that the job reader or the main program refuse or cut short: a second reaction
// coordinate, a path with a gradient-norm optimiser, a path without points, fixed-step paths with
// a collapsing bond or too many points, an ill-defined atom, a dummy atom before a polymer's
// translation vector in a force calculation, eigenvector following with more than 3N-6
// variables, a single SCF with a path (only that job ends), and "ECHO" (the deck listed, only
// the first job run). Expected lines are the refusals' own texts with their blank lines.
#include <gtest/gtest.h>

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

const std::string TEN(10, ' ');
const std::string DONE = " == QUORB DONE ==";

Lines tailOf(const Lines& listing, size_t n) {
    return n > listing.size() ? listing : Lines(listing.end() - static_cast<long>(n), listing.end());
}

// Water with the O-H bond of atom 2 as the reaction coordinate.
const std::string BOND_PATH_GEOMETRY = " O\n H  0.96 -1\n H  0.96 1  105.0 1  0.0 0  1 2\n";

TEST(JobRefusals, EachStopsTheRunWithItsLines) {
    struct Case {
        const char* name;
        std::string deck;
        Lines tail;  // the last lines of the listing
    };
    const Case cases[] = {
        {"two reaction coordinates without STEP1",
         " 0SCF\n t\n c\n O\n H  0.96 -1\n H  0.96 1  105.0 -1  0.0 0  1 2\n\n",
         {" ONLY ONE REACTION COORDINATE PERMITTED"}},
        {"NLLSQ with a path", " 0SCF NLLSQ\n t\n c\n" + BOND_PATH_GEOMETRY + "\n 1.0 1.1\n\n",
         {" NLLSQ USED WITH REACTION PATH; THIS OPTION IS NOT ALLOWED"}},
        {"SIGMA with a path", " 0SCF SIGMA\n t\n c\n" + BOND_PATH_GEOMETRY + "\n 1.0 1.1\n\n",
         {" SIGMA USED WITH REACTION PATH; THIS OPTION IS NOT ALLOWED"}},
        {"bond step not positive", " 0SCF STEP=-0.1 POINT=5\n t\n c\n" + BOND_PATH_GEOMETRY + "\n",
         {"", "", "", "    STEP FOR BOND LENGTH SHOULD BE SET POSITIVE TO PREVENT TWO ATOMS COLLAPSE"}},
        {"201 fixed-step points", " 0SCF STEP=0.1 POINT=201\n t\n c\n" + BOND_PATH_GEOMETRY + "\n",
         {"", "", "", "    ONLY TWO HUNDRED POINTS ALLOWED IN REACTION COORDINATE"}},
        {"dummy atom before the translation vector with FORCE",
         " 0SCF FORCE\n t\n c\n H\n XX 1.0 0\n H  0.74 1  90.0 0  0.0 0  1 2\n Tv 2.0 0  180.0 0  0.0 0  3 1\n\n",
         {" NO DUMMY ATOMS ALLOWED BEFORE TRANSLATION", " ATOM IN A FORCE CALCULATION"}},
        {"EF with 3N-5 variables", " EF\n t\n c\n H\n F  0.92 1\n\n",
         {" EIGENVECTOR FOLLOWING IS NOT RECOMMENDED WHEN", " MORE THAN 3N-6 COORDINATES ARE TO BE OPTIMIZED",
          " TO CONTINUE, SPECIFY 'GEO-OK'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runDeck(c.deck);
        EXPECT_EQ(run.status, 1) << run.listing;
        EXPECT_EQ(tailOf(linesOf(run.listing), c.tail.size()), c.tail) << run.listing;
        EXPECT_EQ(occurrences(run.listing, DONE), 0);
    }
}

// 200 points is the limit, not past it.
TEST(JobRefusals, TwoHundredFixedStepPointsAreAccepted) {
    const auto run = runDeck(" 0SCF STEP=0.1 POINT=200\n t\n c\n" + BOND_PATH_GEOMETRY + "\n");
    EXPECT_EQ(run.status, 0) << run.listing;
    EXPECT_EQ(occurrences(run.listing, DONE), 1);
}

TEST(JobRefusals, PathWithoutPointsShowsTheGeometryAndStops) {
    const auto run = runDeck(" 0SCF\n t\n c\n" + BOND_PATH_GEOMETRY + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(hasBlock(linesOf(run.listing), {"", "", TEN + " NO POINTS SUPPLIED FOR REACTION PATH", "", "",
                                                TEN + " GEOMETRY AS READ IN IS AS FOLLOWS"}))
        << run.listing;
    // The listing form marks the reaction coordinate " +": "      2", 5 blanks, the symbol field
    // (9), the bond (F9.5), a blank, the mark, 30 blanks, the partner (I5).
    const std::string atom2 = "      2" + std::string(5, ' ') + " H" + std::string(7, ' ') + "  0.96000" + " " + " +" +
                              std::string(30, ' ') + "    1";
    EXPECT_TRUE(hasBlock(linesOf(run.listing), {atom2})) << run.listing;
}

// Atom 4 has no dihedral partner: the geometry read so far is printed in deck form.
TEST(JobRefusals, IllDefinedAtomPrintsTheGeometryAndStops) {
    const auto run =
        runDeck(" 0SCF\n t\n c\n C\n O  1.2 1\n H  1.1 1  120.0 1  0.0 0  1 2\n H  1.1 1  120.0 1  180.0 1  1 2 0\n\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(hasBlock(linesOf(run.listing),
                         {" ATOM NUMBER   4 IS ILL-DEFINED", "", "  GEOMETRY READ IN", "", " 0SCF", " t", " c"}))
        << run.listing;
    EXPECT_EQ(occurrences(run.listing, "030BY030"), 0) << "the keyword echo comes after the atom checks";
}

// A single SCF with a reaction coordinate ends its own job only; the next job runs.
TEST(JobRefusals, SingleScfWithAPathEndsOnlyThatJob) {
    const std::string water = " O\n H  0.96 1\n H  0.96 1  105.0 1  0.0 0  1 2\n";
    const auto run = runDeck(" 1SCF\n t\n c\n" + BOND_PATH_GEOMETRY + "\n 1.0 1.1\n\n 0SCF\n second\n job\n" + water + "\n");
    EXPECT_EQ(run.status, 0) << run.listing;
    EXPECT_TRUE(hasBlock(linesOf(masked(run.listing)),
                         {"", "", TEN + "1SCF SPECIFIED WITH PATH.  THIS PAIR OF", TEN + "OPTIONS IS NOT ALLOWED", "", "",
                          "", " TOTAL CPU TIME: <SECONDS> SECONDS", "", DONE}))
        << run.listing;
    EXPECT_EQ(occurrences(run.listing, "FINAL HEAT OF FORMATION"), 0);
    EXPECT_EQ(occurrences(run.listing, DONE), 2);
}

// "ECHO": every deck line after one blank, cut after its last non-blank but at least one column
// (a blank line shows as two blanks), a tab shown as "*", then a line "1"; the second job is
// not run.
TEST(JobRefusals, EchoListsTheDeckAndRunsOnlyTheFirstJob) {
    const auto run = runDeck(" 0SCF ECHO\n t\n c\n O\n H\t 0.96 1   \n\n 0SCF\n second\n job\n O\n H  0.9 1\n\n");
    EXPECT_EQ(run.status, 0) << run.listing;
    const Lines head = {"  0SCF ECHO", "  t", "  c", "  O", "  H* 0.96 1", "  ", "  0SCF", "  second", "  job",
                        "  O", "  H  0.9 1", "  ", "1"};
    const Lines listing = linesOf(run.listing);
    ASSERT_GE(listing.size(), head.size());
    EXPECT_EQ(Lines(listing.begin(), listing.begin() + static_cast<long>(head.size())), head) << run.listing;
    EXPECT_EQ(occurrences(run.listing, "CALCULATION RESULTS"), 1);
    EXPECT_EQ(occurrences(run.listing, DONE), 1);
}

}  // namespace
}  // namespace quorb
