// Eigenvector following on model surfaces whose stationary points are known: minima of coupled
// quadratics and Rosenbrock's valley, the saddle of a coupled double well; the early ends, the
// cycle limit, rejected and undone steps, the end at the smallest trust radius, the dump
// schedule, and the restarts from a dump written at the cycle limit or inside the numerical
// Hessian.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "ef_fixture.hpp"
#include "model_surface.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {
namespace {

using Ef = ModelSurface;

struct MinimumCase {
    const char* name;
    const char* keywords;
    Surface surface;
    std::vector<double> start;
    std::vector<double> minimum;
    double cutoff;       // the gradient cutoff the keywords set
    double lowestCurve;  // a lower bound of the Hessian's eigenvalues near the minimum
};

TEST_F(Ef, MinimumSearchesEndAtTheMinimum) {
    // Eigenvalue bounds: Gershgorin for the coupled quadratics (k - 2 x coupling); for
    // Rosenbrock's valley the smaller eigenvalue of [[802, -400], [-400, 200]], 0.3994.
    const std::vector<MinimumCase> cases = {
        {"quadratic, diagonal start Hessian, BFGS", "EF GNORM=0.001 LET",
         quadratic({2, 3, 4, 5}, {0.5, -0.3, 0.2, 1.0}, 0.5, -10.0), {0, 0, 0, 0}, {0.5, -0.3, 0.2, 1.0}, 0.001, 1.0},
        {"quadratic of 8, numerical start Hessian, Powell", "EF HESS=1 IUPD=1 GNORM=0.001 LET",
         quadratic({10, 20, 30, 40, 50, 60, 70, 80}, {1, 2, 3, 4, -1, -2, -3, -4}, 4.0, 5.0),
         {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, -1, -2, -3, -4}, 0.001, 2.0},
        {"Rosenbrock, numerical start Hessian", "EF HESS=1 GNORM=0.01 LET", rosenbrock(2, 1.0), {-1.2, 1.0},
         {1.0, 1.0}, 0.01, 0.3994},
        {"extended Rosenbrock of 6, two-sided Hessian, scaled steps", "EF HESS=3 RSCAL GNORM=0.01 LET",
         rosenbrock(6, 1.0), {-1.2, 1, -1.2, 1, -1.2, 1}, {1, 1, 1, 1, 1, 1}, 0.01, 0.3994},
        {"Rosenbrock, recalculated Hessian, no Newton-Raphson first", "EF HESS=1 RECALC=5 NONR GNORM=0.01 LET",
         rosenbrock(2, 1.0), {-1.2, 1.0}, {1.0, 1.0}, 0.01, 0.3994},
    };
    for (const MinimumCase& c : cases) {
        SCOPED_TRACE(c.name);
        startEfJob(c.keywords, c.surface);
        double heat = 0.0;
        const std::vector<double> x = runEf(c.start, heat);
        EXPECT_EQ(MESAGE.optimiserMessage, 15);
        EXPECT_TRUE(listingHas("     RMS GRADIENT ="));
        const double g = norm(c.surface.gradient(x));
        EXPECT_LT(g, c.cutoff);
        EXPECT_LE(distance(x, c.minimum), g / c.lowestCurve);
        // The last evaluation is the final one, at the returned point, without gradient.
        EXPECT_EQ(LAST.finalCalculation, 1);
        EXPECT_EQ(recorder().calls.back().x, x);
        EXPECT_FALSE(recorder().calls.back().gradientWanted);
        EXPECT_DOUBLE_EQ(heat, c.surface.heat(x));
    }
}

TEST_F(Ef, TransitionStateSearchesEndAtTheSaddle) {
    struct Case {
        const char* name;
        const char* keywords;
        int n;
        std::vector<double> start;
    };
    const double s = 0.4;
    const std::vector<Case> cases = {
        {"two variables, Powell update", "TS GNORM=0.001 LET", 2, {0.3, 0.2}},
        {"four variables, two-sided Hessian", "TS HESS=3 GNORM=0.001 LET", 4, {-0.25, 0.1, 0.2, 0.0}},
        {"lowest mode without mode following", "TS MODE=0 GNORM=0.001 LET", 3, {0.2, -0.1, 0.3}},
        {"recalculated every step", "TS RECALC=1 IUPD=0 GNORM=0.001 LET", 3, {0.35, 0.0, 0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Surface f = doubleWell(c.n, s);
        startEfJob(c.keywords, f);
        double heat = 0.0;
        const std::vector<double> x = runEf(c.start, heat);
        EXPECT_EQ(MESAGE.optimiserMessage, 15);
        const double g = norm(f.gradient(x));
        EXPECT_LT(g, 0.001);
        // The saddle is the origin; the smallest eigenvalue magnitude of its Hessian bounds the
        // distance (the analytic Hessian's eigenvalues, by Jacobi rotations).
        const std::vector<double> values = jacobiEigenvalues(doubleWellHessian(std::vector<double>(c.n, 0.0), s));
        double smallest = 1.0E9;
        for (double v : values) smallest = std::min(smallest, std::abs(v));
        EXPECT_LE(distance(x, std::vector<double>(c.n, 0.0)), 1.01 * g / smallest);
        const std::vector<double> atEnd = jacobiEigenvalues(doubleWellHessian(x, s));
        EXPECT_LT(atEnd[0], 0.0);
        EXPECT_GT(atEnd[1], 0.0);
    }
}

TEST_F(Ef, ATransitionStateSearchThatEndsAtAMinimumGetsCodeSixteen) {
    // Started on the valley floor of a bowl, the gradient has no component along the lowest
    // mode: the followed mode takes no step (its 0 / 0 component counts as 0), the other mode
    // its Newton-Raphson step, and the search ends at the minimum, whose Hessian has no
    // negative eigenvalue.
    const Surface bowl = quadratic({2, 3}, {0.5, -0.3}, 0.0, 0.0);
    startEfJob("TS GNORM=0.001 LET", bowl);
    double heat = 0.0;
    const std::vector<double> x = runEf({0.5, 0.0}, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 16);
    EXPECT_NEAR(x[0], 0.5, 1.0E-12);
    EXPECT_NEAR(x[1], -0.3, 1.0E-9);
}

TEST_F(Ef, AStartAtTheMinimumEndsWithCodeTwoAndNoFurtherEvaluation) {
    const Surface s = quadratic({2, 3, 4}, {0.5, -0.3, 0.2}, 0.5, -10.0);
    startEfJob("EF", s);
    double heat = 0.0;
    runEf({0.5, -0.3, 0.2}, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 2);
    EXPECT_EQ(LAST.finalCalculation, 1);
    EXPECT_EQ(recorder().calls.size(), 1u);
    EXPECT_FALSE(listingHas(" CYCLE:"));
    EXPECT_FALSE(listingHas("START HESSIAN"));
    EXPECT_DOUBLE_EQ(heat, -10.0);
}

TEST_F(Ef, ZeroCyclesPrintsTheStartHessianDumpsAndStopsTheRun) {
    removeRestartFiles();
    // The numerical Hessian of a quadratic is its own matrix: eigenvalues 2 and 3.
    startEfJob("EF HESS=1 CYCLES=0", quadratic({2, 3}, {0.5, -0.3}, 0.0, 0.0));
    EXPECT_EQ(stopStatusOfEf({0.0, 0.0}), STATUS_NORMAL);
    EXPECT_TRUE(listingHas("              HESSIAN EIGENVALUES AND -VECTORS"));
    EXPECT_TRUE(listingHas(X(4) + "      2.0      3.0"));
    EXPECT_TRUE(listingHas("     EXCESS NUMBER OF OPTIMIZATION CYCLES"));
    EXPECT_FALSE(listingHas("NOT ENOUGH TIME"));
    EXPECT_TRUE(listingHas("          CURRENT VALUE OF GRADIENT NORM ="));
    EXPECT_TRUE(std::filesystem::exists(optimiserFolder() / "restart.bin"));
    EXPECT_EQ(OPTEF.stepCount, 0);
}

// (x - 1)^2 with a bump of height 5 at the minimum of the parabola, 5 (1 - ((x - 1) / 0.12)^2)^2
// within 0.12 of it and 0 beyond.
Surface bumpedParabola() {
    Surface f;
    f.n = 1;
    f.heat = [](const std::vector<double>& x) {
        const double u = (x[0] - 1.0) / 0.12;
        const double w = std::max(0.0, 1.0 - u * u);
        return (x[0] - 1.0) * (x[0] - 1.0) + 5.0 * w * w;
    };
    f.gradient = [](const std::vector<double>& x) {
        const double u = (x[0] - 1.0) / 0.12;
        const double w = std::max(0.0, 1.0 - u * u);
        return std::vector<double>{2.0 * (x[0] - 1.0) - 20.0 * w * u / 0.12};
    };
    return f;
}

TEST_F(Ef, AStepThatRaisesTheHeatIsTakenBackWithAHalvedTrustRadius) {
    // From 0.8 (heat 0.04) the Newton-Raphson step of 0.2 lands on the top of the bump (heat 5):
    // rejected, radius 0.1; the step of 0.1 lands on its flank (0.01 + 5 (1 - 0.6944)^2 = 0.4768):
    // rejected, radius 0.05; the step to 0.85, beyond the bump, is lower.
    startEfJob("EF HESS=1 PRNT=1 GNORM=0.01 LET", bumpedParabola());
    double heat = 0.0;
    runEf({0.8}, heat);
    const auto& calls = recorder().calls;
    ASSERT_GE(calls.size(), 5u);
    EXPECT_DOUBLE_EQ(calls[1].x[0], 0.8 + 0.001);  // the numerical Hessian
    EXPECT_NEAR(calls[2].x[0], 1.0, 1.0E-9);
    EXPECT_NEAR(calls[3].x[0], 0.9, 1.0E-9);
    EXPECT_NEAR(calls[4].x[0], 0.85, 1.0E-9);
    EXPECT_TRUE(listingHas(" energy raises     5.0000 rejecting step, reducing dmax to 0.1000"));
    EXPECT_TRUE(listingHas(" energy raises     0.4768 rejecting step, reducing dmax to 0.0500"));
    EXPECT_EQ(listingCount(" CYCLE:   2"), 1);
    EXPECT_EQ(MESAGE.optimiserMessage, 15);
}

TEST_F(Ef, AnEndAtTheSmallestTrustRadiusReportsThePointReturned) {
    // The gradient points uphill (-1 - x on the heat x^2): every step raises the heat, until the
    // halved radius falls below its minimum. The point, heat and gradient handed back are those
    // of the start, not of the rejected step.
    Surface liar;
    liar.n = 1;
    liar.heat = [](const std::vector<double>& x) { return x[0] * x[0]; };
    liar.gradient = [](const std::vector<double>& x) { return std::vector<double>{-1.0 - x[0]}; };
    startEfJob("EF", liar);
    double heat = 0.0;
    const std::vector<double> x = runEf({0.5}, heat);
    EXPECT_TRUE(listingHas("     TRUST RADIUS NOW LESS THAN 0.00100 OPTIMIZATION TERMINATING"));
    EXPECT_TRUE(listingHas("      GEOMETRY MAY NOT BE COMPLETELY OPTIMIZED"));
    EXPECT_EQ(MESAGE.optimiserMessage, 15);
    EXPECT_DOUBLE_EQ(x[0], 0.5);
    EXPECT_DOUBLE_EQ(heat, 0.25);
    EXPECT_DOUBLE_EQ(GRADNT.gradient(1), -1.5);
    EXPECT_DOUBLE_EQ(GEOM.geometry(1, 1), 0.5);
    ASSERT_GE(recorder().calls.size(), 3u);
    EXPECT_GT(recorder().calls[1].x[0], 0.5);  // the rejected step
    EXPECT_FALSE(recorder().calls.back().gradientWanted);
}

// A gradient field that is a saddle of curvatures -1 and 2 at c = (0.3, 0) on both sides of the
// line x1 = 0.1, with its eigenvectors turned by 45 degrees on the far side. The heat is
// constant, so no step is refused by its ratio.
Surface turningSaddle() {
    Surface f;
    f.n = 2;
    f.heat = [](const std::vector<double>&) { return 0.0; };
    f.gradient = [](const std::vector<double>& x) {
        const double u = x[0] - 0.3, v = x[1];
        if (x[0] < 0.1) return std::vector<double>{-u, 2.0 * v};
        // The rotated matrix: 0.5 [[1, -3], [-3, 1]] (eigenvalues -1 along (1,1), 2 along (1,-1)).
        return std::vector<double>{0.5 * (u - 3.0 * v), 0.5 * (-3.0 * u + v)};
    };
    return f;
}

TEST_F(Ef, APoorOverlapWithTheFollowedModeUndoesThePreviousStep) {
    startEfJob("TS RECALC=1 IUPD=0 PRNT=1 GNORM=0.001 LET", turningSaddle());
    double heat = 0.0;
    runEf({0.0, 0.0}, heat);
    EXPECT_TRUE(listingHas("      Now undoing previous step"));
    EXPECT_TRUE(listingHas("OVERLAP LESS THAN OMIN 0.800 REJECTING PREVIOUS STEP"));
    EXPECT_GE(listingCount(" CYCLE:   2"), 2);  // an undo takes the step count back
    // The steps: (0.2, 0), refused after the Hessian there; from the start again, (0.1, 0).
    const auto& calls = recorder().calls;
    ASSERT_GE(calls.size(), 7u);
    EXPECT_NEAR(calls[3].x[0], 0.2, 1.0E-9);
    EXPECT_NEAR(calls[6].x[0], 0.1, 1.0E-9);
    EXPECT_NEAR(calls[6].x[1], 0.0, 1.0E-9);
    EXPECT_GE(MESAGE.optimiserMessage, 15);
}

TEST_F(Ef, ExactlyThreeNVariablesAreProjectedOnlyWhenTheyAreCartesian) {
    // One real atom and three variables: the warning on the first step; the projection, which
    // for a single atom prints its message, only when the variables are its x, y and z.
    struct Case {
        const char* name;
        bool cartesian;
    };
    for (const Case& c : {Case{"Cartesian", true}, Case{"internal coordinates", false}}) {
        SCOPED_TRACE(c.name);
        startEfJob("EF HESS=1", quadratic({2, 3, 4}, {0.5, -0.3, 0.2}, 0.5, 0.0));
        MOLKST.realAtomCount = 1;
        GEOKST.atomCount = 1;
        GEOKST.atomElement(1) = 6;
        GEOKST.bondPartner(1) = c.cartesian ? 99 : 0;
        ATMASS.atomMass(1) = 12.011;
        for (int k = 1; k <= 3; ++k) GEOVAR.variableLocation(1, k) = 1;
        double heat = 0.0;
        runEf({0.0, 0.0, 0.0}, heat);
        EXPECT_EQ(listingCount(" WARNING! EXACTLY 3N VARIABLES. EF ASSUMES THIS IS A CARTESIAN OPTIMIZATION."), 1);
        EXPECT_EQ(listingCount(" IF THE OPTIMIZATION IS IN INTERNAL COORDINATES, EF WILL NOT WORK"), 1);
        // Every cycle but the last, which ends converged before its projection.
        const int projected = listingCount(" CYCLE:") - 1;
        ASSERT_GE(projected, 1);
        EXPECT_EQ(listingCount(" EVERY DIAGONAL ELEMENTS ARE ZERO ?"), c.cartesian ? projected : 0);
    }
}

TEST_F(Ef, ADumpIntervalOfZeroOrLessDumpsEveryCycle) {
    for (double interval : {0.0, -5.0}) {
        SCOPED_TRACE(interval);
        removeRestartFiles();
        startEfJob("EF HESS=1 GNORM=0.001 LET", rosenbrock(2, 1.0));
        TIMDMP.dumpInterval = interval;
        double heat = 0.0;
        runEf({-1.2, 1.0}, heat);
        const int cycles = listingCount(" CYCLE:") + listingCount(" RESTART FILE WRITTEN,   TIME LEFT:");
        EXPECT_EQ(listingCount(" CYCLE:"), 1);
        EXPECT_GT(cycles, 2);
        EXPECT_TRUE(std::filesystem::exists(optimiserFolder() / "restart.bin"));
        EXPECT_EQ(MESAGE.optimiserMessage, 15);
    }
}

TEST_F(Ef, CycleLinesGoToTheLogUnlessNolog) {
    for (const char* keywords : {"EF HESS=1", "EF HESS=1 NOLOG"}) {
        SCOPED_TRACE(keywords);
        startEfJob(keywords, quadratic({2, 3}, {0.5, -0.3}, 0.5, 0.0));
        double heat = 0.0;
        runEf({0.0, 0.0}, heat);
        const auto& log = unit(LOG_UNIT).memoryLines();
        EXPECT_EQ(log.empty(), std::string(keywords).find("NOLOG") != std::string::npos);
        for (const std::string& line : log) EXPECT_EQ(line.rfind(" CYCLE:", 0), 0u) << line;
    }
}

struct Interrupted {
    std::vector<double> x;
    int status = -1;
};

Interrupted runUntilStopped(const std::vector<double>& start) {
    Interrupted r;
    const int n = static_cast<int>(start.size());
    Vec<double, MAX_VARIABLES> x;
    for (int i = 1; i <= n; ++i) x(i) = start[i - 1];
    double heat = 0.0;
    try {
        EF(x, n, heat);
    } catch (const RunStop& stop) {
        r.status = stop.status;
    }
    r.x.assign(x.data, x.data + n);
    return r;
}

TEST_F(Ef, NoTimeLeftEndsTheRunAfterADumpEvenWhenTheClockStandsStill) {
    // A limit of 0 with evaluations too short for the CPU clock to move: the numerical Hessian
    // stops at its first variable, a search without one at its first cycle.
    struct Case {
        const char* keywords;
        const char* line;
    };
    for (const Case& c : {Case{"TS", " STOPPING IN HESSIAN AT COORDINATE:   1"},
                          Case{"EF", "     NOT ENOUGH TIME FOR ANOTHER CYCLE"}}) {
        SCOPED_TRACE(c.keywords);
        removeRestartFiles();
        startEfJob(c.keywords, doubleWell(2, 0.4));
        TIMDMP.timeLeft = 0.0;
        EXPECT_EQ(stopStatusOfEf({0.3, 0.2}), STATUS_NORMAL);
        EXPECT_TRUE(listingHas(c.line));
        EXPECT_FALSE(listingHas("EXCESS NUMBER OF OPTIMIZATION CYCLES"));
        EXPECT_TRUE(listingHas("          CURRENT VALUE OF GRADIENT NORM ="));
        EXPECT_TRUE(std::filesystem::exists(optimiserFolder() / "restart.bin"));
    }
}

TEST_F(Ef, ATransitionStateStoppedByItsCycleLimitResumesToTheSameSaddle) {
    const Surface f = doubleWell(3, 0.4);
    const std::vector<double> start = {0.3, 0.2, -0.1};
    startEfJob("TS GNORM=0.001 LET", f);
    double referenceHeat = 0.0;
    const std::vector<double> reference = runEf(start, referenceHeat);
    ASSERT_EQ(MESAGE.optimiserMessage, 15);

    removeRestartFiles();
    startEfJob("TS GNORM=0.001 LET CYCLES=2", f);
    const Interrupted part = runUntilStopped(start);
    EXPECT_EQ(part.status, STATUS_NORMAL);
    EXPECT_TRUE(listingHas("     EXCESS NUMBER OF OPTIMIZATION CYCLES"));

    // The restart takes its variables from the dump, whatever it is given.
    startEfJob("TS GNORM=0.001 LET RESTART", f);
    double heat = 0.0;
    const std::vector<double> resumed = runEf({9, 9, 9}, heat);
    ASSERT_FALSE(recorder().calls.empty());
    EXPECT_EQ(recorder().calls.front().x, part.x);
    EXPECT_TRUE(listingHas("          RESTARTING OPTIMIZATION AT STEP   2"));
    EXPECT_TRUE(listingHas("          TOTAL TIME USED SO FAR:"));
    EXPECT_FALSE(listingHas("HESSIAN CALCULATED NUMERICALLY"));  // the dump's Hessian is used
    EXPECT_EQ(MESAGE.optimiserMessage, 15);
    for (size_t i = 0; i < resumed.size(); ++i) EXPECT_NEAR(resumed[i], reference[i], 1.0E-4);
    EXPECT_NEAR(heat, referenceHeat, 0.001);
}

TEST_F(Ef, ATransitionStateStoppedInsideItsHessianResumesAtThatVariable) {
    const Surface f = doubleWell(3, 0.4);
    const std::vector<double> start = {0.3, 0.2, -0.1};
    startEfJob("TS GNORM=0.001 LET", f);
    double referenceHeat = 0.0;
    const std::vector<double> reference = runEf(start, referenceHeat);

    // The time runs out during the evaluation at variable 2 of the numerical Hessian.
    removeRestartFiles();
    startEfJob("TS GNORM=0.001 LET", f);
    recorder().afterCall = [](int calls) {
        if (calls == 3) TIMDMP.timeLeft = -1.0;
    };
    const Interrupted part = runUntilStopped(start);
    EXPECT_EQ(part.status, STATUS_NORMAL);
    EXPECT_TRUE(listingHas(" NOT ENOUGH TIME TO COMPLETE HESSIAN"));
    EXPECT_TRUE(listingHas(" STOPPING IN HESSIAN AT COORDINATE:   2"));
    EXPECT_EQ(part.x, start);  // the displaced variable was put back

    startEfJob("TS GNORM=0.001 LET RESTART", f);
    double heat = 0.0;
    const std::vector<double> resumed = runEf({9, 9, 9}, heat);
    EXPECT_TRUE(listingHas("          RESTARTING HESSIAN AT POINT   2"));
    EXPECT_FALSE(listingHas("RESTARTING OPTIMIZATION"));
    // No evaluation of the restored point: the first is variable 2 displaced.
    ASSERT_FALSE(recorder().calls.empty());
    std::vector<double> displaced = start;
    displaced[1] += 0.001;
    EXPECT_EQ(recorder().calls.front().x, displaced);
    EXPECT_EQ(MESAGE.optimiserMessage, 15);
    for (size_t i = 0; i < resumed.size(); ++i) EXPECT_NEAR(resumed[i], reference[i], 1.0E-4);
    EXPECT_NEAR(heat, referenceHeat, 0.001);
}

TEST_F(Ef, SingleScfAfterARestartEvaluatesTheRestoredPointOnce) {
    removeRestartFiles();
    const Surface f = quadratic({2, 3}, {0.5, -0.3}, 0.5, 0.0);
    startEfJob("EF HESS=1 CYCLES=1", f);
    const Interrupted part = runUntilStopped({0.0, 0.0});
    ASSERT_EQ(part.status, STATUS_NORMAL);
    startEfJob("EF 1SCF RESTART", f);
    double heat = 0.0;
    const std::vector<double> x = runEf({9, 9}, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 1);
    EXPECT_EQ(LAST.finalCalculation, 0);
    ASSERT_EQ(recorder().calls.size(), 1u);
    EXPECT_EQ(recorder().calls[0].x, part.x);
    EXPECT_EQ(x, part.x);
}

TEST_F(Ef, RestartsWithoutAFittingDumpStopTheRun) {
    struct Case {
        const char* name;
        int dumpVariables;  // 0: no dump at all
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no restart file", 0, "          NO RESTART FILE EXISTS!"},
        {"a dump of another number of variables", 3, "          RESTART FILE DOES NOT FIT THIS CALCULATION!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeRestartFiles();
        if (c.dumpVariables > 0) {
            startEfJob("EF HESS=1 CYCLES=0", quadratic(std::vector<double>(c.dumpVariables, 2.0),
                                                       std::vector<double>(c.dumpVariables, 0.5), 0.0, 0.0));
            ASSERT_EQ(stopStatusOfEf(std::vector<double>(c.dumpVariables, 0.0)), STATUS_NORMAL);
        }
        startEfJob("TS RESTART", quadratic({2, 3}, {0.5, -0.3}, 0.5, 0.0));
        EXPECT_EQ(stopStatusOfEf({0.0, 0.0}), STATUS_ERROR);
        EXPECT_TRUE(listingHas(c.message));
        EXPECT_TRUE(recorder().calls.empty());
    }
}

}  // namespace
}  // namespace quorb::test
