// The step of eigenvector following on constructed spectra (eigenvalues b, gradient g along the
// eigenvectors, the columns of a Householder reflection): the Newton-Raphson step -g/b, the
// rational-function step and its shift, the closed-form shift of the followed mode, the
// level-shifted step of length R, " RSCAL", and the guards (a NaN eigenvalue, the 0 / 0
// component); and the mode following: switch-on, crossing, poor overlaps, a mode out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "numeric/numeric.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"
#include "support/time_limit.hpp"

namespace quorb::test {
namespace {

// The eigenvectors: columns of I - 2 u u' / u'u with u = (1, 2, ..., n) + 0.5.
void setEigenvectors(int n) {
    OPTEF.hessianEigenvectors.fill(0.0);
    double uu = 0.0;
    for (int i = 1; i <= n; ++i) uu += (i + 0.5) * (i + 0.5);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            OPTEF.hessianEigenvectors(i, j) = (i == j ? 1.0 : 0.0) - 2.0 * (i + 0.5) * (j + 0.5) / uu;
}

class Formd : public ::testing::Test {
  protected:
    void SetUp() override {
        beginJob(1);
        listing().openMemory();
        OPTEF.printLevel = 0;
        OPTEF.followedModeNumber = 0;
        OPTEF.overlapMinimum = 0.8;
        resetModeFollowing();
    }
    // The step for the spectrum; its components along the eigenvectors in `along`.
    void step(const std::vector<double>& b, const std::vector<double>& g, double R, bool ts, bool scale = false,
              bool newtonRaphson = true) {
        n = static_cast<int>(b.size());
        setEigenvectors(n);
        for (int i = 1; i <= n; ++i) {
            values(i) = b[i - 1];
            gradient(i) = g[i - 1];
        }
        undo = false;
        FORMD(values, gradient, n, R, 0.005, ts, undo, scale, newtonRaphson);
        along.assign(n, 0.0);
        for (int i = 1; i <= n; ++i)
            along[i - 1] = DOT(ConstVecView(OPTEF.hessianEigenvectors.column(i), n), OPTEF.efStep, n);
    }
    double length() const { return std::sqrt(DOT(OPTEF.efStep, OPTEF.efStep, n)); }
    bool listingHas(const std::string& text) const {
        for (const std::string& line : listing().memoryLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    int n = 0;
    Vec<double, MAX_VARIABLES> values, gradient;
    bool undo = false;
    std::vector<double> along;
};

// The root below b(first) of sum over i != skip of g^2 / (x - b) - x, by bisection in the test.
double rfoShift(const std::vector<double>& b, const std::vector<double>& g, size_t skip, double below) {
    auto f = [&](double x) {
        double s = 0.0;
        for (size_t i = 0; i < b.size(); ++i)
            if (i != skip) s += g[i] * g[i] / (x - b[i]);
        return s - x;
    };
    double lo = below - 1000.0, hi = below - 1.0E-12;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) > 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Components agree to ~100 epsilon of the arithmetic in another order.
constexpr double SAME_ARITHMETIC = 1.0E-13;
// The shift is bisected to 1E-8; a component g / (shift - b) moves by about that much.
constexpr double BISECTED = 1.0E-7;

TEST_F(Formd, ANewtonRaphsonStepThatFitsIsMinusGOverB) {
    // A mode with |b| below 0.01 takes no part.
    step({0.005, 1.0, 2.0, 4.0}, {0.3, 0.1, -0.2, 0.4}, 1.0, false);
    const std::vector<double> expected = {0.0, -0.1, 0.1, -0.1};
    for (int i = 0; i < n; ++i) EXPECT_NEAR(along[i], expected[i], SAME_ARITHMETIC);
    EXPECT_DOUBLE_EQ(OPTEF.lambdaMinimised, 0.0);
    EXPECT_DOUBLE_EQ(OPTEF.lambdaMaximised, 0.0);
    EXPECT_DOUBLE_EQ(OPTEF.stepScale, 1.0);
    EXPECT_NEAR(OPTEF.stepLength, std::sqrt(0.03), SAME_ARITHMETIC);
}

TEST_F(Formd, ATooLongNewtonRaphsonStepBecomesARationalFunctionStep) {
    // Newton-Raphson length 1.146 > 0.7; the rational-function step (length 0.63) fits.
    const std::vector<double> b = {1.0, 2.0, 4.0}, g = {1.0, 1.0, 1.0};
    step(b, g, 0.7, false);
    const double lambda = rfoShift(b, g, 99, b[0]);
    EXPECT_LT(lambda, b[0]);
    EXPECT_NEAR(OPTEF.lambdaMinimised, lambda, 1.0E-8);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(along[i], g[i] / (lambda - b[i]), BISECTED);
    EXPECT_LT(OPTEF.stepLength, 0.7);
    EXPECT_DOUBLE_EQ(OPTEF.stepScale, 1.0);
}

TEST_F(Formd, ANegativeEigenvalueInAMinimumSearchIsFollowedDownhill) {
    // The shift lies just below -1 (the step of 9.7 fits a radius of 20).
    const std::vector<double> b = {-1.0, 2.0, 3.0}, g = {0.1, 0.2, 0.3};
    step(b, g, 20.0, false);
    EXPECT_LT(OPTEF.lambdaMinimised, b[0]);
    EXPECT_NEAR(OPTEF.lambdaMinimised, rfoShift(b, g, 99, b[0]), 1.0E-8);
    EXPECT_LT(along[0] * g[0], 0.0);  // against the gradient along the negative mode
}

TEST_F(Formd, TheLevelShiftedStepHasTheLengthOfTheTrustRadius) {
    struct Case {
        const char* name;
        std::vector<double> b, g;
        bool ts;
    };
    const std::vector<Case> cases = {
        {"minimum", {1.0, 2.0, 4.0}, {1.0, 1.0, 1.0}, false},
        {"transition state", {-2.0, 1.0, 3.0}, {0.5, 0.4, 0.3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ts) OPTEF.followedModeNumber = 0;
        step(c.b, c.g, 0.2, c.ts);
        EXPECT_NEAR(length(), 0.2, 1.0E-7);
        EXPECT_DOUBLE_EQ(OPTEF.lambdaMaximised, -OPTEF.lambdaMinimised);
        // Each component is g / (shift - b), the followed mode's with the mirrored shift.
        for (int i = 0; i < n; ++i) {
            const double shift = (c.ts && i == 0) ? OPTEF.lambdaMaximised : OPTEF.lambdaMinimised;
            EXPECT_NEAR(along[i], c.g[i] / (shift - c.b[i]), BISECTED);
        }
    }
}

TEST_F(Formd, ScaledStepsKeepTheirDirection) {
    const std::vector<double> b = {1.0, 2.0, 4.0}, g = {1.0, 1.0, 1.0};
    step(b, g, 0.5, false, true);
    const double lambda = rfoShift(b, g, 99, b[0]);
    const double factor = OPTEF.stepScale;
    EXPECT_LT(factor, 1.0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(along[i], factor * g[i] / (lambda - b[i]), BISECTED);
    EXPECT_NEAR(length(), 0.5, SAME_ARITHMETIC);
    EXPECT_NEAR(OPTEF.stepLength, 0.5, SAME_ARITHMETIC);
}

TEST_F(Formd, ATransitionStateStepMaximisesAlongTheFollowedMode) {
    const std::vector<double> b = {-2.0, 1.0, 3.0}, g = {0.5, 0.2, 0.1};
    // The Newton-Raphson step when it fits: -g / b on every mode.
    OPTEF.followedModeNumber = 0;
    step(b, g, 1.0, true);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(along[i], -g[i] / b[i], SAME_ARITHMETIC);
    // Too long: the followed mode's shift in closed form (positive, so the step goes uphill
    // along it), the others' by bisection; scaled to R.
    OPTEF.followedModeNumber = 0;
    step(b, g, 0.1, true, true);
    const double lambda0 = 0.5 * (b[0] + std::sqrt(b[0] * b[0] + 4.0 * g[0] * g[0]));
    EXPECT_NEAR(OPTEF.lambdaMaximised, lambda0, SAME_ARITHMETIC);
    EXPECT_GT(OPTEF.lambdaMaximised, 0.0);
    EXPECT_GT(along[0] * g[0], 0.0);
    EXPECT_NEAR(OPTEF.lambdaMinimised, rfoShift(b, g, 0, b[1]), 1.0E-8);
    EXPECT_NEAR(length(), 0.1, SAME_ARITHMETIC);
}

TEST_F(Formd, TheFollowedModeOfAZeroGradientAndShiftTakesNoStep) {
    // b(IT) >= 0 and g(IT) = 0: the closed-form shift equals b(IT), and the component is 0 / 0.
    OPTEF.followedModeNumber = 0;
    step({0.5, 1.0, 3.0}, {0.0, 0.2, 0.1}, 1.0, true);
    EXPECT_DOUBLE_EQ(OPTEF.lambdaMaximised, 0.5);
    EXPECT_EQ(along[0], 0.0);
    EXPECT_TRUE(std::isfinite(length()));
}

TEST_F(Formd, ANanEigenvalueEndsTheSearchForAShiftInsteadOfHanging) {
    const TimeLimit limit(20);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    step({nan, 1.0, 2.0}, {0.1, 0.2, 0.3}, 0.2, false);
    int failures = 0;
    for (const std::string& line : listing().memoryLines())
        if (line.find(" NUMERICAL PROBLEMS IN BRACKETING LAMDA") == 0) ++failures;
    EXPECT_EQ(failures, 2);
    EXPECT_TRUE(listingHas("  going for fixed level shifted NR step..."));
}

// ---- Mode following ----

TEST_F(Formd, TheFirstCallOfASearchSwitchesModeFollowingOn) {
    OPTEF.printLevel = 1;
    OPTEF.followedModeNumber = 2;
    setEigenvectors(3);
    int newMode = 0;
    bool undo = false;
    OVERLP(0.2, 0.005, newMode, 3, undo);
    EXPECT_EQ(newMode, 2);
    EXPECT_FALSE(undo);
    EXPECT_TRUE(listingHas("     HESSIAN MODE FOLLOWING SWITCHED ON"));
    EXPECT_TRUE(listingHas("     FOLLOWING MODE   2"));
    EXPECT_FALSE(listingHas("OVERLAP OF CURRENT MODE"));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(OPTEF.followedMode(i), OPTEF.hessianEigenvectors(i, 2));
}

// The eigenvectors of the next cycle: the old ones with columns 1 and 2 exchanged and column 1
// turned towards column 3 by the angle whose cosine is `overlap`.
void nextEigenvectors(double overlap) {
    setEigenvectors(3);
    auto& V = OPTEF.hessianEigenvectors;
    const double s = std::sqrt(1.0 - overlap * overlap);
    for (int i = 1; i <= 3; ++i) {
        const double v1 = V(i, 1), v2 = V(i, 2), v3 = V(i, 3);
        V(i, 1) = overlap * v2 + s * v3;
        V(i, 2) = v1;
        V(i, 3) = -s * v2 + overlap * v3;
    }
}

TEST_F(Formd, TheModeThatOverlapsMostIsFollowedAcrossACrossing) {
    OPTEF.printLevel = 1;
    OPTEF.followedModeNumber = 2;
    setEigenvectors(3);
    int newMode = 0;
    bool undo = false;
    OVERLP(0.2, 0.005, newMode, 3, undo);  // follows mode 2
    nextEigenvectors(0.95);               // it now stands first
    for (int i = 1; i <= 3; ++i) {
        values(i) = i == 1 ? -1.0 : double(i);
        gradient(i) = 0.1;
    }
    FORMD(values, gradient, 3, 0.2, 0.005, true, undo, false, true);
    EXPECT_FALSE(undo);
    EXPECT_EQ(OPTEF.followedModeNumber, 1);
    EXPECT_TRUE(listingHas("     OVERLAP OF CURRENT MODE  1 WITH PREVIOUS MODE IS  0.950"));
    EXPECT_TRUE(listingHas("     WARNING! MODE SWITCHING. WAS FOLLOWING MODE   2 NOW FOLLOWING MODE   1"));
}

TEST_F(Formd, APoorOverlapUndoesThePreviousStepUnlessTheTrustRadiusIsSmall) {
    struct Case {
        const char* name;
        double trustRadius;
        bool undo;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"large radius", 0.2, true, "     OVERLAP LESS THAN OMIN 0.800 REJECTING PREVIOUS STEP"},
        {"radius at the floor", 0.005, false,
         "     OVERLAP LESS THAN OMIN 0.800 BUT TRUST RADIUS 0.005 IS LESS THAN 0.005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        OPTEF.printLevel = 1;
        OPTEF.followedModeNumber = 2;
        setEigenvectors(3);
        int newMode = 0;
        bool undo = false;
        OVERLP(0.2, 0.005, newMode, 3, undo);
        const Vec<double, MAX_VARIABLES> followed = OPTEF.followedMode;
        nextEigenvectors(0.7);  // overlaps 0.7, 0 and 0.714: all below 0.8
        newMode = -7;
        OVERLP(c.trustRadius, 0.005, newMode, 3, undo);
        EXPECT_EQ(undo, c.undo);
        EXPECT_TRUE(listingHas(c.line));
        if (c.undo) {
            EXPECT_EQ(newMode, -7);
            for (int i = 1; i <= 3; ++i) EXPECT_EQ(OPTEF.followedMode(i), followed(i));
        } else {
            EXPECT_TRUE(listingHas("      ACCEPTING STEP"));
            EXPECT_EQ(newMode, 3);
        }
    }
}

TEST_F(Formd, OverlapsArePrintedLargestFirstAtPrintLevelFive) {
    OPTEF.printLevel = 5;
    OPTEF.followedModeNumber = 1;
    const int n6 = 6;
    auto& V = OPTEF.hessianEigenvectors;
    V.fill(0.0);
    for (int i = 1; i <= n6; ++i) V(i, i) = 1.0;
    int newMode = 0;
    bool undo = false;
    OVERLP(0.2, 0.005, newMode, n6, undo);
    // Followed mode 0.8 e3 + 0.6 e5: overlaps 0.8 and 0.6, the others exactly 0.
    OPTEF.followedMode.fill(0.0);
    OPTEF.followedMode(3) = 0.8;
    OPTEF.followedMode(5) = 0.6;
    listing().openMemory();
    OVERLP(0.2, 0.005, newMode, n6, undo);
    EXPECT_EQ(newMode, 3);
    std::vector<std::string> lines;
    for (const std::string& line : listing().memoryLines())
        if (line.rfind(" overlaps", 0) == 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], " overlaps 3 0.8");
    EXPECT_EQ(lines[1], " overlaps 5 0.6");
    EXPECT_EQ(lines[2], " overlaps 1 0");  // equal overlaps: lowest mode first
    EXPECT_EQ(lines[3], " overlaps 2 0");
    EXPECT_EQ(lines[4], " overlaps 4 0");
}

TEST_F(Formd, AModeBeyondTheVariablesStopsTheRun) {
    OPTEF.followedModeNumber = 4;
    setEigenvectors(3);
    int newMode = 0;
    bool undo = false;
    try {
        OVERLP(0.2, 0.005, newMode, 3, undo);
        FAIL() << "the mode must be refused";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.status, STATUS_ERROR);
    }
    EXPECT_TRUE(listingHas(" ERROR!! MODE IS LARGER THAN NVAR 4"));
}

}  // namespace
}  // namespace quorb::test
