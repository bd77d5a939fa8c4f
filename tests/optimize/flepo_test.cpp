// The default optimiser on model surfaces whose minima are known: quadratics with coupled
// variables, Rosenbrock's valley and its extended form, plus the edge paths (start at the
// minimum, one variable, no lower point after a reset, zero update denominators, dumps, the
// operator stop and the restart from its dump).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/fmatrx.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "model_surface.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {
namespace {

using Flepo = ModelSurface;

struct ConvergenceCase {
    const char* name;
    const char* keywords;
    Surface surface;
    std::vector<double> start;
    std::vector<double> minimum;
    double criterion;    // the gradient limit the keywords set
    double lowestCurve;  // a lower bound of the Hessian's eigenvalues at the minimum
};

std::vector<double> runFlepo(const std::vector<double>& start, double& heat) {
    const int n = static_cast<int>(start.size());
    Vec<double, MAX_VARIABLES> x;
    for (int i = 1; i <= n; ++i) x(i) = start[i - 1];
    FLEPO(x, n, heat);
    return std::vector<double>(x.data, x.data + n);
}

double distance(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

TEST_F(Flepo, ConvergesToTheMinimumOfModelSurfaces) {
    // Eigenvalue bounds: Gershgorin for the coupled quadratics (k - 2 x coupling); for
    // Rosenbrock's valley the smaller eigenvalue of [[802, -400], [-400, 200]], 0.3994, times
    // the scale.
    const std::vector<ConvergenceCase> cases = {
        {"quadratic, BFGS", "GNORM=0.001 LET", quadratic({2, 3, 4, 5}, {0.5, -0.3, 0.2, 1.0}, 0.5, -10.0),
         {0, 0, 0, 0}, {0.5, -0.3, 0.2, 1.0}, 0.001, 1.0},
        {"quadratic, DFP", "DFP GNORM=0.001 LET", quadratic({2, 3, 4, 5}, {0.5, -0.3, 0.2, 1.0}, 0.5, -10.0),
         {0, 0, 0, 0}, {0.5, -0.3, 0.2, 1.0}, 0.001, 1.0},
        {"quadratic of 8, GDIIS", "GNORM=0.001 LET",
         quadratic({10, 20, 30, 40, 50, 60, 70, 80}, {1, 2, 3, 4, -1, -2, -3, -4}, 4.0, 5.0),
         {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, -1, -2, -3, -4}, 0.001, 2.0},
        {"quadratic of 8, NODIIS", "NODIIS GNORM=0.001 LET",
         quadratic({10, 20, 30, 40, 50, 60, 70, 80}, {1, 2, 3, 4, -1, -2, -3, -4}, 4.0, 5.0),
         {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, -1, -2, -3, -4}, 0.001, 2.0},
        {"Rosenbrock", "GNORM=0.01 LET", rosenbrock(2, 1.0), {-1.2, 1.0}, {1.0, 1.0}, 0.01, 0.3994},
        {"extended Rosenbrock of 6", "GNORM=0.01 LET", rosenbrock(6, 1.0), {-1.2, 1, -1.2, 1, -1.2, 1},
         {1, 1, 1, 1, 1, 1}, 0.01, 0.3994},
        {"Rosenbrock, DFP", "DFP GNORM=0.01 LET", rosenbrock(2, 1.0), {-1.2, 1.0}, {1.0, 1.0}, 0.01, 0.3994},
    };
    for (const ConvergenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        startModelJob(c.keywords, c.surface);
        double heat = 0.0;
        const std::vector<double> x = runFlepo(c.start, heat);
        EXPECT_EQ(MESAGE.optimiserMessage, 6);
        EXPECT_TRUE(listingHas(" PETERS TEST SATISFIED "));
        // The components of the gradient at the returned point are within the criterion, so
        // the point lies within |g| / lowest curvature of the minimum.
        const std::vector<double> g = c.surface.gradient(x);
        EXPECT_LE(largestComponent(g), c.criterion);
        EXPECT_LE(distance(x, c.minimum), std::sqrt(double(x.size())) * c.criterion / c.lowestCurve);
        // The last evaluation is the final one, at the returned point, without gradient.
        EXPECT_EQ(LAST.finalCalculation, 1);
        EXPECT_EQ(recorder().calls.back().x, x);
        EXPECT_FALSE(recorder().calls.back().gradientWanted);
        EXPECT_LE(heat, c.surface.heat(c.start));
    }
}

TEST_F(Flepo, StartAtTheMinimumEndsWithCodeTwoWithoutACycle) {
    const Surface s = quadratic({2, 3, 4}, {0.5, -0.3, 0.2}, 0.5, -10.0);
    startModelJob("", s);
    double heat = 0.0;
    const std::vector<double> x = runFlepo({0.5, -0.3, 0.2}, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 2);
    ASSERT_EQ(recorder().calls.size(), 2u);
    EXPECT_EQ(recorder().calls[0].x, x);
    EXPECT_EQ(recorder().calls[1].x, x);
    EXPECT_FALSE(recorder().calls[1].gradientWanted);  // "RESTART" absent
    EXPECT_EQ(LAST.finalCalculation, 0);
    EXPECT_FALSE(listingHas(" CYCLE:"));
    EXPECT_DOUBLE_EQ(heat, -10.0);
}

TEST_F(Flepo, OneVariableIsALineSearchOnly) {
    Surface s;
    s.n = 1;
    s.heat = [](const std::vector<double>& x) { return 2.0 * (x[0] - 0.3) * (x[0] - 0.3) + 1.0; };
    s.gradient = [](const std::vector<double>& x) { return std::vector<double>{4.0 * (x[0] - 0.3)}; };
    startModelJob("", s);
    double heat = 0.0;
    const std::vector<double> x = runFlepo({0.0}, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 14);
    EXPECT_TRUE(listingHas(" ONLY ONE VARIABLE, THEREFORE ENERGY A MINIMUM"));
    // With one variable the line search works to 0.00001 kcal/mol: 2 (x - 0.3)^2 within it.
    EXPECT_NEAR(x[0], 0.3, 0.005);
    EXPECT_EQ(LAST.finalCalculation, 1);
    EXPECT_FALSE(recorder().calls.back().gradientWanted);
    EXPECT_LE(recorder().calls.size(), 32u);  // 30 steps, the start heat and the final one
}

TEST_F(Flepo, GnormBelowTheFloorIsRaisedUnlessLet) {
    const Surface s = quadratic({2, 3}, {0.5, -0.3}, 0.5, 0.0);
    startModelJob("GNORM=0.001", s);
    double heat = 0.0;
    runFlepo({0, 0}, heat);
    EXPECT_TRUE(listingHas("  GNORM HAS BEEN SET TOO LOW, RESET TO 0.01"));
    startModelJob("GNORM=0.001 LET", s);
    runFlepo({0, 0}, heat);
    EXPECT_FALSE(listingHas("GNORM HAS BEEN SET TOO LOW"));
}

TEST_F(Flepo, TheKeywordsSetTheGradientCriterion) {
    // 0.5 |x|^2: the gradient at (g, 0, 0, 0) has the norm g. Just below the criterion the run
    // ends at once with code 2; just above it the optimiser cycles.
    struct Case {
        const char* keywords;
        double criterion;
    };
    const std::vector<Case> cases = {
        {"", 1.0},          {"PREC", 0.2},          {"FORCE", 0.1},      {"FORCE PREC", 0.1},
        {"GNORM=0.5", 0.5}, {"GNORM=0.001", 0.01},  {"GNORM=0.001 LET", 0.001},
    };
    const Surface s = quadratic({1, 1, 1, 1}, {0, 0, 0, 0}, 0.0, 0.0);
    for (const Case& c : cases) {
        for (const double factor : {0.99, 1.01}) {
            SCOPED_TRACE(std::string(c.keywords) + (factor < 1.0 ? ", below" : ", above"));
            startModelJob(c.keywords, s);
            double heat = 0.0;
            runFlepo({factor * c.criterion, 0, 0, 0}, heat);
            EXPECT_EQ(MESAGE.optimiserMessage == 2, factor < 1.0);
        }
    }
}

TEST_F(Flepo, FourAttemptsOnAComponentEndWithCodeEight) {
    // The heat falls by a trace along the direction, so every line search lowers it by far less
    // than 0.002 kcal/mol (the heat test passes), while the gradient claims 5 per component (the
    // component test never passes). The first failed component test has no heat to compare with
    // and restarts the count; four more end the run.
    Surface s;
    s.n = 3;
    s.heat = [](const std::vector<double>& x) { return 1.0E-4 * (x[0] + x[1] + x[2]); };
    s.gradient = [](const std::vector<double>&) { return std::vector<double>{5.0, 5.0, 5.0}; };
    startModelJob("", s);
    double heat = 0.0;
    const std::vector<double> x = runFlepo({1, 1, 1}, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, 8);
    EXPECT_EQ(listingCount(" HEAT OF FORMATION TEST SATISFIED"), 5);
    EXPECT_EQ(listingCount("                    HOWEVER, A COMPONENT OF GRADIENT IS LARGER THAN  1.00"), 5);
    const std::vector<std::string>& lines = listing().memoryLines();
    const std::vector<std::string> closing = {
        "           THERE HAVE BEEN 3 ATTEMPTS TO REDUCE THE  GRADIENT.",
        "           DURING THESE ATTEMPTS THE ENERGY DROPPED BY LESS THAN 0.3 KCAL/MOLE",
        "           FURTHER CALCULATION IS NOT JUSTIFIED AT THIS TIME.",
        "           TO CONTINUE, START AGAIN WITH THE WORD \"PRECISE\"",
    };
    ASSERT_GE(lines.size(), closing.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - closing.size(), lines.end()), closing);
    EXPECT_EQ(LAST.finalCalculation, 1);
    EXPECT_EQ(recorder().calls.back().x, x);
    EXPECT_FALSE(recorder().calls.back().gradientWanted);
}

TEST_F(Flepo, DebugLinesBeginAsWritten) {
    const Surface s = quadratic({2, 3, 4}, {0.5, -0.3, 0.2}, 0.5, -10.0);
    startModelJob("FLEPO DEBUG", s);
    double heat = 0.0;
    runFlepo({0, 0, 0}, heat);
    // "AT THE BEGINNING OF CYCLE" I5 "  THE FUNCTION VALUE IS " F13.6; the index line " ", three
    // blanks, "I", nine blanks, the indices I3 eight blanks apart; the labels from column 1.
    EXPECT_TRUE(listingHas("AT THE BEGINNING OF CYCLE    1  THE FUNCTION VALUE IS "));
    std::vector<std::string> starts;
    for (const std::string& line : listing().memoryLines()) {
        for (const char* head : {"AT THE BEGINNING OF CYCLE", "XPARAM(I)", "GRAD  (I)", "PVECT (I)",
                                 "NUMBER OF COUNTS =", "ABSOLUTE  CHANGE IN X     =",
                                 "PREDICTED CHANGE IN F     =", "GRADIENT NORM             =",
                                 "    I           1          2          3"})
            if (line.find(head) != std::string::npos) {
                EXPECT_EQ(line.find(head), 0u) << line;
            }
        if (line.rfind("XPARAM(I)", 0) == 0) starts.push_back(line);
    }
    ASSERT_FALSE(starts.empty());
    // The first cycle starts at the reset probe, which is lower: 0.01 against the sign of the
    // gradient at 0, A(0 - c) = (-0.85, 0.55, -0.65).
    EXPECT_EQ(starts[0], "XPARAM(I)   0.0100  -0.0100   0.0100");
}

TEST_F(Flepo, NoLowerPointRightAfterTheResetEndsWithCodeFour) {
    // The heat rises in every direction from the start, but the gradient claims a slope.
    Surface s;
    s.n = 3;
    s.heat = [](const std::vector<double>& x) { return 5.0 + x[0] * x[0] + x[1] * x[1] + x[2] * x[2]; };
    s.gradient = [](const std::vector<double>&) { return std::vector<double>{2.0, 2.0, 2.0}; };
    for (const char* keywords : {"", "SADDLE"}) {
        SCOPED_TRACE(keywords);
        startModelJob(keywords, s);
        double heat = 0.0;
        runFlepo({0, 0, 0}, heat);
        EXPECT_EQ(MESAGE.optimiserMessage, 4);
        EXPECT_TRUE(listingHas("SINCE COS WAS JUST RESET,THE SEARCH IS BEING ENDED"));
        EXPECT_TRUE(recorder().calls.back().gradientWanted);
        EXPECT_EQ(recorder().calls.back().x, (std::vector<double>{0, 0, 0}));
        EXPECT_DOUBLE_EQ(heat, 5.0);
    }
}

TEST_F(Flepo, ZeroDenominatorsOfTheUpdateLeaveTheHessianFinite) {
    // A V-shaped surface: the gradient is the same on either side of each kink, so the change of
    // the gradient between two points on one side is zero and so are both denominators.
    Surface s;
    s.n = 4;
    s.heat = [](const std::vector<double>& x) {
        return 3.0 * std::abs(x[0] - 1.0) + 2.0 * std::abs(x[1] + 1.0) + std::abs(x[2] - 0.5) + std::abs(x[3]);
    };
    s.gradient = [](const std::vector<double>& x) {
        const auto sign = [](double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; };
        return std::vector<double>{3.0 * sign(x[0] - 1.0), 2.0 * sign(x[1] + 1.0), sign(x[2] - 0.5),
                                   sign(x[3] - 0.0)};
    };
    for (const char* keywords : {"", "DFP"}) {
        SCOPED_TRACE(keywords);
        startModelJob(keywords, s);
        // The inverse Hessian must stay finite at every evaluation.
        static bool hessianFinite;
        hessianFinite = true;
        recorder().afterCall = [](int) {
            for (int ij = 1; ij <= 10; ++ij) hessianFinite = hessianFinite && std::isfinite(FMATRX.packedMatrix(ij));
        };
        double heat = 0.0;
        const std::vector<double> x = runFlepo({3.0, 2.0, 2.5, 1.7}, heat);
        EXPECT_TRUE(hessianFinite);
        for (const Evaluation& e : recorder().calls)
            for (double v : e.x) ASSERT_TRUE(std::isfinite(v));
        for (double v : x) EXPECT_TRUE(std::isfinite(v));
        EXPECT_TRUE(std::isfinite(heat));
        EXPECT_LT(heat, s.heat({3.0, 2.0, 2.5, 1.7}));
        const int code = MESAGE.optimiserMessage;
        EXPECT_TRUE(code == 3 || code == 4 || code == 6 || code == 8) << code;
    }
}

TEST_F(Flepo, CycleLinesGoToTheListingAndTheLogUnlessNolog) {
    const Surface s = rosenbrock(2, 1.0);
    for (const bool nolog : {false, true}) {
        SCOPED_TRACE(nolog);
        startModelJob(nolog ? "NOLOG" : "", s);
        double heat = 0.0;
        runFlepo({-1.2, 1.0}, heat);
        std::vector<std::string> cycles;
        for (const std::string& line : listing().memoryLines())
            if (line.rfind(" CYCLE:", 0) == 0) cycles.push_back(line);
        ASSERT_GE(cycles.size(), 2u);
        // " CYCLE:" I4 " TIME:" F7.2 " TIME LEFT:" F9.1 " GRAD.:" F10.3 " HEAT:" G13.7
        EXPECT_EQ(cycles[0].substr(0, 17), " CYCLE:   1 TIME:");
        EXPECT_EQ(cycles[1].substr(0, 17), " CYCLE:   2 TIME:");
        for (const std::string& line : cycles) {
            ASSERT_EQ(line.size(), 80u) << line;
            EXPECT_EQ(line.substr(24, 11), " TIME LEFT:");
            EXPECT_EQ(line.substr(44, 7), " GRAD.:");
            EXPECT_EQ(line.substr(61, 6), " HEAT:");
        }
        int logCycles = 0;
        for (const std::string& line : unit(LOG_UNIT).memoryLines())
            if (line.rfind(" CYCLE:", 0) == 0) ++logCycles;
        EXPECT_EQ(logCycles, nolog ? 0 : static_cast<int>(cycles.size()));
    }
}

TEST_F(Flepo, EveryCycleDumpsWhenTheIntervalHasPassed) {
    removeRestartFiles();
    const Surface s = rosenbrock(2, 1.0);
    startModelJob("", s);
    TIMDMP.dumpInterval = -1.0;  // any cycle has used more than that
    double heat = 0.0;
    runFlepo({-1.2, 1.0}, heat);
    EXPECT_GE(listingCount(" RESTART FILE WRITTEN,   TIME LEFT:"), 1);
    EXPECT_FALSE(listingHas(" CYCLE:"));
    EXPECT_TRUE(unit(LOG_UNIT).memoryLines().empty());
    EXPECT_TRUE(std::filesystem::exists(optimiserFolder() / "restart.bin"));
    EXPECT_FALSE(listingHas("TIME UP"));  // a periodic dump is silent
}

TEST_F(Flepo, OperatorStopDumpsAndTheRestartFinishesAtTheSameMinimum) {
    const Surface s = quadratic({10, 20, 30, 40, 50, 60}, {1, 2, 3, -1, -2, -3}, 4.0, 5.0);
    const std::vector<double> start = {0, 0, 0, 0, 0, 0};

    startModelJob("GNORM=0.001 LET", s);
    double referenceHeat = 0.0;
    const std::vector<double> reference = runFlepo(start, referenceHeat);
    ASSERT_EQ(MESAGE.optimiserMessage, 6);
    const size_t uninterruptedCalls = recorder().calls.size();

    // The operator puts a line into the shutdown file during the eighth evaluation.
    removeRestartFiles();
    GEOKST.atomCount = 0;
    GEOKST.bondPartner(1) = 0;
    startModelJob("GNORM=0.001 LET", s);
    recorder().afterCall = [](int calls) {
        if (calls == 8) std::ofstream(optimiserFolder() / "shutdown") << "STOP\n";
    };
    double heat = 0.0;
    const std::vector<double> interrupted = runFlepo(start, heat);
    EXPECT_EQ(MESAGE.optimiserMessage, -1);
    EXPECT_LT(recorder().calls.size(), uninterruptedCalls);
    EXPECT_DOUBLE_EQ(TIMDMP.timeLeft, -0.1);
    EXPECT_TRUE(listingHas("THERE IS NOT ENOUGH TIME FOR ANOTHER CYCLE"));
    EXPECT_TRUE(listingHas("- - - - - - - TIME UP - - - - - - -"));
    EXPECT_TRUE(listingHas("   RESTART IT USING THE MAGIC WORD \"RESTART\""));
    EXPECT_TRUE(std::filesystem::exists(optimiserFolder() / "restart.bin"));

    // The restarted job takes its variables from the dump, whatever it is given.
    startModelJob("RESTART GNORM=0.001 LET", s);
    const std::vector<double> resumed = runFlepo({9, 9, 9, 9, 9, 9}, heat);
    ASSERT_FALSE(recorder().calls.empty());
    EXPECT_EQ(recorder().calls.front().x, interrupted);
    EXPECT_TRUE(listingHas("TOTAL TIME USED SO FAR:"));
    EXPECT_EQ(MESAGE.optimiserMessage, 6);
    // Both end within |g| / lowest curvature (Gershgorin: 10 - 8) of the minimum, so their
    // heats differ by far less than 0.001.
    EXPECT_LE(distance(resumed, reference), 2.0 * std::sqrt(6.0) * 0.001 / 2.0);
    EXPECT_NEAR(s.heat(resumed), s.heat(reference), 0.001);
    EXPECT_NEAR(heat, referenceHeat, 0.001);
}

// ---- GDIIS proposals are taken on computed values only ----

// The points a reference run evaluated; every other point is a proposal of GDIIS, which the
// surface below makes worse than it looks.
struct Spike {
    std::set<std::vector<double>> known;
    bool raiseHeat = false;  // the heat of an unknown point is raised by a million
    bool stretchGradient = false;  // its gradient is made a million times as long
    int hits = 0;
};
Spike spike;

void spikedEnergy(VecView variables, bool newGeometry, double& heat, bool fullScf, VecView gradient,
                  bool gradientWanted) {
    modelEnergy(variables, newGeometry, heat, fullScf, gradient, gradientWanted);
    if (spike.known.count(recorder().calls.back().x)) return;
    ++spike.hits;
    if (spike.raiseHeat) heat += 1.0E6;
    if (spike.stretchGradient && gradientWanted)
        for (int i = 1; i <= recorder().surface.n; ++i) gradient(i) *= 1.0E6;
}

struct ProposalCase {
    const char* name;
    Surface surface;
    std::vector<double> start;
};

std::vector<ProposalCase> proposalCases() {
    return {
        {"quadratic of 8", quadratic({10, 20, 30, 40, 50, 60, 70, 80}, {1, 2, 3, 4, -1, -2, -3, -4}, 4.0, 5.0),
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"extended Rosenbrock of 6", rosenbrock(6, 1.0), {-1.2, 1, -1.2, 1, -1.2, 1}},
        {"extended Rosenbrock of 8, scaled", rosenbrock(8, 10.0), {-1.2, 1, -1.2, 1, -1.2, 1, -1.2, 1}},
    };
}

TEST_F(Flepo, AProposalWorseThanItLooksLeavesTheRunAsWithoutGdiis) {
    // The reference is the run with "NODIIS". With GDIIS every proposal lands on a point the
    // reference never saw, where the surface is (made) higher, or steeper: each proposal must
    // be evaluated, rejected, and the run go on exactly as the reference did.
    for (const ProposalCase& c : proposalCases()) {
        for (const bool raiseHeat : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (raiseHeat ? ", heat raised" : ", gradient stretched"));
            startModelJob("NODIIS GNORM=0.001 LET", c.surface);
            double referenceHeat = 0.0;
            const std::vector<double> reference = runFlepo(c.start, referenceHeat);
            const int referenceCode = MESAGE.optimiserMessage;
            const std::vector<Evaluation> referenceCalls = recorder().calls;
            spike = Spike{};
            for (const Evaluation& e : referenceCalls) spike.known.insert(e.x);
            spike.raiseHeat = raiseHeat;
            spike.stretchGradient = !raiseHeat;

            startModelJob("GNORM=0.001 LET", c.surface);
            optimiserEnergy = spikedEnergy;
            double heat = 0.0;
            const std::vector<double> x = runFlepo(c.start, heat);
            EXPECT_GT(spike.hits, 0);  // GDIIS made proposals worth evaluating
            std::vector<Evaluation> kept;
            for (const Evaluation& e : recorder().calls) {
                if (!spike.known.count(e.x)) {
                    // A proposal: one evaluation, heat and gradient, of a new SCF.
                    EXPECT_TRUE(e.gradientWanted);
                    EXPECT_TRUE(e.newGeometry);
                    continue;
                }
                kept.push_back(e);
            }
            ASSERT_EQ(kept.size(), referenceCalls.size());
            for (size_t k = 0; k < kept.size(); ++k) {
                EXPECT_EQ(kept[k].x, referenceCalls[k].x) << k;
                EXPECT_EQ(kept[k].gradientWanted, referenceCalls[k].gradientWanted) << k;
                EXPECT_EQ(kept[k].newGeometry, referenceCalls[k].newGeometry) << k;
            }
            EXPECT_EQ(x, reference);
            EXPECT_EQ(heat, referenceHeat);
            EXPECT_EQ(MESAGE.optimiserMessage, referenceCode);
        }
    }
}

// The cycle starts printed with "FLEPO": the heat and the point.
struct CycleStart {
    double heat = 0.0;
    std::vector<double> x;
};

std::vector<CycleStart> cycleStarts(int n) {
    std::vector<CycleStart> starts;
    for (const std::string& line : listing().memoryLines()) {
        const size_t at = line.find("THE FUNCTION VALUE IS ");
        if (line.rfind("AT THE BEGINNING OF CYCLE", 0) == 0 && at != std::string::npos) {
            starts.push_back({std::stod(line.substr(at + 22)), {}});
        } else if (line.rfind("XPARAM(I)", 0) == 0 && !starts.empty()) {
            for (size_t p = 9; p + 9 <= line.size() && static_cast<int>(starts.back().x.size()) < n; p += 9)
                starts.back().x.push_back(std::stod(line.substr(p, 9)));
        }
    }
    return starts;
}

TEST_F(Flepo, EveryCycleStartsFromAPointWithItsOwnComputedHeat) {
    // With GDIIS on, each cycle starts at a point that was evaluated, with the heat computed
    // there: the printed point (4 decimals) matches an evaluation whose heat is the printed heat
    // (6 decimals). A proposal taken on its extrapolated heat fails this. The cycle heats never
    // rise.
    for (const ProposalCase& c : proposalCases()) {
        SCOPED_TRACE(c.name);
        startModelJob("NODIIS GNORM=0.001 LET", c.surface);
        double heat = 0.0;
        runFlepo(c.start, heat);
        const std::vector<Evaluation> withoutGdiis = recorder().calls;

        startModelJob("FLEPO GNORM=0.001 LET", c.surface);
        runFlepo(c.start, heat);
        const std::vector<CycleStart> starts = cycleStarts(c.surface.n);
        ASSERT_GE(starts.size(), 3u);
        bool differs = recorder().calls.size() != withoutGdiis.size();
        for (size_t k = 0; !differs && k < withoutGdiis.size(); ++k)
            differs = recorder().calls[k].x != withoutGdiis[k].x;
        EXPECT_TRUE(differs);  // GDIIS changed the path
        for (size_t k = 0; k < starts.size(); ++k) {
            SCOPED_TRACE(k + 1);
            ASSERT_EQ(starts[k].x.size(), static_cast<size_t>(c.surface.n));
            bool found = false;
            for (const Evaluation& e : recorder().calls) {
                bool samePoint = true;
                for (int i = 0; i < c.surface.n; ++i)
                    samePoint = samePoint && std::abs(e.x[i] - starts[k].x[i]) <= 0.5E-4 + 1E-12;
                // half a unit of the last printed digit, of the point and of the heat
                if (samePoint && std::abs(e.heat - starts[k].heat) <= 0.5E-6 + 1E-12) found = true;
            }
            EXPECT_TRUE(found);
            if (k > 0) {
                EXPECT_LE(starts[k].heat, starts[k - 1].heat);
            }
        }
    }
}

TEST_F(Flepo, RestartWithoutADumpStops) {
    removeRestartFiles();
    startModelJob("RESTART", quadratic({2, 3}, {0.5, -0.3}, 0.5, 0.0));
    double heat = 0.0;
    try {
        runFlepo({0, 0}, heat);
        FAIL() << "the restore must stop the run";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.status, STATUS_ERROR);
    }
    EXPECT_TRUE(listingHas("          NO RESTART FILE EXISTS!"));
    EXPECT_TRUE(recorder().calls.empty());
}

}  // namespace
}  // namespace quorb::test
