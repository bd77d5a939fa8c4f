// Whole runs with analytic pair derivatives ("ANALYT"): a single SCF with its gradient, whose
// derivatives agree with central differences of the same energy computed here in-process; an
// optimisation of water that ends at a stationary point; the set-up's refusals of atoms with
// d orbitals and of polymers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "optimize/gradient_fixture.hpp"
#include "support/run_deck.hpp"

namespace quorb {
namespace {

using test::linesOf;
using test::Lines;
using test::runDeck;

const std::string WATER_GEOMETRY = " O\n H  0.98 1\n H  0.95 1  106.0 1    0.0 0  1 2 0\n\n";

// The GRADIENT column of the last "FINAL  POINT  AND  DERIVATIVES" table of a text.
std::vector<double> printedGradient(const std::string& listing) {
    std::vector<double> g;
    const size_t at = listing.rfind("FINAL  POINT  AND  DERIVATIVES");
    if (at == std::string::npos) return g;
    std::istringstream in(listing.substr(at));
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("KCAL/") == std::string::npos) {
            if (!g.empty()) break;
            continue;
        }
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        g.push_back(std::stod(words[5]));
    }
    return g;
}

double numberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.rfind(label);
    if (at == std::string::npos) return std::nan("");
    std::istringstream in(text.substr(at + label.size()));
    double value = std::nan("");
    in >> value;
    return value;
}

TEST(AnalyticDecks, SingleScfGradientAgreesWithTheEnergy) {
    for (const char* method : {"MNDO", "MINDO"}) {
        SCOPED_TRACE(method);
        const auto run =
            runDeck(" 1SCF GRAD ANALYT PREC SCFCRT=1.D-11 " + std::string(method) + "\n water\n\n" + WATER_GEOMETRY);
        ASSERT_EQ(run.status, 0) << run.listing;
        const std::vector<double> printed = printedGradient(run.listing);
        ASSERT_EQ(printed.size(), 3u) << run.listing;

        // The same energy in-process: central differences of the heat, step 1e-4.
        using namespace gradtest;
        zMatrixJob(water(), {}, std::string(method) + " ANALYT " + TIGHT);
        const std::vector<double> numeric = centralDifferences(variables(), 1e-4);
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(printed[i], numeric[i], 1e-3) << "variable " << i + 1;
    }
}

// The optimiser's gradient test is 1.0 per variable on the norm (sqrt(3) for three variables);
// the single SCF at the result, with its own gradient, shows that the point is stationary.
TEST(AnalyticDecks, WaterOptimisationEndsStationary) {
    const auto run = runDeck(" ANALYT\n water\n\n" + WATER_GEOMETRY + " 1SCF GRAD ANALYT OLDGEO\n at the result\n\n");
    ASSERT_EQ(run.status, 0) << run.listing;
    EXPECT_NE(run.listing.find("TEST WAS SATISFIED"), std::string::npos) << run.listing;
    const double norm = numberAfter(run.listing, "GRADIENT NORM           =");
    EXPECT_LE(norm, std::sqrt(3.0)) << run.listing;
    EXPECT_EQ(printedGradient(run.listing).size(), 3u);
}

TEST(AnalyticDecks, SetUpRefusesDOrbitalsAndPolymers) {
    struct Case {
        const char* name;
        std::string deck;
        Lines tail;
    };
    const Case cases[] = {
        {"chromium hydride", " 1SCF ANALYT\n CrH2\n\n CR\n H  1.6 1\n H  1.6 1  120.0 1    0.0 0  1 2 0\n\n",
         {" KEYWORD 'ANALYT' CANNOT BE USED HERE: ",
          " ANALYTICAL DERIVATIVES ARE AVAILABLE FOR ATOMS WITH S AND P ORBITALS ONLY;",
          " ATOM   1 (ATOMIC NUMBER  24) HAS 9 ORBITALS", " TO CORRECT, REMOVE KEYWORD 'ANALYT'"}},
        {"hydrogen chain", " 1SCF ANALYT\n polymer\n\n H\n H  0.74 1\n TV 2.0 0  90.0 0  0.0 0  1 2 0\n\n",
         {" KEYWORD 'ANALYT' CANNOT BE USED HERE: ", " ANALYTICAL DERIVATIVES ARE NOT AVAILABLE FOR POLYMERS",
          " TO CORRECT, REMOVE KEYWORD 'ANALYT'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runDeck(c.deck);
        EXPECT_EQ(run.status, 1) << run.listing;
        const Lines lines = linesOf(run.listing);
        ASSERT_GE(lines.size(), c.tail.size());
        EXPECT_EQ(Lines(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail) << run.listing;
        EXPECT_EQ(run.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorb
