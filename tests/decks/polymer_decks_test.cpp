// Whole runs of polymers: a single SCF of polyethylene in a cell of two mers prints the full
// results; its optimisation ends by one of the optimiser's tests; " K=" prints the bands and the
// density of states (of each spin in UHF); a force job of a polymer gives its force constants
// with the cell kept, and with " K=" its phonon bands, after which the run ends; the energy
// partitioning is refused for a polymer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

// Planar zigzag polyethylene: one C2H4 unit, the first carbon of the next unit and the
// translation vector from carbon 1 to it (C-C 1.54, C-C-C 112 degrees, C-H 1.10, H-C-H 107).
const char* const POLYETHYLENE =
    " C    0.000000 0    0.000000 0    0.000000 0 0 0 0\n"
    " C    1.540000 1    0.000000 0    0.000000 0 1 0 0\n"
    " H    1.100000 1  109.427918 1    0.000000 0 1 2 0\n"
    " H    1.100000 1  109.427918 1  116.945471 1 1 2 3\n"
    " H    1.100000 1  109.427918 1   63.054529 1 2 1 3\n"
    " H    1.100000 1  109.427918 1  180.000000 1 2 1 3\n"
    " C    1.540000 1  112.000000 1  -58.472735 1 2 1 3\n"
    " Tv   2.553436 1   34.000000 1   58.472735 1 1 2 3\n";

// Planar zigzag polyoxymethylene: one CH2O unit, the next carbon and the translation vector
// (C-O 1.42, C-O-C 112 degrees, C-H 1.10).
const char* const POLYOXYMETHYLENE =
    " C    0.000000 0    0.000000 0    0.000000 0 0 0 0\n"
    " O    1.420000 1    0.000000 0    0.000000 0 1 0 0\n"
    " H    1.100000 1  109.189001 1    0.000000 0 1 2 0\n"
    " H    1.100000 1  109.189001 1  117.876278 1 1 2 3\n"
    " C    1.420000 1  112.000000 1  -58.938139 1 2 1 3\n"
    " Tv   2.354467 1   34.000000 1   58.938139 1 1 2 3\n";

std::string job(const std::string& keywords, const char* geometry = POLYETHYLENE) {
    return " " + keywords + "\n polymer\n\n" + geometry + "\n";
}

TEST(PolymerDecks, SingleScfPrintsTheFullResults) {
    const RunResult r = runDeck(job("1SCF MERS=2"));
    ASSERT_EQ(r.status, 0) << r.listing;
    for (const char* text : {" *  MERS=N   - POLYMER UNIT CELL OF  2 MERS", "THE SYSTEM IS A  POLYMER",
                             " EXPANDED POLYMER UNIT CELL", "FINAL HEAT OF FORMATION", "EIGENVALUES",
                             "NET ATOMIC CHARGES AND DIPOLE CONTRIBUTIONS", "CARTESIAN COORDINATES",
                             " == QUORB DONE =="}) {
        EXPECT_NE(r.listing.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(r.listing.find("NOT AVAILABLE"), std::string::npos);
}

// The default optimiser ends by Herbert's test (code 3) or Peters's test (code 6).
TEST(PolymerDecks, OptimisationEndsByAConvergenceTest) {
    const RunResult r = runDeck(job("MERS=2"));
    ASSERT_EQ(r.status, 0) << r.listing;
    const bool herbert = r.listing.find(" HERBERTS TEST WAS SATISFIED IN BFGS") != std::string::npos;
    const bool peters = r.listing.find(" PETERS TEST WAS SATISFIED IN BFGS OPTIMIZATION") != std::string::npos;
    EXPECT_TRUE(herbert || peters) << r.listing;
}

// A step of 0.05 gives 11 k-points from 0.000 to 0.500; the unit of 6 atoms has 12 orbitals, so
// 12 bands, then the density of states of 500 bins; in UHF the two spins each.
TEST(PolymerDecks, BandsAndDensityOfStates) {
    struct Case {
        const char* keywords;
        int bandSets;
    };
    for (const Case& c : {Case{"1SCF MERS=2 K=(0.05,6)", 1}, Case{"1SCF MERS=2 UHF K=(0.05,6)", 2}}) {
        SCOPED_TRACE(c.keywords);
        const RunResult r = runDeck(job(c.keywords));
        ASSERT_EQ(r.status, 0) << r.listing;
        EXPECT_EQ(occurrences(r.listing, " ENERGIES (IN EV) OF ELECTRONIC BANDS IN BAND STRUCTURE"), c.bandSets);
        EXPECT_EQ(occurrences(r.listing, "CURVE DATA ARE"), 12 * c.bandSets);
        EXPECT_EQ(occurrences(r.listing, "  CURVE  13"), 0);
        EXPECT_EQ(occurrences(r.listing, " NORMALIZED DENSITY OF STATES"), c.bandSets);
        EXPECT_EQ(occurrences(r.listing, "  ALPHA BANDS"), c.bandSets - 1);
        EXPECT_EQ(occurrences(r.listing, "  BETA BANDS"), c.bandSets - 1);
        const Lines lines = linesOf(r.listing);
        // Every band: six k-points from 0.000 on one line, five from 0.300 to 0.500 on the next.
        for (size_t i = 0; i + 2 < lines.size(); ++i) {
            if (lines[i] != "CURVE DATA ARE") continue;
            EXPECT_EQ(lines[i + 1].substr(0, 6), " 0.000");
            EXPECT_EQ(lines[i + 1].size(), 6u * 13);
            EXPECT_EQ(lines[i + 2].substr(0, 6), " 0.300");
            EXPECT_EQ(lines[i + 2].substr(4 * 13, 6), " 0.500");
            EXPECT_EQ(lines[i + 2].size(), 5u * 13);
        }
        size_t at = 0;
        ASSERT_TRUE(hasBlock(lines, {" NORMALIZED DENSITY OF STATES"}, 0, &at));
        EXPECT_EQ(lines.size() - at > 500, true);
    }
}

// The numbers of " K=" that cannot give bands stop the run with a message: a step not above 0 or
// without a number, a unit outside the 12 atoms, a unit of 3 atoms (9 orbitals) that does not
// divide the 24 orbitals of the cell, and a step whose bands (12 x 50000 values: 0.5 / 0.00001
// falls just short of 50000 in binary) do not fit.
TEST(PolymerDecks, BandRequestsThatCannotWork) {
    struct Case {
        const char* keywords;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"1SCF MERS=2 K=(0,6)", "THE K-POINT STEP AFTER \"K=\" MUST BE A NUMBER ABOVE 0"},
        {"1SCF MERS=2 K=", "THE K-POINT STEP AFTER \"K=\" MUST BE A NUMBER ABOVE 0"},
        {"1SCF MERS=2 K=0.05", "THE SECOND NUMBER AFTER \"K=\", THE ATOMS OF ONE REPEAT UNIT, MUST BE 1 TO  12"},
        {"1SCF MERS=2 K=(0.05,13)", "THE SECOND NUMBER AFTER \"K=\", THE ATOMS OF ONE REPEAT UNIT, MUST BE 1 TO  12"},
        {"1SCF MERS=2 K=(0.05,3)", "THE  24 ORBITALS ARE NOT A WHOLE NUMBER OF REPEAT UNITS OF   9"},
        // WORK1 holds 181200 values, the unpacked matrix takes 24 x 24 of them.
        {"1SCF MERS=2 K=(0.00001,6)", "THE BANDS NEED    600000 VALUES,\n          AT MOST  180624 ARE AVAILABLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        const RunResult r = runDeck(job(c.keywords));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.listing.find(c.message), std::string::npos) << r.listing.substr(r.listing.size() > 600 ? r.listing.size() - 600 : 0);
        EXPECT_EQ(occurrences(r.listing, "CURVE DATA ARE"), 0);
    }
}

// The force constants of a polyoxymethylene cell of two units: 3N - 3 genuine vibrations
// (translations alone are trivial), the masses of every unit (C2H4O2); with " K=" the phonon
// bands of one unit (12 coordinates) end the run.
TEST(PolymerDecks, ForceConstantsAndPhonons) {
    const RunResult force = runDeck(job("FORCE MERS=2 LET", POLYOXYMETHYLENE));
    ASSERT_EQ(force.status, 0) << force.listing;
    EXPECT_NE(force.listing.find("MOLECULAR WEIGHT =   60.05"), std::string::npos);
    EXPECT_NE(force.listing.find(" THE LAST 3 VIBRATIONS ARE THE TRANSLATION AND ROTATION MODES"),
              std::string::npos);
    EXPECT_NE(force.listing.find("DESCRIPTION OF VIBRATIONS"), std::string::npos);

    const RunResult phonons = runDeck(job("FORCE MERS=2 LET K=(0.1,4)", POLYOXYMETHYLENE));
    ASSERT_EQ(phonons.status, 0) << phonons.listing;
    EXPECT_NE(phonons.listing.find(" FREQUENCIES IN CM(-1) FOR PHONON SPECTRUM ACROSS BRILLOUIN ZONE"),
              std::string::npos);
    EXPECT_EQ(occurrences(phonons.listing, "  BAND:"), 12);
    EXPECT_EQ(phonons.listing.find("DESCRIPTION OF VIBRATIONS"), std::string::npos);
}

TEST(PolymerDecks, EnergyPartitioningIsRefused) {
    const RunResult r = runDeck(job("1SCF MERS=2 ENPART"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.listing.find("THE ENERGY PARTITIONING (ENPART) IS NOT AVAILABLE WITH TRANSLATION VECTORS"),
              std::string::npos);
}

}  // namespace
}  // namespace quorb::test
