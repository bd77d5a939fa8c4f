// Whole runs with Green's-function ionisation energies: the H2 pole with the lines of a small
// worked example, refusals by whole decks (status 0 with a message where only the poles are
// given up, a stop before the first SCF where the job cannot have them, a stop where an option
// line is missing or not made of numbers), the poles unchanged by the Mulliken analysis before
// them, and two jobs of one deck each as when run alone.
#include <gtest/gtest.h>

#include <string>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

const std::string NITROGEN =
    " N\n"
    " N 1.098 1\n"
    "\n";
const std::string WATER_LINES = "0 0 0\n4 2 2 4 6 0 0 0 0 0\n";
const std::string NITROGEN_LINES = "0 0 0\n5 3 2 5 6 0 0 0 0 0\n";

// The Green's-function section of a single-point job: from the banner to the end of the job.
std::string greenSection(const std::string& listing, int job = 1) {
    size_t at = 0;
    for (int k = 1; k <= job; ++k) {
        at = listing.find("SEMIEMPIRICAL GREEN FUNCTION CALCULATION", at + 1);
        if (at == std::string::npos) return {};
    }
    const size_t end = listing.find(" TOTAL CPU TIME", at);
    return listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The lines of the example: one occupied and one empty M.O., level 1, tolerance 1E-8, second
// order only. The 2h1p term vanishes by symmetry and the pole is e2 - sqrt((e2 - e1)^2 + K^2)
// with K = (12.848 - 10.721547)/2 eV: -15.23336 eV against e1 = -15.20431 eV (3 decimals here).
TEST(GreenDecks, HydrogenPoleOfTheExampleLines) {
    const RunResult r = runDeck(" 1SCF GREENF GEO-OK\n H2\n\n H\n H 0.74\n\n1 1 0\n1 1 1 1 8 0 1 0 0 1\n");
    ASSERT_EQ(r.status, 0) << r.listing;
    EXPECT_EQ(occurrences(r.listing, "\n  1     -15.233    3    0.000    0    0.000     0    -15.204\n"), 1);
    EXPECT_EQ(occurrences(r.listing, "\n     1    0.000000   -15.2043         15.2043\n"), 1);
    EXPECT_TRUE(r.hasFile("FOR012"));
}

// Faults of the option lines that leave the SCF valid: the message, no poles, the job ends
// normally with its archive.
TEST(GreenDecks, SelectionFaultsKeepTheJob) {
    struct Case {
        const char* name;
        std::string lines, message;
    };
    const Case cases[] = {
        {"window outside the choice", "2 2 0\n3 1 3 4 6 0 0 0 0 0\n", " THE SUMS ASK FOR 3 OCCUPIED M.O.S, BUT ONLY 2"},
        {"level outside the choice", "2 2 0\n2 2 1 4 6 0 0 0 0 0\n", " LEVELS 1 TO 4 LIE OUTSIDE THE M.O.S TRANSFORMED"},
        {"21 levels", "0 0 0\n4 2 1 21 6 0 0 0 0 0\n", " AT MOST 20 LEVELS CAN BE CORRECTED"},
        {"negative count", "0 -3 0\n4 2 2 4 6 0 0 0 0 0\n", " NEGATIVE NUMBERS OF M.O.S ARE NOT ALLOWED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runDeck(" 1SCF GREENF\n WATER\n\n" + WATER_DECK + c.lines);
        EXPECT_EQ(r.status, 0) << r.listing;
        EXPECT_EQ(occurrences(r.listing, c.message), 1);
        EXPECT_EQ(occurrences(r.listing, " NO GREEN'S FUNCTION POLES ARE CALCULATED"), 1);
        EXPECT_EQ(occurrences(r.listing, "RESULTS OF CALCULATION PES"), 0);
        EXPECT_EQ(occurrences(r.listing, "== QUORB DONE =="), 1);
        EXPECT_TRUE(r.hasFile("FOR012"));
    }
}

// Jobs the calculation cannot serve stop before their first SCF; option lines that are missing
// or not numbers stop the run at the final results (the next job's keywords are not taken for
// numbers, and that job does not run).
TEST(GreenDecks, RefusalsStopTheRun) {
    struct Case {
        const char* name;
        std::string deck, message;
        bool beforeScf;
    };
    const Case cases[] = {
        {"UHF", " 1SCF GREENF UHF\n WATER\n\n" + WATER_DECK + WATER_LINES,
         " IT IS NOT AVAILABLE WITH UHF, C.I. OR PARTLY FILLED LEVELS", true},
        {"sparkle", " 1SCF GREENF\n WATER\n\n" + WATER_DECK.substr(0, WATER_DECK.size() - 1) + " + 3.0 1 104.5 1 180 1 1 2 3\n\n" +
                        WATER_LINES,
         " HAS  0 ORBITALS", true},
        {"missing line", " 1SCF GREENF\n WATER\n\n" + WATER_DECK + "0 0 0\n", " IS MISSING: THE DATA END BEFORE IT", false},
        {"next job's keywords", " 1SCF GREENF\n WATER\n\n" + WATER_DECK + "0 0 0\n 1SCF\n WATER\n\n" + WATER_DECK,
         " HOLDS A WORD THAT IS NOT A NUMBER:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runDeck(c.deck);
        EXPECT_EQ(r.status, 1) << r.listing;
        EXPECT_EQ(occurrences(r.listing, c.message), 1) << r.listing;
        EXPECT_EQ(occurrences(r.listing, "FINAL HEAT OF FORMATION"), c.beforeScf ? 0 : 1);
        EXPECT_EQ(occurrences(r.listing, "RESULTS OF CALCULATION PES"), 0);
        EXPECT_EQ(occurrences(r.listing, "== QUORB DONE =="), 0);
    }
}

// 47 orbitals (ten carbons, a nitrogen, three hydrogens, 48 electrons) cannot hold the list of
// all M.O. integrals: the job stops with the three lines before any SCF. Needed: P = 47 x 48 / 2
// = 1128 pairs of M.O.s give 1128 x 1129 / 2 = 636756 integrals, 11 x 10 + 3 = 113 one-centre
// pairs a matrix of 12769 values and two vectors of 113, and 8 spare: 649759.
TEST(GreenDecks, TooLargeMoleculeStopsAtTheSetUp) {
    std::string geometry;
    for (int k = 1; k <= 14; ++k) {
        const char* element = k <= 10 ? "C" : (k == 11 ? "N" : "H");
        geometry += " " + std::string(element) + " " + std::to_string(1.4 * k) + " 0 " + (k % 2 ? "0.8" : "0.0") +
                    " 0 " + std::to_string(0.1 * k * k) + " 0\n";
    }
    const RunResult r = runDeck(" 1SCF GREENF\n CHAIN\n\n" + geometry + "\n" + WATER_LINES);
    EXPECT_EQ(r.status, 1) << r.listing;
    EXPECT_EQ(occurrences(r.listing, "\n AVAILABLE MEMORY IN GREENS FUNCTION CALCULATION\n"
                                     " TOO SMALL.  AVAILABLE:  600000 NEEDED:  649759\n"
                                     " TO RUN THIS JOB, MODIFY IGREEN IN SUBROUTINE MO (CALLED BY GREENF) AND RECOMPILE\n"),
              1)
        << r.listing;
    EXPECT_EQ(occurrences(r.listing, "FINAL HEAT OF FORMATION"), 0);
    EXPECT_FALSE(r.hasFile("FOR012"));
}

// A path over listed points gives final results at every point: the lines are read at the
// first and used at every point, and the next job's keyword line stays for that job.
TEST(GreenDecks, ListedPointPathReadsItsLinesOnce) {
    const std::string path = " GREENF\n WATER\n\n O\n H 0.96 -1\n H 0.96 1 104.5 1 0 0 1 2\n\n 1.00 1.04\n\n";
    const RunResult r = runDeck(path + WATER_LINES + " 1SCF GREENF\n WATER\n\n" + WATER_DECK + WATER_LINES);
    ASSERT_EQ(r.status, 0) << r.listing;
    EXPECT_EQ(occurrences(r.listing, "RESULTS OF CALCULATION PES"), 4);
    EXPECT_EQ(occurrences(r.listing, " NUMH =   2     NUMV =   4"), 4);
    EXPECT_EQ(occurrences(r.listing, "== QUORB DONE =="), 2);
}

// The Mulliken analysis runs before the Green's function on copies of the SCF records: the
// section is the same with it.
TEST(GreenDecks, MullikenAnalysisLeavesThePolesUnchanged) {
    const RunResult alone = runDeck(" 1SCF GREENF\n WATER\n\n" + WATER_DECK + WATER_LINES);
    const RunResult mulliken = runDeck(" 1SCF MULLIK GREENF\n WATER\n\n" + WATER_DECK + WATER_LINES);
    ASSERT_EQ(alone.status, 0) << alone.listing;
    ASSERT_EQ(mulliken.status, 0) << mulliken.listing;
    EXPECT_EQ(occurrences(mulliken.listing, " MULLIKEN POPULATION ANALYSIS"), 1);
    const std::string section = greenSection(alone.listing);
    ASSERT_NE(section.find("RESULTS OF CALCULATION PES"), std::string::npos);
    EXPECT_EQ(greenSection(mulliken.listing), section);
}

// Two jobs in one deck, each with its lines: each section as when its job runs alone (the list
// of the first molecule leaves nothing in the second's).
TEST(GreenDecks, TwoJobsGiveThePolesOfEachAlone) {
    const std::string nitrogen = " 1SCF GREENF\n N2\n\n" + NITROGEN + NITROGEN_LINES;
    const std::string water = " 1SCF GREENF\n WATER\n\n" + WATER_DECK + WATER_LINES;
    const RunResult both = runDeck(nitrogen + water);
    const RunResult first = runDeck(nitrogen);
    const RunResult second = runDeck(water);
    ASSERT_EQ(both.status, 0) << both.listing;
    EXPECT_EQ(occurrences(both.listing, "== QUORB DONE =="), 2);
    EXPECT_EQ(greenSection(both.listing, 1), greenSection(first.listing));
    EXPECT_EQ(greenSection(both.listing, 2), greenSection(second.listing));
    EXPECT_NE(greenSection(first.listing), greenSection(second.listing));
}

}  // namespace
}  // namespace quorb::test
