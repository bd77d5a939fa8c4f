// Whole runs of the gradient: "1SCF GRAD" prints the derivatives of the final point, which agree
// with central differences of the heat computed here in-process; "AIDER" replaces them by the
// outside derivatives given after the geometry, and stops when that block is missing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "optimize/gradient_fixture.hpp"
#include "support/run_deck.hpp"

namespace quorb {
namespace {

using test::runDeck;

const std::string WATER_GEOMETRY = "O\nH 0.98 1\nH 0.95 1 106.0 1 1 2\n\n";

// The GRADIENT column of the "FINAL  POINT  AND  DERIVATIVES" table.
std::vector<double> printedGradient(const std::string& listing) {
    std::vector<double> g;
    std::istringstream in(listing);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.find("FINAL  POINT  AND  DERIVATIVES") != std::string::npos) {
            inTable = true;
            continue;
        }
        if (!inTable || line.find("PARAMETER") != std::string::npos) continue;
        if (line.empty()) {
            if (g.empty()) continue;
            break;
        }
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        if (words.size() < 7) break;
        g.push_back(std::stod(words[5]));
    }
    return g;
}

TEST(GradientDecks, SingleScfWithGradPrintsTheDerivatives) {
    const auto run = runDeck(" 1SCF GRAD PREC SCFCRT=1.D-11\nWATER\n\n" + WATER_GEOMETRY);
    ASSERT_EQ(run.status, 0) << run.listing;
    const std::vector<double> printed = printedGradient(run.listing);
    ASSERT_EQ(printed.size(), 3u) << run.listing;

    // The same molecule in-process: central differences of the heat, step 1e-4.
    using namespace gradtest;
    zMatrixJob(water(), {}, TIGHT);
    const std::vector<double> x = variables();
    const std::vector<double> numeric = centralDifferences(x, 1e-4);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(printed[i], numeric[i], 1e-3) << "variable " << i + 1;
}

// A restricted radical and a C.I. closed shell take the relaxed derivatives: no line about a
// fallback, and the printed derivatives agree with central differences of the heat (with the
// thresholds "PRECISE" ships, to some 1e-2).
TEST(GradientDecks, RelaxedDerivativesOfRadicalsAndCiStates) {
    struct Case {
        const char* name;
        std::string deck;
        std::vector<gradtest::ZLine> lines;
        const char* keywords;
    };
    using namespace gradtest;
    const std::vector<Case> cases = {
        {"methyl radical", "C\nH 1.09 1\nH 1.10 1 118.0 1 1 2\nH 1.08 1 119.0 1 160.0 1 1 2 3\n\n", methyl(), ""},
        {"water, C.I.=2", WATER_GEOMETRY, water(), "C.I.=2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runDeck(std::string(" 1SCF GRAD PREC SCFCRT=1.D-14 ") + c.keywords + "\nRADICAL\n\n" + c.deck);
        ASSERT_EQ(run.status, 0) << run.listing;
        EXPECT_EQ(run.listing.find("RELAXED C.I. DERIVATIVES"), std::string::npos);
        const std::vector<double> printed = printedGradient(run.listing);
        zMatrixJob(c.lines, {}, std::string(c.keywords) + " PREC SCFCRT=1.D-14 NOINTER");
        const std::vector<double> x = variables();
        const std::vector<double> numeric = centralDifferences(x, 1e-4);
        ASSERT_EQ(printed.size(), x.size()) << run.listing;
        for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(printed[i], numeric[i], 0.02) << "variable " << i + 1;
    }
}

TEST(GradientDecks, AiderGradientIsTheNegatedOutsideDerivatives) {
    const auto run = runDeck(" 1SCF GRAD AIDER\nWATER\n\n" + WATER_GEOMETRY + " AIDER\n 10.0 -5.0,\n 2.5\n");
    ASSERT_EQ(run.status, 0) << run.listing;
    EXPECT_NE(run.listing.find(" AB-INITIO DERIVATIVES IN KCAL/MOL/(ANGSTROM OR RADIAN)"), std::string::npos);
    EXPECT_NE(run.listing.find(" AB-INITIO DERIVATIVES FOR VARIABLES"), std::string::npos);
    const std::vector<double> printed = printedGradient(run.listing);
    ASSERT_EQ(printed.size(), 3u) << run.listing;
    EXPECT_NEAR(printed[0], -10.0, 1e-6);
    EXPECT_NEAR(printed[1], 5.0, 1e-6);
    EXPECT_NEAR(printed[2], -2.5, 1e-6);
}

// The bond of atom 3 follows that of atom 2 (function 1), so the variable of atom 2 carries its
// outside derivative twice: 2 x 10.0; the angle of atom 3 (entry 3) has no relation: 2.5.
TEST(GradientDecks, AiderDerivativesAreWeightedBySymmetry) {
    const auto run = runDeck(" 1SCF GRAD AIDER SYMMETRY\nWATER\n\nO\nH 0.96 1\nH 0.96 0 104.0 1 1 2\n\n2 1 3\n\n"
                             " AIDER\n 10.0 -5.0 2.5\n");
    ASSERT_EQ(run.status, 0) << run.listing;
    EXPECT_NE(run.listing.find(" AB-INITIO DERIVATIVES AFTER SYMMETRY WEIGHTING"), std::string::npos);
    const std::vector<double> printed = printedGradient(run.listing);
    ASSERT_EQ(printed.size(), 2u) << run.listing;
    EXPECT_NEAR(printed[0], -20.0, 1e-6);
    EXPECT_NEAR(printed[1], -2.5, 1e-6);
}

TEST(GradientDecks, AiderWithoutItsBlockStops) {
    struct Case {
        const char* name;
        std::string tail;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no AIDER line", "", " PRESENT AFTER Z-MATRIX.  JOB STOPPED"},
        {"too few numbers", " AIDER\n 10.0 -5.0\n", "  FAULT IN READ OF AB INITIO DERIVATIVES"},
        {"a word among the numbers", " AIDER\n 10.0 X 2.5\n", "  FAULT IN READ OF AB INITIO DERIVATIVES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runDeck(" 1SCF GRAD AIDER\nWATER\n\n" + WATER_GEOMETRY + c.tail);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.listing.find(c.message), std::string::npos) << run.listing;
    }
}

}  // namespace
}  // namespace quorb
