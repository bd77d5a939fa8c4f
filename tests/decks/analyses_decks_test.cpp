// Whole runs with the analyses of the final results: every section of water in one job, the
// graphics file of each job started afresh, and the refusal of the Mulliken analysis with UHF.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

const std::string HYDROGEN =
    " H\n"
    " H 0.98 1\n"
    "\n";

// The number of records of an unformatted file (each framed by its length before and after) and
// the first 32-bit value of the first record.
int recordCount(const std::string& bytes, std::int32_t& firstValue) {
    int count = 0;
    size_t at = 0;
    firstValue = -1;
    while (at + 4 <= bytes.size()) {
        std::int32_t n = 0;
        std::memcpy(&n, bytes.data() + at, 4);
        if (n < 0 || at + 8 + static_cast<size_t>(n) > bytes.size()) return -1;
        if (count == 0 && n >= 4) std::memcpy(&firstValue, bytes.data() + at + 4, 4);
        at += 8 + static_cast<size_t>(n);
        ++count;
    }
    return count;
}

TEST(AnalysesDecks, EverySectionOfOneJob) {
    const RunResult r = runDeck(" 1SCF MULLIK GRAPH BONDS LOCALIZE ENPART PI\n WATER\n\n" + WATER_DECK);
    ASSERT_EQ(r.status, 0) << r.listing;
    for (const char* line : {"SIGMA-PI BOND-ORDER MATRIX", "BONDING CONTRIBUTION OF EACH M.O.",
                             "STATISTICAL POPULATION ANALYSIS", " CLOSED SHELL", "LOCALISATION VALUE =",
                             "                     LOCALIZED ORBITALS \n", "TOTAL ENERGY PARTITIONING IN MNDO", " ETOT (EONE + ETWO)",
                             " MULLIKEN POPULATION ANALYSIS", " DATA FOR GRAPH WRITTEN TO DISK"})
        EXPECT_EQ(occurrences(r.listing, line), 1) << line;
    std::int32_t atoms = 0;
    EXPECT_EQ(recordCount(r.file("FOR013"), atoms), 5);
    EXPECT_EQ(atoms, 3);
    EXPECT_EQ(occurrences(r.listing, "== QUORB DONE =="), 1);
}

// The graphics file holds the records of the last job that asked for it.
TEST(AnalysesDecks, EachJobStartsTheGraphicsFileAfresh) {
    const RunResult r = runDeck(" 1SCF GRAPH\n WATER\n\n" + WATER_DECK + " 1SCF GRAPH\n HYDROGEN\n\n" + HYDROGEN);
    ASSERT_EQ(r.status, 0) << r.listing;
    EXPECT_EQ(occurrences(r.listing, " DATA FOR GRAPH WRITTEN TO DISK"), 2);
    std::int32_t atoms = 0;
    EXPECT_EQ(recordCount(r.file("FOR013"), atoms), 5);
    EXPECT_EQ(atoms, 2);
}

TEST(AnalysesDecks, MullikenAnalysisIsRefusedWithUhf) {
    const RunResult r = runDeck(" 1SCF UHF MULLIK\n WATER\n\n" + WATER_DECK);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(occurrences(r.listing, " MULLIKEN POPULATION NOT AVAILABLE WITH UHF"), 1);
    EXPECT_FALSE(r.hasFile("FOR013"));
}

}  // namespace
}  // namespace quorb::test
