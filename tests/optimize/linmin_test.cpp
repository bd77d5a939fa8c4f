// The energy line search on model surfaces: the first step, the early acceptance, the single step
// after GDIIS (taken only when it is lower), the reversal of a negative step, no lower point, a
// zero direction, one variable, and the out-code: 1 exactly when the last evaluation was made at
// the returned point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/gradient.hpp"
#include "model_surface.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {
namespace {

using Linmin = ModelSurface;

struct LineResult {
    std::vector<double> x, direction;
    double step = 0.0, heat = 0.0;
    bool lower = false;
    int code = 0;
};

LineResult search(const std::vector<double>& start, const std::vector<double>& direction, double slope,
                  int mode = 2, bool lower = false) {
    const int n = static_cast<int>(start.size());
    Vec<double, MAX_VARIABLES> x, p;
    for (int i = 1; i <= n; ++i) {
        x(i) = start[i - 1];
        p(i) = direction[i - 1];
    }
    LineResult r;
    r.heat = recorder().surface.heat(start);
    r.lower = lower;
    r.code = mode;
    r.step = 123.0;  // never used
    LINMIN(x, r.step, p, n, r.heat, r.lower, r.code, slope);
    r.x.assign(x.data, x.data + n);
    r.direction.assign(p.data, p.data + n);
    return r;
}

// What every search must return: a point on the line through the start along the returned
// direction, its own heat, and the code that says whether its SCF is the current one.
void checkResult(const LineResult& r, const std::vector<double>& start) {
    for (size_t i = 0; i < start.size(); ++i)
        EXPECT_NEAR(r.x[i], start[i] + r.step * r.direction[i], 1e-12);
    EXPECT_DOUBLE_EQ(r.heat, recorder().surface.heat(r.x));
    ASSERT_FALSE(recorder().calls.empty());
    const bool lastIsReturned = recorder().calls.back().x == r.x;
    EXPECT_EQ(r.code, lastIsReturned ? 1 : 2);
    for (const Evaluation& e : recorder().calls) {
        EXPECT_FALSE(e.gradientWanted);
        EXPECT_TRUE(e.newGeometry);
    }
}

TEST_F(Linmin, FirstStepMovesNoVariableByMoreThanPointFour) {
    // Largest component 0.8: the first step is 0.4 / 0.8 = 0.5.
    startModelJob("", quadratic({1, 1}, {3, 3}, 0.0, 0.0));
    const LineResult r = search({0, 0}, {0.8, 0.2}, -3.0);
    ASSERT_GE(recorder().calls.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder().calls[0].x[0], 0.4);
    EXPECT_DOUBLE_EQ(recorder().calls[0].x[1], 0.1);
    checkResult(r, {0, 0});
}

TEST_F(Linmin, ALowerFirstStepWithTheParabolaInsideIsAcceptedAtOnce) {
    // f = (x - 1.5)^2 along (1, 0): the first step 0.4 lowers f from 2.25 to 1.21, and the
    // parabola through (0, 2.25) with slope -3 and (0.4, 1.21) has its minimum at
    // 0.48 / (2 x 0.16) = 1.5 < 2: one evaluation, the first trial point returned.
    startModelJob("", quadratic({2, 2}, {1.5, 0}, 0.0, 0.0));
    const LineResult r = search({0, 0}, {1, 0}, -3.0);
    EXPECT_EQ(recorder().calls.size(), 1u);
    EXPECT_DOUBLE_EQ(r.step, 0.4);
    EXPECT_TRUE(r.lower);
    EXPECT_EQ(r.code, 1);
    checkResult(r, {0, 0});
}

TEST_F(Linmin, AfterAnAcceptedDiisStepOneTrialIsAllWhenItIsLower) {
    // f = x^2 + y^2 from (0.1, 0), f = 0.01 there. The first trial step is min(1, 0.4 / largest
    // component): along (-0.1, 0) it is 1 and lands on the minimum (0, 0); along (1, 0) and
    // (-1, 0) it is 0.4 and lands on (0.5, 0) or (-0.3, 0), both higher than the start.
    struct Case {
        const char* name;
        std::vector<double> direction;
        bool lowerTrial;
    };
    const std::vector<Case> cases = {
        {"lower trial", {-0.1, 0}, true},
        {"higher trial", {1, 0}, false},
        {"higher trial, overshooting", {-1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startModelJob("", quadratic({2, 2}, {0, 0}, 0.0, 0.0));
        const LineResult r = search({0.1, 0}, c.direction, -0.2, 1, true);
        if (c.lowerTrial) {
            // The single step: one evaluation, its point returned as lower.
            EXPECT_EQ(recorder().calls.size(), 1u);
            EXPECT_DOUBLE_EQ(r.step, 1.0);
        } else {
            // A trial above the start is no success: the search goes on as an ordinary one
            // and returns a point below the start.
            EXPECT_GT(recorder().calls.size(), 1u);
            EXPECT_GT(recorder().calls[0].heat, 0.01);
        }
        EXPECT_TRUE(r.lower);
        EXPECT_LT(r.heat, 0.01);
        checkResult(r, {0.1, 0});
    }
}

TEST_F(Linmin, ANegativeBestStepComesBackPositiveAlongTheReversedDirection) {
    // The direction points uphill; the minimum lies behind the start at x = -1.
    startModelJob("", quadratic({2, 2}, {-1, 0}, 0.0, 0.0));
    const LineResult r = search({0, 0}, {1, 0}, -1.0);
    EXPECT_TRUE(r.lower);
    EXPECT_GT(r.step, 0.0);
    EXPECT_LT(r.direction[0], 0.0);
    EXPECT_DOUBLE_EQ(r.direction[0], -1.0);
    EXPECT_LT(r.heat, 1.0);
    EXPECT_NEAR(r.x[0], -1.0, 0.3);
    checkResult(r, {0, 0});
}

TEST_F(Linmin, NoLowerPointReturnsTheLowestTrialWithLowerFalse) {
    // The start is the minimum: every trial is higher.
    startModelJob("", quadratic({2, 2}, {0.3, 0.4}, 0.0, 1.0));
    const LineResult r = search({0.3, 0.4}, {1, 1}, -1.0);
    EXPECT_FALSE(r.lower);
    EXPECT_GE(r.heat, 1.0);
    double lowest = 1e300;
    for (const Evaluation& e : recorder().calls) lowest = std::min(lowest, e.heat);
    EXPECT_DOUBLE_EQ(r.heat, lowest);
    EXPECT_LE(recorder().calls.size(), 15u);
    checkResult(r, {0.3, 0.4});
}

TEST_F(Linmin, AZeroDirectionEvaluatesNothingAndReturnsTheStart) {
    startModelJob("", quadratic({2, 2}, {1, 1}, 0.0, 0.0));
    const LineResult r = search({0.5, 0.5}, {0, 0}, 0.0);
    EXPECT_TRUE(recorder().calls.empty());
    EXPECT_EQ(r.x, (std::vector<double>{0.5, 0.5}));
    EXPECT_FALSE(r.lower);
    EXPECT_EQ(r.code, 2);  // the caller must evaluate the point again
    EXPECT_DOUBLE_EQ(r.heat, recorder().surface.heat({0.5, 0.5}));
}

TEST_F(Linmin, OneVariableStartsWithDirectionPointZeroOneAndFindsTheMinimum) {
    Surface s;
    s.n = 1;
    s.heat = [](const std::vector<double>& x) { return (x[0] - 0.35) * (x[0] - 0.35); };
    s.gradient = [](const std::vector<double>& x) { return std::vector<double>{2.0 * (x[0] - 0.35)}; };
    startModelJob("", s);
    const LineResult r = search({0.0}, {5.0}, -1.0);
    // The first call of the job sets the direction to 0.01; the start heat is evaluated first.
    ASSERT_GE(recorder().calls.size(), 2u);
    EXPECT_DOUBLE_EQ(recorder().calls[0].x[0], 0.0);
    EXPECT_DOUBLE_EQ(recorder().calls[1].x[0], 0.01);
    EXPECT_LE(recorder().calls.size(), 31u);
    EXPECT_NEAR(r.x[0], 0.35, 0.005);  // the heat is then within 0.00001 x a few steps
    checkResult(r, {0.0});
}

TEST_F(Linmin, SetsTheGradientCosineOncePerJob) {
    startModelJob("", quadratic({2, 2}, {1, 1}, 0.0, 0.0));
    GRAVEC.gradientCosine = 0.5;
    search({0, 0}, {1, 1}, -2.0);
    EXPECT_DOUBLE_EQ(GRAVEC.gradientCosine, 99.99);
    GRAVEC.gradientCosine = 0.5;
    search({0, 0}, {1, 1}, -2.0);
    EXPECT_DOUBLE_EQ(GRAVEC.gradientCosine, 0.5);
}

TEST_F(Linmin, CodeTellsWhetherTheLastEvaluationWasAtTheReturnedPoint) {
    // Rosenbrock along several directions: searches that end on their last point and searches
    // that end elsewhere must both say so.
    const std::vector<std::vector<double>> directions = {{1, 0}, {0, 1}, {1, 1}, {-1, 2}, {2.2, -0.4}, {0.3, 0.3}};
    int codes[3] = {0, 0, 0};
    for (const auto& d : directions) {
        startModelJob("NOTHIE", rosenbrock(2, 1.0));
        const LineResult r = search({-1.2, 1.0}, d, -5.0);
        checkResult(r, {-1.2, 1.0});
        ++codes[r.code];
    }
    EXPECT_GT(codes[1] + codes[2], 0);
}

TEST(Exchng, CopiesThePoint) {
    double b = 0, d = 0, q = 0;
    Vec<double, 3> x, y;
    x(1) = 1;
    x(2) = 2;
    x(3) = 3;
    y(3) = -7;
    EXCHNG(4.0, b, 5.0, d, x, y, 6.0, q, 2);
    EXPECT_EQ(b, 4.0);
    EXPECT_EQ(d, 5.0);
    EXPECT_EQ(q, 6.0);
    EXPECT_EQ(y(1), 1.0);
    EXPECT_EQ(y(2), 2.0);
    EXPECT_EQ(y(3), -7.0);
}

}  // namespace
}  // namespace quorb::test
