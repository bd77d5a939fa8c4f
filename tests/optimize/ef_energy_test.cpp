// Eigenvector following on the program's own energy function: the inversion transition state of
// ammonia in all twelve Cartesian coordinates (the deck reader makes at most 3N - 6 Cartesian
// variables, so this job is set up here) shows six zero Hessian eigenvalues once translations
// and rotations are projected out, and ends at the heat of the same search in internal
// coordinates.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/scf.hpp"
#include "gradient_fixture.hpp"
#include "model_surface.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {
namespace {

// Ammonia 8 degrees from planar: every coordinate a variable.
std::vector<gradtest::ZLine> pyramidalAmmonia() {
    return {{7},
            {1, 1.0, 0, 0, 1, 0, 0, true},
            {1, 1.0, 118.0, 0, 1, 2, 0, true, true},
            {1, 1.0, 118.0, 172.0, 1, 2, 3, true, true, true}};
}

void prepareSearch() {
    optimiserFolder();  // restart files in a folder of their own
    TIMDMP.timeLeft = 1.0E5;
    TIMDMP.dumpInterval = 1.0E7;
    TIMEC.jobStartTime = SECOND();
    MESAGE.optimiserMessage = 0;
    PATH.pathAtom = 0;
    ATMASS.atomMass(1) = 14.007;
    for (int a = 2; a <= 4; ++a) ATMASS.atomMass(a) = 1.008;
}

double search() {
    double heat = 0.0;
    gradtest::showingListing([&] { EF(GEOVAR.variableValue, GEOVAR.variableCount, heat); });
    return heat;
}

// The eigenvalues of the first Hessian print: the lines of values F9.1 after its heading.
std::vector<std::string> firstPrintedEigenvalues() {
    std::vector<std::string> values;
    bool inPrint = false;
    for (const std::string& line : listing().memoryLines()) {
        if (line.find("HESSIAN EIGENVALUES AND -VECTORS") != std::string::npos) {
            if (inPrint) break;
            inPrint = true;
            continue;
        }
        if (!inPrint) continue;
        if (line.find(" CYCLE:") == 0) break;
        std::istringstream in(line);
        std::vector<std::string> tokens;
        for (std::string t; in >> t;) tokens.push_back(t);
        bool allOneDecimal = !tokens.empty();
        for (const std::string& t : tokens) {
            const size_t dot = t.find('.');
            if (dot == std::string::npos || t.size() - dot != 2) allOneDecimal = false;
        }
        if (allOneDecimal) values.insert(values.end(), tokens.begin(), tokens.end());
    }
    return values;
}

TEST(EfOnTheEnergyFunction, AmmoniaInCartesianVariablesProjectsSixModesAndReachesTheSameSaddle) {
    gradtest::zMatrixJob(pyramidalAmmonia(), {}, "MNDO TS PRECISE");
    prepareSearch();
    const double internalHeat = search();
    ASSERT_EQ(MESAGE.optimiserMessage, 15);

    gradtest::cartesianJob(pyramidalAmmonia(), {}, "MNDO TS PRECISE GEO-OK PRNT=3");
    prepareSearch();
    ASSERT_EQ(GEOVAR.variableCount, 12);
    const double cartesianHeat = search();
    EXPECT_EQ(MESAGE.optimiserMessage, 15);
    EXPECT_TRUE(listingHas(" WARNING! EXACTLY 3N VARIABLES. EF ASSUMES THIS IS A CARTESIAN OPTIMIZATION."));
    const std::vector<std::string> values = firstPrintedEigenvalues();
    ASSERT_EQ(values.size(), 12u);
    int zeros = 0;
    for (const std::string& v : values)
        if (v == "0.0" || v == "-0.0") ++zeros;
    EXPECT_EQ(zeros, 6);
    // Both searches converge to |g| < 0.01; their heats agree far within 0.01 kcal/mol.
    EXPECT_NEAR(cartesianHeat, internalHeat, 0.01);
}

}  // namespace
}  // namespace quorb::test
