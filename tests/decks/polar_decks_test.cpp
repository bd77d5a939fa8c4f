// Whole runs of "POLAR": every row of the selection table with its headings, the static beta
// computed once before the photon energies, the reorientation and " LET", the option values kept
// from one job to the next, the refused option lines and open shells, and a molecule of 150
// orbitals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

std::string polarJob(const std::string& keywords, const std::string& options) {
    return keywords + "\n WATER\n\n" + WATER_DECK + options + "\n";
}

const std::string STATIC_HEADING = " CALCULATION OF STATIC FIELD QUANTITIES";
const std::string FREQUENCY_HEADING = " CALCULATION FOR A FREQUENCY OF ";

struct Row {
    const char* name;
    const char* options;  // IWFLB IBET IGAM; then ATOL MAXITU MAXITA BTOL
    int alphaBlocks;      // " +++++ ALPHA AT"
    const char* echo;     // the first echo line
    // headings and how often each stands in the listing
    std::vector<std::pair<std::string, int>> headings;
};

const std::string SHG = " +++++ BETA (SECOND HARMONIC GENERATION) AT ";
const std::string STATIC_BETA = " +++++ BETA (STATIC) AT ";
const std::string POCKELS = " +++++ BETA (ELECTROOPTIC POCKELS EFFECT) AT ";
const std::string RECTIFICATION = " +++++ BETA (OPTICAL RECTIFICATION) AT ";

const Row ROWS[] = {
    {"AlphaOnly", "0 0 0", 3, "  NFREQ=  3  IWFLB=  0  IBET=  0  IGAM=  0",
     {{" +++++ BETA", 0}, {" BETA (", 0}, {" GAMMA (", 0}}},
    // Static beta: the static first-order step and BETAF at zero frequency once, before the loop.
    {"StaticBeta", "0 1 0", 4, "  NFREQ=  3  IWFLB=  0  IBET=  1  IGAM=  0",
     {{STATIC_BETA + "        0.00000 EV.", 1}, {" +++++ BETA", 1}}},
    {"SecondHarmonicBeta", "1 1 0", 3, "  NFREQ=  3  IWFLB=  1  IBET=  1  IGAM=  0",
     {{SHG, 3}, {" AVERAGE BETA (SHG) VALUE AT   0.50000 EV = ", 1}}},
    {"PockelsBeta", "2 1 0", 4, "  NFREQ=  3  IWFLB=  2  IBET=  1  IGAM=  0",
     {{POCKELS, 3}, {"  AVERAGE BETA VALUE AT ", 3}}},
    {"RectificationBeta", "3 1 0", 3, "  NFREQ=  3  IWFLB=  3  IBET=  1  IGAM=  0", {{RECTIFICATION, 3}}},
    {"NonIterativeSecondHarmonic", "0 -1 0", 6, "  NFREQ=  3  IWFLB=  0  IBET= -1  IGAM=  0",
     {{" BETA (SECOND HARMONIC GENERATION)", 3}, {"  BXXX  ", 3}, {" AVERAGE BETA (SHG) VALUE AT", 3}}},
    {"NonIterativePockels", "0 -2 0", 4, "  NFREQ=  3  IWFLB=  0  IBET= -2  IGAM=  0",
     {{"   BETA (ELECTOPTIC POCKELS EFFECT) ", 3}, {" AVERAGE BETA(EOPE) VALUE AT", 3}}},
    {"NonIterativeRectification", "0 -3 0", 4, "  NFREQ=  3  IWFLB=  0  IBET= -3  IGAM=  0",
     {{" BETA (OPTICAL RECTIFICATION) ", 3}, {" AVERAGE BETA(OR) VALUE AT ", 3}}},
    // Every gamma process forces IBET to 1, whatever the line holds.
    {"ThirdHarmonicGamma", "0 -2 1", 6, "  NFREQ=  3  IWFLB=  0  IBET=  1  IGAM=  1",
     {{" GAMMA (THIRD HARMONIC GENERATION) AT ", 3}, {SHG, 3}, {" GAMMA(", 27}, {" AVERAGE GAMMA VALUE AT ", 3}}},
    {"EfishgGamma", "0 0 2", 7, "  NFREQ=  3  IWFLB=  0  IBET=  1  IGAM=  2",
     {{" GAMMA (DC-EFISHG) AT ", 3}, {SHG, 3}, {POCKELS, 3}, {" GAMMA(", 45}}},
    {"IdriGamma", "0 0 3", 3, "  NFREQ=  3  IWFLB=  0  IBET=  1  IGAM=  3",
     {{" GAMMA (IDRI) AT ", 3}, {SHG, 3}, {RECTIFICATION, 3}, {" GAMMA(", 45}}},
    // Static beta once (whatever IWFLB says), then Pockels beta and the Kerr gamma per energy.
    {"KerrGamma", "3 0 4", 4, "  NFREQ=  3  IWFLB=  3  IBET=  1  IGAM=  4",
     {{STATIC_BETA, 1}, {POCKELS, 3}, {" GAMMA (OKE) AT ", 3}, {SHG, 0}, {"  AVERAGE GAMMA VALUE AT ", 3}}},
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class SelectionTable : public testing::TestWithParam<Row> {};

TEST_P(SelectionTable, EveryRowRunsWithItsHeadings) {
    const Row& row = GetParam();
    const RunResult r = runDeck(polarJob(" 1SCF POLAR", std::string(row.options) + " 1.0D-6 30 30 1.0D-6"));
    ASSERT_EQ(r.status, 0) << r.listing;
    EXPECT_EQ(occurrences(r.listing, "******************** TDHF POLARIZABILITIES ********************"), 1);
    EXPECT_EQ(occurrences(r.listing, "\n" + std::string(row.echo) + "\n"), 1) << r.listing;
    EXPECT_EQ(occurrences(r.listing, "\n  ATOL= 0.10000D-05  BTOL= 0.10000D-05    MAXITU=   30    MAXITA=   30\n"), 1);
    EXPECT_EQ(occurrences(r.listing, " +++++ ALPHA AT"), row.alphaBlocks);
    EXPECT_EQ(occurrences(r.listing, STATIC_HEADING), 1);
    EXPECT_EQ(occurrences(r.listing, FREQUENCY_HEADING), 2);
    for (const auto& [heading, count] : row.headings) EXPECT_EQ(occurrences(r.listing, heading), count) << heading;
    EXPECT_TRUE(r.hasFile("DICTNRY"));
    EXPECT_EQ(occurrences(r.listing, " == QUORB DONE =="), 1);
}

INSTANTIATE_TEST_SUITE_P(Options, SelectionTable, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The frame of the calculation: the principal axes unless " LET" (tested with its blank, so a
// SINGLET turns the molecule as well), the energy headings with their conversions.
TEST(PolarDecks, ReorientationAndEnergyHeadings) {
    const struct {
        const char* name;
        const char* keywords;
        bool turned;
    } cases[] = {{"principal axes", " 1SCF POLAR", true},
                 {"LET keeps the input frame", " 1SCF POLAR LET", false},
                 {"SINGLET is no LET", " 1SCF POLAR SINGLET", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runDeck(polarJob(c.keywords, "0 0 0 1E-6 30 30 1E-6"));
        ASSERT_EQ(r.status, 0) << r.listing;
        EXPECT_EQ(occurrences(r.listing, " ROTATION MATRIX FOR ORIENTATION OF MOLECULE:"), c.turned ? 1 : 0);
        // The input geometry's echo has the same table.
        EXPECT_EQ(occurrences(r.listing, "          CARTESIAN COORDINATES \n\n    NO.       ATOM         X         Y"),
                  c.turned ? 2 : 1);
        EXPECT_EQ(occurrences(r.listing, " ENERGY OF \"REORIENTED\" SYSTEM WITHOUT FIELD:"), 1);
        // 0.25 eV is 0.25 / 27.2113961 hartree, 1239.8424 / 0.25 nm and 0.25 x 8065.541 cm-1.
        EXPECT_EQ(occurrences(r.listing, " CALCULATION FOR A FREQUENCY OF    0.25000 EV  =       0.00919 A.U. \n"
                                         "                  WAVELENGTH OF    4959.37 NM  =    2016.38525 CM(-1)\n"),
                  1);
    }
    // The turned molecule: the heavy atom on the twofold axis, the hydrogens mirror images.
    const RunResult r = runDeck(polarJob(" 1SCF POLAR", "0 0 0 1E-6 30 30 1E-6"));
    const Lines lines = linesOf(r.listing);
    size_t at = 0;
    ASSERT_TRUE(hasBlock(lines, {" ROTATION MATRIX FOR ORIENTATION OF MOLECULE:"}, 0, &at));
    ASSERT_TRUE(hasBlock(lines, {"    NO.       ATOM         X         Y         Z", ""}, at, &at));
    double x[4], y[4];
    for (int k = 1; k <= 3; ++k) ASSERT_EQ(std::sscanf(lines[at + 1 + k].c_str(), "%*d %*s %lf %lf", &x[k], &y[k]), 2);
    EXPECT_NEAR(x[1], 0.0, 1e-4);
    EXPECT_NEAR(x[2], -x[3], 1e-4);
    EXPECT_NEAR(y[2], y[3], 1e-4);
}

// A number the next option line does not give keeps its value; the values the driver sets for
// the gamma processes are not kept (the second job's IWFLB is the 3 of the first line).
TEST(PolarDecks, OptionsCarryOverToTheNextJob) {
    const RunResult r = runDeck(polarJob(" 1SCF POLAR", "3 1 2 1.0D-5 12 14 1.0D-4") + polarJob(" 1SCF POLAR", "") +
                                polarJob(" 1SCF POLAR", "0 0 0 1.0D-7"));
    ASSERT_EQ(r.status, 0) << r.listing;
    EXPECT_EQ(occurrences(r.listing, " == QUORB DONE =="), 3);
    EXPECT_EQ(occurrences(r.listing, "\n  NFREQ=  3  IWFLB=  3  IBET=  1  IGAM=  2\n"), 2);
    EXPECT_EQ(occurrences(r.listing, "\n  ATOL= 0.10000D-04  BTOL= 0.10000D-03    MAXITU=   12    MAXITA=   14\n"), 2);
    EXPECT_EQ(occurrences(r.listing, "\n  NFREQ=  3  IWFLB=  0  IBET=  0  IGAM=  0\n"), 1);
    EXPECT_EQ(occurrences(r.listing, "\n  ATOL= 0.10000D-06  BTOL= 0.10000D-03    MAXITU=   12    MAXITA=   14\n"), 1);
    EXPECT_EQ(occurrences(r.listing, " GAMMA (DC-EFISHG) AT "), 6);
}

// An option line that is no option line, or out of range, stops the run before any response.
TEST(PolarDecks, RefusedOptionLines) {
    const struct {
        const char* name;
        std::string deck;
        const char* message;
    } cases[] = {
        {"end of the deck", " 1SCF POLAR\n WATER\n\n" + WATER_DECK, " THE DECK ENDS WHERE THE POLAR OPTION LINE SHOULD FOLLOW"},
        {"the next job's keywords", polarJob(" 1SCF POLAR", " 1SCF") + " WATER\n\n" + WATER_DECK,
         " A WORD OF THE POLAR OPTION LINE IS NOT A NUMBER"},
        {"a word after the numbers", polarJob(" 1SCF POLAR", "0 0 0 1E-6 30 30 1E-6 X"),
         " A WORD OF THE POLAR OPTION LINE IS NOT A NUMBER"},
        {"IWFLB 4", polarJob(" 1SCF POLAR", "4 1 0"), " THE POLAR OPTION IWFLB =           4 IS OUTSIDE 0 TO 3"},
        {"IBET 2", polarJob(" 1SCF POLAR", "0 2 0"), " THE POLAR OPTION IBET =           2 IS OUTSIDE -3 TO 1"},
        {"IBET -4", polarJob(" 1SCF POLAR", "0 -4 0"), " THE POLAR OPTION IBET =          -4 IS OUTSIDE -3 TO 1"},
        {"IGAM 5", polarJob(" 1SCF POLAR", "0 0 5"), " THE POLAR OPTION IGAM =           5 IS OUTSIDE 0 TO 4"},
        {"IGAM -1", polarJob(" 1SCF POLAR", "0 0 -1"), " THE POLAR OPTION IGAM =          -1 IS OUTSIDE 0 TO 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runDeck(c.deck);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(occurrences(r.listing, c.message), 1) << r.listing;
        EXPECT_EQ(occurrences(r.listing, " +++++ ALPHA AT"), 0);
        EXPECT_EQ(occurrences(r.listing, " == QUORB DONE =="), 0);
    }
}

// Open shells get no response; their option line is read all the same, and the job goes on
// (to " ESP" when given), then the run.
TEST(PolarDecks, OpenShellsAreRefusedAndTheRunGoesOn) {
    const struct {
        const char* name;
        const char* keywords;
        int espRuns;
    } cases[] = {{"UHF", " 1SCF POLAR ESP UHF CHARGE=1", 1},
                 {"partly filled level", " 1SCF POLAR CHARGE=1", 0},
                 {"C.I.", " 1SCF POLAR C.I.=2", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runDeck(polarJob(c.keywords, "0 1 0 1E-6 30 30 1E-6") + " 1SCF\n WATER\n\n" + WATER_DECK);
        ASSERT_EQ(r.status, 0) << r.listing;
        EXPECT_EQ(occurrences(r.listing, " POLARIZABILITIES NEED A CLOSED-SHELL RHF WAVEFUNCTION"), 1) << r.listing;
        EXPECT_EQ(occurrences(r.listing, " +++++ ALPHA AT"), 0);
        EXPECT_EQ(occurrences(r.listing, " ROTATION MATRIX FOR ORIENTATION OF MOLECULE:"), 0);
        EXPECT_EQ(occurrences(r.listing, " TIME TO CALCULATE ESP:"), c.espRuns);
        EXPECT_EQ(occurrences(r.listing, " == QUORB DONE =="), 2);
    }
}

// [30]annulene, C30H30: 150 orbitals, the largest molecule the program allows; a short run.
TEST(PolarDecks, MoleculeOfOneHundredFiftyOrbitals) {
    std::string deck = " 1SCF POLAR\n C30H30 RING\n\n";
    const double pi = std::acos(-1.0), radius = 1.40 / (2.0 * std::sin(pi / 30));
    char line[120];
    for (const auto& [element, r] : {std::pair{"C", radius}, std::pair{"H", radius + 1.08}})
        for (int k = 0; k < 30; ++k) {
            std::snprintf(line, sizeof line, " %s %.6f 0 %.6f 0 0.0 0\n", element, r * std::cos(2 * pi * k / 30),
                          r * std::sin(2 * pi * k / 30));
            deck += line;
        }
    deck += "\n0 0 0 1E-3 0 0 1E-3\n";
    const RunResult r = runDeck(deck);
    ASSERT_EQ(r.status, 0) << r.listing;
    EXPECT_EQ(occurrences(r.listing, " +++++ ALPHA AT"), 3);
    EXPECT_EQ(occurrences(r.listing, " CONVERGED IN   1 ITERATIONS IN"), 9);
    // Each first-order record holds 150 x 150 values: 22 physical records of 8184 bytes, after
    // the directory; six records per photon energy (the same six each time).
    EXPECT_EQ(r.file("DICTNRY").size(), (1 + 6 * 22) * 8184u);
}

}  // namespace
}  // namespace quorb::test
