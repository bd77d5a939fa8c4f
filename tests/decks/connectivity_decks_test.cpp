// Whole runs whose geometry names a partner that is not an earlier atom: the geometry readers
// keep the partners as read and the job reader refuses the atom with " ATOM NUMBER n IS
// ILL-DEFINED", an empty line, "  GEOMETRY READ IN", an empty line and the geometry in deck form
// (after the keyword and text lines). Expected lines are composed from the print layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb {
namespace {

using test::runDeck;
using test::hasBlock;
using test::Lines;
using test::linesOf;

std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

const Lines REFUSAL_OF_ATOM_4 = {" ATOM NUMBER   4 IS ILL-DEFINED", "", "  GEOMETRY READ IN", ""};
const Lines REFUSAL_OF_ATOM_3 = {" ATOM NUMBER   3 IS ILL-DEFINED", "", "  GEOMETRY READ IN", ""};

TEST(ConnectivityDecks, LatePartnerInAZMatrixIsIllDefined) {
    const auto run = runDeck(
        " 0SCF\n title\n comment\n"
        " O\n H  0.96 1\n H  0.96 1  105.0 1  0.0 0  1 2\n H  1.0 1  100.0 1  120.0 1  1 2 5\n\n");
    EXPECT_NE(run.status, 0);
    const Lines listing = linesOf(run.listing);
    EXPECT_TRUE(hasBlock(listing, REFUSAL_OF_ATOM_4)) << run.listing;
    // Deck form: blank, symbol field (4), F11.7, blank, mark, F14.6, blank, mark, F14.6, blank,
    // mark, 3I5, then 8 - 4 + 1 blanks and the charge (F7.4); no variables exist yet.
    const std::string atom4 = " " + std::string(" H  ") + "  1.0000000" + " " + " 0" + "    100.000000" + " " +
                              " 0" + "    120.000000" + " " + " 0" + "    1    2    5" + sp(5) + " 0.0000";
    EXPECT_TRUE(hasBlock(listing, {" 0SCF", " title", " comment"})) << run.listing;
    EXPECT_NE(std::find(listing.begin(), listing.end(), atom4), listing.end()) << run.listing;
    EXPECT_EQ(run.listing.find("WHICH IS NOT AN EARLIER ATOM"), std::string::npos);
    EXPECT_EQ(run.listing.find(" == QUORB DONE =="), std::string::npos);
}

TEST(ConnectivityDecks, NegativePartnerInAZMatrixIsIllDefined) {
    const auto run = runDeck(" 0SCF\n title\n comment\n O\n H  0.96 1\n H  0.96 1  105.0 1  0.0 0  -1 2\n\n");
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(hasBlock(linesOf(run.listing), REFUSAL_OF_ATOM_3)) << run.listing;
}

TEST(ConnectivityDecks, PartnerOfItselfInTheGaussianFormIsIllDefined) {
    const auto run = runDeck(
        " AIGIN 0SCF\n title\n comment\n"
        "O\nH 1 R1\nH 1 R1 3 A1\n\nR1 0.96\nA1 105.0\n\n");
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(hasBlock(linesOf(run.listing), REFUSAL_OF_ATOM_3)) << run.listing;
    EXPECT_EQ(run.listing.find("WHICH IS NOT AN EARLIER ATOM"), std::string::npos);
}

}  // namespace
}  // namespace quorb
