// Whole single-SCF runs: the heat of a molecule, two jobs of one deck, the SCF failure and the
// density file of "OLDENS".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_deck.hpp"

namespace quorb {
namespace {

using test::runDeck;

// Methane, C-H 1.104 Angstrom, in Cartesian form.
const std::string METHANE_GEOMETRY =
    "  C    0.0       0  0.0       0  0.0       0\n"
    "  H    0.637395  1  0.637395  1  0.637395  1\n"
    "  H   -0.637395  1 -0.637395  1  0.637395  1\n"
    "  H   -0.637395  1  0.637395  1 -0.637395  1\n"
    "  H    0.637395  1 -0.637395  1 -0.637395  1\n"
    "\n";

std::string methaneJob(const std::string& keywords) { return " " + keywords + "\nmethane\n\n" + METHANE_GEOMETRY; }

// The numbers after "FINAL HEAT OF FORMATION =" in the listing, in order.
std::vector<double> finalHeats(const std::string& listing) {
    std::vector<double> heats;
    const std::string key = "FINAL HEAT OF FORMATION =";
    for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1))
        heats.push_back(std::stod(listing.substr(at + key.size(), 17)));
    return heats;
}

TEST(ScfDeck, SingleScfOfMethane) {
    const auto run = runDeck(methaneJob("1SCF"));
    EXPECT_EQ(run.status, 0) << run.listing;
    const auto heats = finalHeats(run.listing);
    ASSERT_EQ(heats.size(), 1u) << run.listing;
    // Reference -11.94699 at C-H 1.104, from an independent evaluation of the same formulas (see the
    // energy-function tests); the deck's coordinates give 1.104001 (last printed digit).
    EXPECT_NEAR(heats[0], -11.94699, 2e-4);
}

// The second job of a deck repeats the first: nothing the first leaves behind changes it.
TEST(ScfDeck, RepeatedJobGivesTheSameResult) {
    const auto run = runDeck(methaneJob("1SCF ITER DEBUG") + methaneJob("1SCF ITER DEBUG"));
    EXPECT_EQ(run.status, 0) << run.listing;
    const auto heats = finalHeats(run.listing);
    ASSERT_EQ(heats.size(), 2u) << run.listing;
    EXPECT_EQ(heats[0], heats[1]);
    const std::string key = " NO. OF ITERATIONS =";
    const size_t first = run.listing.find(key), second = run.listing.find(key, first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(run.listing.substr(first, 26), run.listing.substr(second, 26));
}

TEST(ScfDeck, FailedScfStopsTheRunWithItsLines) {
    const auto run = runDeck(methaneJob("1SCF ITRY=3"));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.listing.find("\n          \"\"\"\"\"\"\"\"\"\"\"\"\"UNABLE TO ACHIEVE SELF-CONSISTENCE\n"),
              std::string::npos)
        << run.listing;
    EXPECT_NE(run.listing.find("\n          DELTAE= "), std::string::npos);
    EXPECT_NE(run.listing.find("     DELTAP= "), std::string::npos);
    EXPECT_EQ(run.listing.find("== QUORB DONE =="), std::string::npos) << "the job must not end normally";
}

TEST(ScfDeck, OldDensityWithoutTheFileStops) {
    const auto run = runDeck(methaneJob("1SCF OLDENS"));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.listing.find("(FOR010) CANNOT BE READ"), std::string::npos) << run.listing;
    EXPECT_FALSE(run.hasFile("FOR010"));
}

// "DENOUT" writes the density that a later "OLDENS" run starts from.
TEST(ScfDeck, DensityWrittenByOneRunStartsTheNext) {
    const auto first = runDeck(methaneJob("1SCF DENOUT"));
    ASSERT_EQ(first.status, 0) << first.listing;
    ASSERT_TRUE(first.hasFile("FOR010"));
    const auto second = runDeck(methaneJob("1SCF OLDENS ITER DEBUG"), {{"FOR010", first.file("FOR010")}});
    EXPECT_EQ(second.status, 0) << second.listing;
    EXPECT_NE(second.listing.find(" NO. OF ITERATIONS =     5"), std::string::npos) << second.listing;
    const auto a = finalHeats(first.listing), b = finalHeats(second.listing);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NEAR(a[0], b[0], 1e-4);
}

}  // namespace
}  // namespace quorb
