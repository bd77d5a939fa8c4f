// Whole runs with decks that ask for systems that cannot exist or cannot be calculated: a charge
// beyond the electrons the atoms bring or the orbitals can hold, and a polymer (whose atoms are
// paired with their own images). Each must end with its own message and status 1, and never
// print results for another system than the one asked for.
#include <gtest/gtest.h>

#include <string>

#include "support/run_deck.hpp"

namespace quorb {
namespace {

using test::runDeck;

const std::string WATER = "\n t\n c\n O\n H 0.96 1\n H 0.96 1 105 1\n\n";
const std::string HYDROGEN = "\n t\n c\n H\n H 0.80 1\n\n";

TEST(HostileDecks, ImpossibleChargesStopWithAMessage) {
    struct Case {
        const char* name;
        std::string deck;
        const char* message;
    };
    // Water brings 6 + 1 + 1 = 8 valence electrons on 4 + 1 + 1 = 6 orbitals (12 places);
    // H2 brings 2 electrons on 2 orbitals (4 places).
    const Case cases[] = {
        {"water, one electron fewer than none", " 1SCF CHARGE=9" + WATER,
         "THE CHARGE IS LARGER THAN THE NUMBER OF VALENCE ELECTRONS"},
        {"water UHF, far fewer than none", " 1SCF UHF CHARGE=20" + WATER,
         "THE CHARGE IS LARGER THAN THE NUMBER OF VALENCE ELECTRONS"},
        {"water, 208 electrons on 6 orbitals", " 1SCF CHARGE=-200" + WATER,
         "THE SYSTEM HAS MORE ELECTRONS THAN ITS ORBITALS CAN HOLD"},
        {"H2, 5 electrons on 2 orbitals, C.I.", " 1SCF CHARGE=-3 C.I.=2" + HYDROGEN,
         "THE SYSTEM HAS MORE ELECTRONS THAN ITS ORBITALS CAN HOLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runDeck(c.deck);
        EXPECT_EQ(run.status, 1) << run.listing;
        EXPECT_NE(run.listing.find(c.message), std::string::npos) << run.listing;
        EXPECT_EQ(run.listing.find("FINAL HEAT OF FORMATION"), std::string::npos) << run.listing;
    }
}

TEST(HostileDecks, ChargesAtTheLimitsStillRun) {
    // No electrons at all (the bare cores) and every orbital filled are both systems.
    for (const std::string& deck : {" 1SCF CHARGE=8" + WATER, " 1SCF CHARGE=-2" + HYDROGEN}) {
        SCOPED_TRACE(deck);
        const auto run = runDeck(deck);
        EXPECT_EQ(run.status, 0) << run.listing;
        EXPECT_NE(run.listing.find("FINAL HEAT OF FORMATION"), std::string::npos) << run.listing;
    }
}

TEST(HostileDecks, PolymerIsNotTakenForCoincidentAtoms) {
    // A chain of H2 units: each atom meets its own images, which are one cell length away.
    const auto run = runDeck(" 1SCF\n chain\n c\n H 0.0 0 0.0 0 0.0 0\n H 0.9 1 0.0 0 0.0 0\n"
                             " Tv 1.8 0 0.0 0 0.0 0\n\n");
    EXPECT_EQ(run.status, 0) << run.listing;
    EXPECT_NE(run.listing.find("THE SYSTEM IS A  POLYMER"), std::string::npos) << run.listing;
    EXPECT_EQ(run.listing.find("ARE IN THE SAME PLACE"), std::string::npos) << run.listing;
    EXPECT_NE(run.listing.find("FINAL HEAT OF FORMATION"), std::string::npos) << run.listing;
}

TEST(HostileDecks, OptimisationOfFarApartAtomsEnds) {
    // H and F 211 Angstrom apart: the pair matrix of the Camp-King converger holds only tiny
    // elements; its diagonalisation gave NaN vectors, on which the Gram-Schmidt step looped for
    // ever.
    const auto run = runDeck(" AM1\n far apart\n c\n H\n F 211 1\n\n");
    EXPECT_EQ(run.status, 0) << run.listing;
    EXPECT_NE(run.listing.find("FINAL HEAT OF FORMATION"), std::string::npos) << run.listing;
    EXPECT_EQ(run.listing.find("NaN"), std::string::npos) << run.listing;
}

}  // namespace
}  // namespace quorb
