// Whole runs with the solvent model: the keywords with their echo lines, the dielectric energy of
// the final results, "EPS=1" against no solvent, optimisations in water, the energy partition
// with its solvent line, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/run_deck.hpp"

namespace quorb {
namespace {

using test::numberAfter;
using test::runDeck;

const std::string WATER =
    " O\n"
    " H  0.96 1\n"
    " H  0.96 1  105.0 1  0.0 0  1 2\n"
    "\n";

const std::string FORMAMIDE =
    " C\n"
    " O  1.22 1\n"
    " N  1.37 1  123.0 1    0.0 0  1 2\n"
    " H  1.10 1  118.0 1  180.0 1  1 3 2\n"
    " H  1.00 1  120.0 1    0.0 1  3 1 2\n"
    " H  1.00 1  120.0 1  180.0 1  3 1 2\n"
    "\n";

std::string job(const std::string& keywords, const std::string& geometry) {
    return " " + keywords + "\n solvent deck\n\n" + geometry;
}

// Every keyword of the model has its line with its value, and none is left over.
TEST(SolventDecks, KeywordsAreEchoedWithTheirValues) {
    const auto run = runDeck(job("1SCF EPS=78.4 RSOLV=1.2 DELSC=0.8 DISEX=1.5 NSPA=42", WATER));
    EXPECT_EQ(run.status, 0) << run.listing;
    EXPECT_EQ(run.listing.find("UNRECOGNIZED"), std::string::npos);
    for (const char* line : {" *  EPS=     - DIELECTRIC SOLVENT MODEL, DIELECTRIC CONSTANT =   78.400",
                             " *  RSOLV=   - RADIUS OF THE SOLVENT MOLECULE (ANGSTROM) =    1.200",
                             " *  DELSC=   - DEPTH OF THE SEGMENTS UNDER THE SURFACE (ANGSTROM) =    0.800",
                             " *  DISEX=   - FACTOR OF THE DISTANCE OF POINT-AVERAGED SEGMENT PAIRS =    1.500",
                             " *  NSPA=    - POINTS PER ATOM ON THE SOLVENT SURFACE =    42"})
        EXPECT_NE(run.listing.find(std::string(line) + "\n"), std::string::npos) << line;
}

// The final results show the dielectric energy after the core-core repulsion; the heat falls by
// less than that energy (the solvated density's own polarisation costs), and more than it at
// the gas-phase density would show. A dielectric constant of 1 changes nothing.
TEST(SolventDecks, DielectricEnergyLine) {
    const auto gas = runDeck(job("1SCF", WATER));
    const auto water = runDeck(job("1SCF EPS=78.4", WATER));
    const auto none = runDeck(job("1SCF EPS=1", WATER));
    ASSERT_EQ(water.status, 0) << water.listing;
    ASSERT_EQ(none.status, 0) << none.listing;
    const std::string label = "          DIELECTRIC ENERGY       =";
    EXPECT_NE(water.listing.find("          CORE-CORE REPULSION     ="), std::string::npos);
    const size_t at = water.listing.find(label);
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(water.listing.find("CORE-CORE REPULSION"), at);
    EXPECT_EQ(water.listing.substr(at + label.size() + 17, 4), " EV\n");
    const double dielectric = numberAfter(water.listing, "DIELECTRIC ENERGY       =");
    const double change = numberAfter(water.listing, "FINAL HEAT OF FORMATION =") -
                          numberAfter(gas.listing, "FINAL HEAT OF FORMATION =");
    EXPECT_LT(dielectric * 23.061, change);
    EXPECT_LT(change, -1.0);
    EXPECT_EQ(numberAfter(none.listing, "DIELECTRIC ENERGY       ="), 0.0);
    EXPECT_EQ(numberAfter(none.listing, "FINAL HEAT OF FORMATION ="), numberAfter(gas.listing, "FINAL HEAT OF FORMATION ="));
    EXPECT_EQ(gas.listing.find("DIELECTRIC ENERGY"), std::string::npos);
}

// Optimisations in water end by one of the optimiser's tests (codes 3 and 6), with a small
// gradient.
TEST(SolventDecks, OptimisationsInWaterConverge) {
    for (const auto& [name, geometry] : {std::pair{"water", WATER}, std::pair{"formamide", FORMAMIDE}}) {
        SCOPED_TRACE(name);
        const auto run = runDeck(job("EPS=78.4 MMOK GNORM=0.5 GRAD", geometry));
        EXPECT_EQ(run.status, 0) << run.listing;
        const bool herbert = run.listing.find(" HERBERTS TEST WAS SATISFIED IN BFGS") != std::string::npos;
        const bool peters = run.listing.find(" PETERS TEST WAS SATISFIED IN BFGS OPTIMIZATION") != std::string::npos;
        EXPECT_TRUE(herbert || peters) << run.listing;
        EXPECT_LT(numberAfter(run.listing, "GRADIENT NORM           ="), 1.0);
    }
}

// The partition has a line of its own for the solvent, so its parts still add up to the total
// energy of the SCF.
TEST(SolventDecks, EnergyPartitionAddsUp) {
    const auto run = runDeck(job("1SCF EPS=78.4 ENPART", WATER));
    ASSERT_EQ(run.status, 0) << run.listing;
    const double dielectric = numberAfter(run.listing, "DIELECTRIC ENERGY       =");
    EXPECT_NEAR(numberAfter(run.listing, " DIELECTRIC TERMS (SOLVENT)"), dielectric, 1e-4);
    EXPECT_NEAR(numberAfter(run.listing, " ETOT (EONE + ETWO + SOLVENT)"), numberAfter(run.listing, "TOTAL ENERGY            ="),
                1e-4);
}

// Refused decks stop the run with the message on the listing and the stop text on the console.
TEST(SolventDecks, RefusalsStopTheRun) {
    struct Case {
        const char* name;
        std::string deck;
        const char* message;
    };
    const std::string sparkle = " O\n H  0.96 1\n H  0.96 1  105.0 1  0.0 0  1 2\n +  3.0 0  90.0 0  0.0 0  1 2 3\n\n";
    for (const Case& c : {Case{"sparkle", job("1SCF EPS=78.4 CHARGE=1", sparkle), "MISSING VAN DER WAALS RADIUS"},
                          Case{"negative RSOLV", job("1SCF EPS=78.4 RSOLV=-1", WATER), " RSOLV MUST NOT BE NEGATIVE"},
                          Case{"NSPA 1", job("1SCF EPS=78.4 NSPA=1", WATER), " NSPA MUST BE AT LEAST 2"}}) {
        SCOPED_TRACE(c.name);
        const auto run = runDeck(c.deck);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.listing.find(std::string(c.message) + "\n"), std::string::npos) << run.listing;
        const std::string stopText = c.message[0] == ' ' ? c.message + 1 : c.message;
        EXPECT_NE(run.stdoutText.find(stopText + "\n"), std::string::npos) << run.stdoutText;
    }
}

}  // namespace
}  // namespace quorb
