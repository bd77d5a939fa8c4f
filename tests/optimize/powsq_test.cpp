// The gradient-norm minimiser on model surfaces whose stationary points are known (a convex
// quadratic, a quadratic saddle, Rosenbrock's valley): where it ends and the gradient it reports,
// one variable, the criterion from the keywords, its cycle lines, the time-out in the matrix
// phase and in the cycles with the restarts from them, and "RESTART" with "1SCF".
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/optimiser_records.hpp"
#include "common/stop.hpp"
#include "gradient_norm_fixture.hpp"
#include "model_surface.hpp"
#include "optimize/optimize.hpp"
#include "support/time_limit.hpp"

namespace quorb::test {
namespace {

using Powsq = ModelSurface;

struct StationaryCase {
    const char* name;
    const char* keywords;
    double criterion;
    Surface surface;
    std::vector<double> start;
    std::vector<double> stationary;
    double lowestCurve;  // a lower bound of |eigenvalue| of the Hessian at the stationary point
};

// Bounds of the smallest |eigenvalue|: Gershgorin for the coupled quadratics (|k| - 2 x
// coupling); Rosenbrock times 10: ten times the smaller eigenvalue of [[802, -400], [-400, 200]],
// 3.994. The valley is scaled so that the gradient criterion means something along its floor; it
// is entered from (1.2, 1), beside the floor.
std::vector<StationaryCase> stationaryCases() {
    return {
        {"convex quadratic", "GNORM=0.01 LET", 0.01, quadratic({2, 3, 4, 5}, {0.5, -0.3, 0.2, 1.0}, 0.5, -10.0),
         {0, 0, 0, 0}, {0.5, -0.3, 0.2, 1.0}, 1.0},
        {"quadratic saddle", "GNORM=0.01 LET", 0.01, quadratic({3, -4, 5}, {0.2, 0.4, -0.1}, 0.5, 2.0), {0, 0, 0},
         {0.2, 0.4, -0.1}, 2.0},
        {"Rosenbrock", "GNORM=0.1", 0.1, rosenbrock(2, 10.0), {1.2, 1.0}, {1.0, 1.0}, 3.994},
        {"Rosenbrock, default criterion", "", 0.4, rosenbrock(2, 10.0), {1.2, 1.0}, {1.0, 1.0}, 3.994},
    };
}

TEST_F(Powsq, EndsAtTheStationaryPointAndReportsTheGradientThere) {
    const TimeLimit limit(30);
    for (const StationaryCase& c : stationaryCases()) {
        SCOPED_TRACE(c.name);
        startNormJob(c.keywords, c.surface);
        double heat = 0.0;
        const std::vector<double> x = runPowsq(c.start, heat);
        EXPECT_EQ(MESAGE.optimiserMessage, 11);
        const std::vector<double> g = c.surface.gradient(x);
        EXPECT_LT(largestComponent(g), c.criterion);
        // x - x* = A^-1 g near the stationary point, so |x - x*| <= |g| / min |eigenvalue|.
        EXPECT_LE(distance(x, c.stationary), norm(g) / c.lowestCurve);
        // The final evaluation is the last one, at the returned point, with the gradient; what is
        // reported is the gradient of that point.
        EXPECT_EQ(LAST.finalCalculation, 1);
        EXPECT_EQ(recorder().calls.back().x, x);
        EXPECT_TRUE(recorder().calls.back().gradientWanted);
        EXPECT_EQ(heat, c.surface.heat(x));
        for (int i = 1; i <= c.surface.n; ++i) EXPECT_EQ(GRADNT.gradient(i), g[i - 1]);
        EXPECT_DOUBLE_EQ(GRADNT.gradientNorm, norm(g));
    }
}

TEST_F(Powsq, OneVariableEndsAfterOneLineSearch) {
    // (x - 0.3)^3 + (x - 0.3): no Newton step from the difference matrix lands on the zero, so
    // the search itself must run; the run ends after it, whatever the gradient.
    Surface s;
    s.n = 1;
    s.heat = [](const std::vector<double>& x) { return std::pow(x[0] - 0.3, 4) / 4.0 + std::pow(x[0] - 0.3, 2) / 2.0; };
    s.gradient = [](const std::vector<double>& x) {
        return std::vector<double>{std::pow(x[0] - 0.3, 3) + (x[0] - 0.3)};
    };
    startNormJob("", s);
    double heat = 0.0;
    const std::vector<double> x = runPowsq({1.5}, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 11);
    EXPECT_FALSE(listingHas(" CYCLE:"));
    // The start, one column of the matrix, the points of one search (at most ten), the final one.
    const std::vector<Evaluation>& calls = recorder().calls;
    ASSERT_GE(calls.size(), 4u);
    EXPECT_LE(calls.size(), 13u);
    EXPECT_EQ(calls[0].x[0], 1.5);
    EXPECT_EQ(calls[1].x[0], 1.5 + 0.00529167);
    EXPECT_EQ(calls.back().x, x);
    EXPECT_LT(std::abs(s.gradient(x)[0]), std::abs(s.gradient({1.5})[0]));
}

TEST_F(Powsq, NoVariablesEndAfterTheFinalEvaluation) {
    // A job with nothing flagged: no matrix, one empty search, the final evaluation.
    Surface s;
    s.n = 0;
    s.heat = [](const std::vector<double>&) { return -3.5; };
    s.gradient = [](const std::vector<double>&) { return std::vector<double>{}; };
    startNormJob("", s);
    double heat = 0.0;
    runPowsq({}, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 11);
    EXPECT_EQ(heat, -3.5);
    EXPECT_EQ(LAST.finalCalculation, 1);
    EXPECT_EQ(GRADNT.gradientNorm, 0.0);
}

TEST_F(Powsq, TheCriterionComesFromPrecAndGnormRaisedToOneHundredthUnlessLet) {
    const Surface s = quadratic({2, 3, 4}, {0.5, -0.3, 0.2}, 0.5, 0.0);
    struct Case {
        const char* keywords;
        bool raised;
        double criterion;
    };
    for (const Case& c : std::vector<Case>{{"GNORM=0.001", true, 0.01},
                                           {"GNORM=0.001 LET", false, 0.001},
                                           {"PREC", false, 0.01},
                                           {"", false, 0.4}}) {
        SCOPED_TRACE(c.keywords);
        startNormJob(c.keywords, s);
        double heat = 0.0;
        const std::vector<double> x = runPowsq({0, 0, 0}, heat);
        EXPECT_EQ(listingHas("  GNORM HAS BEEN SET TOO LOW, RESET TO 0.01"), c.raised);
        EXPECT_LT(largestComponent(s.gradient(x)), c.criterion);
    }
}

TEST_F(Powsq, CycleLinesGoToTheListingAndTheLogUnlessNolog) {
    const TimeLimit limit(30);
    const Surface s = rosenbrock(2, 10.0);
    for (const bool nolog : {false, true}) {
        SCOPED_TRACE(nolog);
        startNormJob(nolog ? "NOLOG GNORM=0.1" : "GNORM=0.1", s);
        double heat = 0.0;
        runPowsq({1.2, 1.0}, heat);
        checkCycleLines(nolog);
    }
}

// ---- Time-outs and restarts ----

// A convex quadratic with quartic walls: several cycles to its one stationary point c, where
// the Hessian is the quadratic's (smallest |eigenvalue| at least 10 - 2 x 4 by Gershgorin).
const Surface& restartSurface() {
    static const Surface s = quartic({10, 20, 30, 40, 50, 60}, {1, 2, 3, -1, -2, -3}, 4.0, 5.0);
    return s;
}
const std::vector<double> RESTART_START = {0, 0, 0, 0, 0, 0};
const std::vector<double> RESTART_STATIONARY = {1, 2, 3, -1, -2, -3};
constexpr double RESTART_CURVE = 2.0;

std::vector<double> uninterrupted(double& heat) {
    startNormJob("GNORM=0.001 LET", restartSurface());
    const std::vector<double> x = runPowsq(RESTART_START, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 11);
    return x;
}

// The restarted run, from any start: it takes its variables from the dump.
std::vector<double> resumed(double& heat) {
    startNormJob("RESTART GNORM=0.001 LET", restartSurface());
    const std::vector<double> x = runPowsq({9, 9, 9, 9, 9, 9}, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 11);
    EXPECT_TRUE(listingHas("           RESTORING DATA FROM DISK"));
    EXPECT_TRUE(listingHas("          FUNCTION ="));
    // It ends at the stationary point, within |g| / lowest |eigenvalue|, as the uninterrupted
    // run does; so the heats of the two differ by far less than 0.001.
    const std::vector<double> g = restartSurface().gradient(x);
    EXPECT_LT(largestComponent(g), 0.001);
    EXPECT_LE(distance(x, RESTART_STATIONARY), norm(g) / RESTART_CURVE);
    return x;
}

TEST_F(Powsq, ATimeOutWhileTheMatrixIsBuiltStopsTheRunAndTheRestartGoesOnAtTheNextColumn) {
    const TimeLimit limit(30);
    double referenceHeat = 0.0;
    const std::vector<double> reference = uninterrupted(referenceHeat);

    // No time at all: the first column is charged, the dump written, the run stopped in order.
    removeRestartFiles();
    startNormJob("GNORM=0.001 LET", restartSurface());
    TIMDMP.timeLeft = 0.0;
    double heat = 0.0;
    EXPECT_EQ(stopStatus([&] { runPowsq(RESTART_START, heat); }), STATUS_NORMAL);
    EXPECT_EQ(recorder().calls.size(), 2u);  // the start and the first column
    EXPECT_LE(TIMDMP.timeLeft, 0.0);
    EXPECT_TRUE(listingHas("          - - - - - - - TIME UP - - - - - - -"));
    EXPECT_TRUE(listingHas("           - THE CALCULATION IS BEING DUMPED TO DISK"));
    EXPECT_TRUE(listingHas("             RESTART IT USING THE KEY-WORD \"RESTART\""));
    EXPECT_TRUE(listingHas("          CURRENT VALUE OF GRADIENT NORM ="));
    EXPECT_TRUE(listingHas("          CURRENT VALUE OF GEOMETRY"));

    const std::vector<double> x = resumed(heat);
    EXPECT_TRUE(listingHas("           RESTARTING AT POINT  2"));
    EXPECT_TRUE(listingHas(" XPARAM  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000"));
    // The first evaluation of the restart is the second column, from the dumped start point.
    ASSERT_FALSE(recorder().calls.empty());
    EXPECT_EQ(recorder().calls[0].x, (std::vector<double>{0, 0.00529167, 0, 0, 0, 0}));
    EXPECT_NEAR(heat, referenceHeat, 0.001);
    EXPECT_NEAR(restartSurface().heat(x), restartSurface().heat(reference), 0.001);
}

TEST_F(Powsq, AnOperatorStopInTheCyclesDumpsAndTheRestartGoesOnInTheCycles) {
    const TimeLimit limit(30);
    double referenceHeat = 0.0;
    const std::vector<double> reference = uninterrupted(referenceHeat);
    const size_t uninterruptedCalls = recorder().calls.size();

    removeRestartFiles();
    startNormJob("GNORM=0.001 LET", restartSurface());
    operatorStopAfter(20);  // the start and six columns come first
    double heat = 0.0;
    const std::vector<double> interrupted = runPowsq(RESTART_START, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, -1);
    EXPECT_EQ(LAST.finalCalculation, 0);
    EXPECT_LT(recorder().calls.size(), uninterruptedCalls);
    EXPECT_TRUE(listingHas("          - - - - - - - TIME UP - - - - - - -"));

    // "1SCF" with the restart: the dump is restored and the run ends at once with code 13, the
    // one evaluation being the final one at the dumped point, and the dumped gradient reported.
    startNormJob("RESTART 1SCF", restartSurface());
    const std::vector<double> single = runPowsq({9, 9, 9, 9, 9, 9}, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 13);
    EXPECT_EQ(single, interrupted);
    ASSERT_EQ(recorder().calls.size(), 1u);
    EXPECT_EQ(recorder().calls[0].x, interrupted);
    EXPECT_EQ(LAST.finalCalculation, 1);
    const std::vector<double> g = restartSurface().gradient(interrupted);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(GRADNT.gradient(i), g[i - 1]);

    const std::vector<double> x = resumed(heat);
    EXPECT_TRUE(listingHas("          RESTARTING IN OPTIMISATION ROUTINES"));
    ASSERT_FALSE(recorder().calls.empty());
    EXPECT_NE(recorder().calls[0].x, interrupted);  // no column again: a search first
    EXPECT_NEAR(heat, referenceHeat, 0.001);
    EXPECT_NEAR(restartSurface().heat(x), restartSurface().heat(reference), 0.001);
}

TEST_F(Powsq, APeriodicDumpIsSilentAndNamedInTheNextCycleLine) {
    const TimeLimit limit(30);
    removeRestartFiles();
    startNormJob("GNORM=0.001 LET", restartSurface());
    TIMDMP.dumpInterval = -1.0;  // every column and every cycle dumps
    double heat = 0.0;
    runPowsq(RESTART_START, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 11);
    EXPECT_GT(listingCount("  RESTART FILE WRITTEN,  TIME LEFT:"), 3);
    EXPECT_FALSE(listingHas(" CYCLE:"));
    EXPECT_FALSE(listingHas("TIME UP"));
    EXPECT_TRUE(std::filesystem::exists(restartPath()));
}

}  // namespace
}  // namespace quorb::test
