// The line search of the gradient-norm minimiser on one- and two-variable surfaces whose
// projections along the line are known in closed form: the first step of a job and its limit,
// the stop on a small projection, the extrapolation limit with and without a difference to
// divide by, the ten-point limit, the two points kept, the return to the start, the debug lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/optimiser_records.hpp"
#include "gradient_norm_fixture.hpp"
#include "model_surface.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {
namespace {

using Search = ModelSurface;

struct SearchResult {
    std::vector<double> x;
    double alpha = 0.0, gmin = 0.0, heat = 0.0;
    bool flag = false;
};

// One search from start along s; the gradient at the start is handed over in SIGMA2.
SearchResult search(const std::vector<double>& start, const std::vector<double>& s, double alpha,
                    double gmin = 1.0E9) {
    const int n = static_cast<int>(start.size());
    Vec<double, MAX_VARIABLES> x, sig;
    const std::vector<double> g0 = recorder().surface.gradient(start);
    for (int i = 1; i <= n; ++i) {
        x(i) = start[i - 1];
        sig(i) = s[i - 1];
        SIGMA2.searchMinimumGradient(i) = g0[i - 1];
    }
    SearchResult r;
    r.alpha = alpha;
    r.gmin = gmin;
    SEARCH(x, r.alpha, sig, n, r.gmin, r.flag, r.heat);
    r.x.assign(x.data, x.data + n);
    return r;
}

// A job in which the first search has been made, so that the next one keeps the step it is
// given (the first search of a job starts at 0.1).
void startWithASearchDone(const std::string& keywords, const Surface& surface) {
    startNormJob(keywords, surface);
    search(std::vector<double>(surface.n, 0.0), std::vector<double>(surface.n, 1.0), 0.1);
    recorder().calls.clear();
    listing().openMemory();
}

// g(x) = a - b x along one variable: the projection on the start gradient a is a (a - b x).
Surface line(double a, double b) {
    Surface s;
    s.n = 1;
    s.heat = [a, b](const std::vector<double>& x) { return a * x[0] - 0.5 * b * x[0] * x[0]; };
    s.gradient = [a, b](const std::vector<double>& x) { return std::vector<double>{a - b * x[0]}; };
    return s;
}

TEST_F(Search, TheFirstSearchOfAJobStartsAtATenthThenTheStepIsLimitedToAFifth) {
    startNormJob("", line(1.0, 1.0));
    SearchResult r = search({0.0}, {1.0}, 7.0);
    EXPECT_TRUE(r.flag);
    ASSERT_FALSE(recorder().calls.empty());
    EXPECT_EQ(recorder().calls[0].x[0], 0.1);
    for (const double alpha : {0.5, -0.5, 0.15}) {
        SCOPED_TRACE(alpha);
        recorder().calls.clear();
        search({0.0}, {1.0}, alpha);
        ASSERT_FALSE(recorder().calls.empty());
        EXPECT_EQ(recorder().calls[0].x[0], std::abs(alpha) > 0.2 ? std::copysign(0.2, alpha) : alpha);
    }
}

TEST_F(Search, ASmallProjectionAtTheFirstPointEndsTheSearchThere) {
    // Start gradient 0.1: the projection of any gradient up to 0.2 is below 0.02.
    startNormJob("", line(0.1, 0.5));
    const SearchResult r = search({0.0}, {1.0}, 0.1);
    EXPECT_EQ(recorder().calls.size(), 1u);
    // The first point is lower in norm, so it is returned: 0.1 - 0.5 x 0.1 = 0.05.
    EXPECT_EQ(r.x, std::vector<double>{0.1});
    EXPECT_DOUBLE_EQ(r.gmin, 0.05);
    EXPECT_DOUBLE_EQ(SIGMA1.searchMinimumStep, 0.1);
}

TEST_F(Search, ProjectionsOfOneSignExtrapolateAtMostThreeTimesTheirDistanceAndTenPointsEnd) {
    // g = 1 / (1 + 0.001 x): the projection falls slowly and never changes sign, so every secant
    // step is cut to three times the distance of the two points kept (the new point replaces the
    // one of larger projection), and the tenth point ends the search.
    Surface s;
    s.n = 1;
    s.heat = [](const std::vector<double>& x) { return 1000.0 * std::log(1.0 + 0.001 * x[0]); };
    s.gradient = [](const std::vector<double>& x) { return std::vector<double>{1.0 / (1.0 + 0.001 * x[0])}; };
    startNormJob("", s);
    const SearchResult r = search({0.0}, {1.0}, 0.1);
    const std::vector<Evaluation>& calls = recorder().calls;
    ASSERT_EQ(calls.size(), 10u);
    // By hand: kept (0, 0.1) -> 0 + 3 x 0.1; kept (0.3, 0.1) -> 0.3 - 3 x (0.1 - 0.3); kept
    // (0.3, 0.9) -> 0.3 + 3 x 0.6; and so on.
    const std::vector<double> expected = {0.1, 0.3, 0.9, 2.1, 5.7, 12.9, 34.5, 77.7, 207.3, 466.5};
    for (size_t k = 0; k < calls.size(); ++k) EXPECT_NEAR(calls[k].x[0], expected[k], 1.0E-12 * expected[k]) << k;
    EXPECT_EQ(r.x, calls.back().x);  // each point had the smallest norm so far
    EXPECT_EQ(r.alpha, calls.back().x[0]);
}

TEST_F(Search, EqualProjectionsExtrapolateByThreeWithoutDividing) {
    // g = (1, x2) from the origin along (0, 1): the projection on (1, 0) is 1 everywhere.
    Surface s;
    s.n = 2;
    s.heat = [](const std::vector<double>& x) { return x[0] + 0.5 * x[1] * x[1]; };
    s.gradient = [](const std::vector<double>& x) { return std::vector<double>{1.0, x[1]}; };
    startNormJob("", s);
    const SearchResult r = search({0.0, 0.0}, {0.0, 1.0}, 0.1);
    ASSERT_EQ(recorder().calls.size(), 2u);
    EXPECT_DOUBLE_EQ(recorder().calls[1].x[1], 0.3);  // 0 + 3 x (0.1 - 0)
    EXPECT_TRUE(std::isfinite(r.alpha));
    // The first point has the smaller norm of the two, sqrt(1.01), and beats the record 1E9.
    EXPECT_EQ(r.x, (std::vector<double>{0.0, 0.1}));
}

TEST_F(Search, ANewBestPointWithinAHundredthOfTheLastOneReplacesItInPlace) {
    struct Case {
        const char* name;
        Surface surface;
        double alpha;
        double minimumStep, nextStep, nextGradient;
    };
    // g = 1 - b x, zero at 1 / b; the secant from (0, 1) and the first point lands on the zero.
    // From 0.005 to 0.01 the best point moves by 0.005: the start stays the other point kept.
    // From 0.1 to 0.2 it moves by 0.1: the first point becomes the other one, with g = 0.5.
    const std::vector<Case> cases = {
        {"within 0.01", line(1.0, 100.0), 0.005, 0.01, 0.0, 1.0},
        {"farther", line(1.0, 5.0), 0.1, 0.2, 0.1, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWithASearchDone("", c.surface);
        SIGMA1.searchNextStep = 7.0;  // left over from an earlier search
        const SearchResult r = search({0.0}, {1.0}, c.alpha);
        EXPECT_EQ(recorder().calls.size(), 2u);
        EXPECT_NEAR(SIGMA1.searchMinimumStep, c.minimumStep, 1.0E-15);
        EXPECT_NEAR(SIGMA1.searchNextStep, c.nextStep, 1.0E-15);
        EXPECT_NEAR(SIGMA2.searchNextGradient(1), c.nextGradient, 1.0E-12);
        EXPECT_NEAR(SIGMA2.searchMinimumGradient(1), 0.0, 1.0E-12);
        EXPECT_NEAR(r.x[0], c.minimumStep, 1.0E-15);
    }
}

TEST_F(Search, NothingBelowTheCallersRecordReturnsTheStart) {
    startNormJob("", line(1.0, 5.0));
    const SearchResult r = search({0.0}, {1.0}, 0.1, 0.0);
    EXPECT_EQ(r.x, std::vector<double>{0.0});
    EXPECT_EQ(r.gmin, 0.0);
    // The best point of the search is still kept for the caller's update, with its step.
    EXPECT_NEAR(SIGMA1.searchMinimumStep, 0.2, 1.0E-15);
    // The heat is the last point's.
    EXPECT_EQ(r.heat, recorder().calls.back().heat);
}

TEST_F(Search, DebugLinesShowTheDirectionEveryPointAndTheExit) {
    startNormJob("LINMIN DEBUG", line(1.0, 5.0));
    search({0.0}, {1.0}, 0.1);
    const std::vector<std::string> expected = {
        " SEARCH DIRECTION VECTOR",
        "    1.000000",
        " INITIAL GRADIENT VECTOR",
        "    1.000000",
        " GRADIENT AT START OF SEARCH:        1.000000",
        // I3, F12.6, F12.3, F16.6: at 0.1, g = 0.5 and the projection 0.5.
        " LOOKS  1 ALPHA =    0.100000 GRADIENT       0.500 G  =        0.500000",
    };
    const std::vector<std::string>& lines = listing().memoryLines();
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    EXPECT_TRUE(listingHas(" AT EXIT FROM SEARCH"));
    EXPECT_TRUE(listingHas(" GNEXT1"));
    EXPECT_TRUE(listingHas(" GMIN1 "));
    EXPECT_TRUE(listingHas(" AMIN, ANEXT,GMIN    0.200000    0.100000    0.000000"));
}

}  // namespace
}  // namespace quorb::test
