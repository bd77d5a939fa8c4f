// Two atoms in the same place (allowed past the distance check by "GEO-OK") store no integrals,
// while the Fock matrix reads a block for every pair with orbitals; the run stops with a message
// instead of reading the integral list out of step.
#include <gtest/gtest.h>

#include "support/run_deck.hpp"

namespace quorb {
namespace {

TEST(CoincidentAtoms, StopTheRunWithAMessage) {
    // Atom 3: 0.96 A from atom 2 at an angle of 0 degrees to atom 1, that is on top of atom 1.
    const auto run = test::runDeck(" 1SCF GEO-OK\n water with a misplaced hydrogen\n\n O\n H 0.96 0\n H 0.96 0 0.0 0\n\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.listing.find("   ATOMS  1 AND  3 ARE IN THE SAME PLACE: THE CALCULATION CANNOT CONTINUE"),
              std::string::npos);
    EXPECT_EQ(run.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
}

}  // namespace
}  // namespace quorb
