// The least-squares optimiser on model surfaces whose stationary points are known (a convex
// quadratic, a quadratic saddle, Rosenbrock's valley): where it ends, its factors Q and R after
// every update against the Broyden update formed here, its damped step against the normal
// equations, the side steps, the not-optimisable stop, the cycle lines and dumps, and the restart
// from an operator stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/optimiser_records.hpp"
#include "common/stop.hpp"
#include "gradient_norm_fixture.hpp"
#include "model_surface.hpp"
#include "optimize/nllsq_records.hpp"
#include "optimize/optimize.hpp"
#include "support/time_limit.hpp"

namespace quorb::test {
namespace {

using Nllsq = ModelSurface;

struct StationaryCase {
    const char* name;
    Surface surface;
    std::vector<double> start;
    std::vector<double> stationary;
    double lowestCurve;  // a lower bound of |eigenvalue| of the Hessian at the stationary point
};

// Bounds of the smallest |eigenvalue|: Gershgorin for the coupled quadratics (|k| - 2 x
// coupling); Rosenbrock: the smaller eigenvalue of [[802, -400], [-400, 200]], 0.3994.
// Rosenbrock starts at the origin: from the customary (-1.2, 1) the sum of squares of the
// gradient falls towards a local minimum of its own that is no stationary point, where a
// gradient-norm method rightly gives up.
std::vector<StationaryCase> stationaryCases() {
    return {
        {"convex quadratic", quadratic({2, 3, 4, 5}, {0.5, -0.3, 0.2, 1.0}, 0.5, -10.0), {0, 0, 0, 0},
         {0.5, -0.3, 0.2, 1.0}, 1.0},
        {"quadratic saddle", quadratic({3, -4, 5}, {0.2, 0.4, -0.1}, 0.5, 2.0), {0, 0, 0}, {0.2, 0.4, -0.1}, 2.0},
        {"Rosenbrock", rosenbrock(2, 1.0), {0.0, 0.0}, {1.0, 1.0}, 0.3994},
    };
}

TEST_F(Nllsq, EndsAtTheStationaryPointWithEveryComponentBelowTheCriterion) {
    const TimeLimit limit(30);
    for (const StationaryCase& c : stationaryCases()) {
        SCOPED_TRACE(c.name);
        startNormJob("GNORM=0.01 LET", c.surface);
        const std::vector<double> x = runNllsq(c.start);
        EXPECT_EQ(MESAGE.optimiserMessage, 10);
        EXPECT_EQ(LAST.finalCalculation, 1);
        const std::vector<double> g = c.surface.gradient(x);
        EXPECT_LT(largestComponent(g), 0.01);
        // x - x* = A^-1 g near the stationary point, so |x - x*| <= |g| / min |eigenvalue|.
        EXPECT_LE(distance(x, c.stationary), norm(g) / c.lowestCurve);
        EXPECT_TRUE(listingHas("0TEST ON SSQ SATISFIED, NUMBER OF FUNCTION CALLS = ") ||
                    listingHas("0TEST ON X SATISFIED, NUMBER OF FUNCTION CALLS = "));
        // The optimiser makes no final evaluation; the gradient it holds is the returned point's.
        for (int i = 1; i <= c.surface.n; ++i) EXPECT_EQ(NLLCO2.gradientVector(i), g[i - 1]);
    }
}


// ---- The factors and the damped step ----

using Square = std::vector<std::vector<double>>;  // [row][column], 0-based

Square square(int n) { return Square(n, std::vector<double>(n, 0.0)); }

Square product(const Square& a, const Square& b) {
    const int n = static_cast<int>(a.size());
    Square c = square(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}

Square transposed(const Square& a) {
    const int n = static_cast<int>(a.size());
    Square t = square(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) t[j][i] = a[i][j];
    return t;
}

double largestEntry(const Square& a) {
    double m = 0.0;
    for (const auto& row : a)
        for (double v : row) m = std::max(m, std::abs(v));
    return m;
}

double largestDifference(const Square& a, const Square& b) {
    double m = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < a.size(); ++j) m = std::max(m, std::abs(a[i][j] - b[i][j]));
    return m;
}

Square fromRecord(const Mat<double, MAX_VARIABLES, MAX_VARIABLES>& m, int n) {
    Square s = square(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s[i][j] = m(i + 1, j + 1);
    return s;
}

// The optimiser's state when a line search starts (seen at its first evaluation).
struct SearchStart {
    int cycle = 0;
    bool sideStep = false;
    Square Q, R;
    std::vector<double> x, gradient, firstPoint;
    double sumOfSquares = 0.0;
};

// Checks of a damped step against its normal equations (R^T R + g^2 I) p = R^T b, b = -Q^T grad.
void checkDampedStep(const Square& Q, const Square& R, const std::vector<double>& gradient, double g,
                     const std::vector<double>& p) {
    const int n = static_cast<int>(p.size());
    std::vector<double> b(n, 0.0), lhs(n, 0.0), rhs(n, 0.0), Rp(n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) b[i] -= Q[k][i] * gradient[k];
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) Rp[i] += R[i][j] * p[j];
    double scale = 0.0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i <= j; ++i) {
            lhs[j] += R[i][j] * Rp[i];
            rhs[j] += R[i][j] * b[i];
        }
        lhs[j] += g * g * p[j];
        scale = std::max({scale, std::abs(rhs[j]), std::abs(lhs[j])});
    }
    // Orthogonal elimination: the residual is rounding of the same size as the terms, ~1e-15.
    for (int j = 0; j < n; ++j) EXPECT_NEAR(lhs[j], rhs[j], 1.0E-10 * scale) << "component " << j + 1;
}

std::vector<double> dampedStep(const Square& Q, const Square& R, const std::vector<double>& gradient, double g) {
    const int n = static_cast<int>(gradient.size());
    Mat<double, MAX_VARIABLES, MAX_VARIABLES> q, r, work;
    Vec<double, MAX_VARIABLES> residual, rhs, p;
    for (int i = 1; i <= n; ++i) {
        residual(i) = gradient[i - 1];
        for (int j = 1; j <= n; ++j) {
            q(i, j) = Q[i - 1][j - 1];
            r(i, j) = R[i - 1][j - 1];
        }
    }
    dampedLeastSquaresStep(q, r, residual, g, n, work, rhs, p);
    return std::vector<double>(p.data, p.data + n);
}

TEST_F(Nllsq, EveryUpdateKeepsQOrthogonalRTriangularAndQRTheBroydenUpdate) {
    // Six coupled variables, stationary point at 0 (so the steps stay comparable with the
    // variables and their differences keep their digits).
    const Surface s = quadratic({2, 3, 4, -5, 6, 7}, {0, 0, 0, 0, 0, 0}, 0.5, 1.0);
    const int n = 6;
    startNormJob("GNORM=0.001 LET", s);
    static std::vector<SearchStart> starts;
    starts.clear();
    recorder().afterCall = [](int) {
        const Nllco2Record& c = NLLCO2;
        // The first evaluation of each search; the start evaluation (cycle 0) comes before Q, R.
        if (c.cycleCount == 0 || (!starts.empty() && starts.back().cycle == c.cycleCount)) return;
        SearchStart st;
        st.cycle = c.cycleCount;
        st.sideStep = c.cyclesSinceSideStep == 0;
        st.Q = fromRecord(NLLCOM.workMatrix1, 6);
        st.R = fromRecord(NLLCOM.workMatrix2, 6);
        st.x.assign(c.savedVariables.data, c.savedVariables.data + 6);
        st.gradient.assign(c.gradientVector.data, c.gradientVector.data + 6);
        st.sumOfSquares = c.sumOfSquares;
        st.firstPoint = recorder().calls.back().x;
        starts.push_back(st);
    };
    const std::vector<double> x = runNllsq({1, -1, 1, -1, 1, -1});
    ASSERT_EQ(MESAGE.optimiserMessage, 10);
    // The state after the last update, as if another search started.
    SearchStart last;
    last.Q = fromRecord(NLLCOM.workMatrix1, n);
    last.R = fromRecord(NLLCOM.workMatrix2, n);
    last.x = x;
    last.gradient = s.gradient(x);
    starts.push_back(last);
    ASSERT_GE(starts.size(), 4u);

    int updates = 0, dampedSteps = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        const SearchStart& now = starts[k];
        SCOPED_TRACE("search " + std::to_string(k + 1));
        // Q orthogonal, R upper triangular.
        Square QtQ = product(transposed(now.Q), now.Q);
        for (int i = 0; i < n; ++i) QtQ[i][i] -= 1.0;
        EXPECT_LT(largestEntry(QtQ), 1.0E-12);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j) EXPECT_EQ(now.R[i][j], 0.0);
        // The damped step of a search that is not a side step, from the state it started in.
        if (k + 1 < starts.size() && !now.sideStep) {
            const std::vector<double> p = dampedStep(now.Q, now.R, now.gradient, std::sqrt(now.sumOfSquares));
            checkDampedStep(now.Q, now.R, now.gradient, std::sqrt(now.sumOfSquares), p);
            // The first trial point lies along it.
            std::vector<double> d(n);
            for (int i = 0; i < n; ++i) d[i] = now.firstPoint[i] - now.x[i];
            double dot = 0.0;
            for (int i = 0; i < n; ++i) dot += d[i] * p[i];
            EXPECT_NEAR(std::abs(dot) / (norm(d) * norm(p)), 1.0, 1.0E-10);
            ++dampedSteps;
        }
        if (k == 0) continue;
        // Q R against the update of the previous Jacobian J by the step dx and the change of
        // the gradient dg, formed here: J + (dg - J dx) dx^T / |dx|^2 (which is J + u p^T).
        const SearchStart& before = starts[k - 1];
        const Square J = product(before.Q, before.R);
        const Square QR = product(now.Q, now.R);
        std::vector<double> dx(n), dg(n), Jdx(n, 0.0);
        for (int i = 0; i < n; ++i) {
            dx[i] = now.x[i] - before.x[i];
            dg[i] = now.gradient[i] - before.gradient[i];
        }
        if (norm(dx) == 0.0) {  // a failed search changes nothing
            EXPECT_EQ(largestDifference(QR, J), 0.0);
            continue;
        }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) Jdx[i] += J[i][j] * dx[j];
        Square expected = J;
        const double dxdx = norm(dx) * norm(dx);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) expected[i][j] += (dg[i] - Jdx[i]) * dx[j] / dxdx;
        EXPECT_LE(largestDifference(QR, expected), 1.0E-10 * largestEntry(expected));
        ++updates;
    }
    EXPECT_GE(updates, 3);
    EXPECT_GE(dampedSteps, 3);
}

TEST_F(Nllsq, TheUpdateKernelAddsTheOuterProductAlsoWithOneVariable) {
    // Q R + u p^T from factors that are not the identity (a rotation and a triangle), and the one
    // variable case, where no rotation reaches the first component: u = -2 there, so the new
    // R is 3 + (-2)(0.5) = 2, not 3 + |u| 0.5 = 4.
    struct Case {
        const char* name;
        int n;
        Square Q, R;
        std::vector<double> u, p;
    };
    const double c = std::cos(0.3), s = std::sin(0.3);
    const std::vector<Case> cases = {
        {"one variable", 1, {{1.0}}, {{3.0}}, {-2.0}, {0.5}},
        {"one variable, Q = -1", 1, {{-1.0}}, {{3.0}}, {-2.0}, {0.5}},
        {"three variables", 3, {{c, -s, 0.0}, {s, c, 0.0}, {0.0, 0.0, 1.0}},
         {{2.0, 0.5, -1.0}, {0.0, 3.0, 0.25}, {0.0, 0.0, -1.5}}, {0.3, -0.7, 1.1}, {-0.2, 0.4, 0.9}},
        {"u along the first column of Q", 3, {{c, -s, 0.0}, {s, c, 0.0}, {0.0, 0.0, 1.0}},
         {{2.0, 0.5, -1.0}, {0.0, 3.0, 0.25}, {0.0, 0.0, -1.5}}, {-c, -s, 0.0}, {1.0, 2.0, 3.0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Mat<double, MAX_VARIABLES, MAX_VARIABLES> Q, R;
        Vec<double, MAX_VARIABLES> u, p, w;
        for (int i = 1; i <= k.n; ++i) {
            u(i) = k.u[i - 1];
            p(i) = k.p[i - 1];
            for (int j = 1; j <= k.n; ++j) {
                Q(i, j) = k.Q[i - 1][j - 1];
                R(i, j) = k.R[i - 1][j - 1];
            }
        }
        broydenUpdate(Q, R, u, p, k.n, w);
        Square expected = product(k.Q, k.R);
        for (int i = 0; i < k.n; ++i)
            for (int j = 0; j < k.n; ++j) expected[i][j] += k.u[i] * k.p[j];
        const Square Qn = fromRecord(Q, k.n), Rn = fromRecord(R, k.n);
        EXPECT_LE(largestDifference(product(Qn, Rn), expected), 1.0E-12 * largestEntry(expected));
        Square QtQ = product(transposed(Qn), Qn);
        for (int i = 0; i < k.n; ++i) QtQ[i][i] -= 1.0;
        EXPECT_LT(largestEntry(QtQ), 1.0E-14);
        for (int i = 0; i < k.n; ++i)
            for (int j = 0; j < i; ++j) EXPECT_EQ(Rn[i][j], 0.0);
    }
}

TEST_F(Nllsq, TheDampedStepSolvesItsNormalEquations) {
    // Factors of a general Jacobian (Q a product of two rotations, R with a small pivot) and
    // a heavy and a light damping.
    const double c = std::cos(1.1), s = std::sin(1.1), c2 = std::cos(-0.4), s2 = std::sin(-0.4);
    const Square Q1 = {{c, -s, 0.0, 0.0}, {s, c, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}};
    const Square Q2 = {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, c2, -s2}, {0.0, 0.0, s2, c2}};
    const Square Q = product(Q1, Q2);
    const Square R = {{4.0, -1.0, 0.5, 2.0}, {0.0, 1.0E-3, 3.0, -0.5}, {0.0, 0.0, -2.0, 1.0}, {0.0, 0.0, 0.0, 7.0}};
    const std::vector<double> gradient = {1.5, -2.0, 0.25, 3.0};
    for (const double g : {std::sqrt(1.5 * 1.5 + 4.0 + 0.0625 + 9.0), 1.0E-3}) {
        SCOPED_TRACE(g);
        checkDampedStep(Q, R, gradient, g, dampedStep(Q, R, gradient, g));
    }
    // A zero gradient gives a zero step.
    const std::vector<double> p = dampedStep(Q, R, {0, 0, 0, 0}, 0.0);
    EXPECT_EQ(norm(p), 0.0);
}

// ---- Side steps ----

// Every search of a run: its cycle, whether it was a side step and along which axis, its start
// and its first trial point.
struct SearchRecord {
    int cycle = 0;
    bool sideStep = false;
    int axis = 0;
    std::vector<double> start, firstPoint;
};

std::vector<SearchRecord>& searches() {
    static std::vector<SearchRecord> list;
    return list;
}

void recordSearches(int n) {
    static int count;
    count = n;
    searches().clear();
    recorder().afterCall = [](int) {
        const Nllco2Record& c = NLLCO2;
        if (c.cycleCount == 0 || (!searches().empty() && searches().back().cycle == c.cycleCount)) return;
        SearchRecord r;
        r.cycle = c.cycleCount;
        r.sideStep = c.cyclesSinceSideStep == 0;
        r.axis = c.sideStepDirection;
        r.start.assign(c.savedVariables.data, c.savedVariables.data + count);
        r.firstPoint = recorder().calls.back().x;
        searches().push_back(r);
    };
}

std::vector<double> directionOf(const SearchRecord& r) {
    std::vector<double> d(r.start.size());
    for (size_t i = 0; i < d.size(); ++i) d[i] = r.firstPoint[i] - r.start[i];
    return d;
}

double cosine(const std::vector<double>& a, const std::vector<double>& b) {
    double dot = 0.0;
    for (size_t i = 0; i < a.size(); ++i) dot += a[i] * b[i];
    return dot / (norm(a) * norm(b));
}

TEST_F(Nllsq, FailedSearchesTurnSidewaysAlongAxisTwoToNThenGiveUp) {
    // From the isolated low point every search finds only larger sums of squares. After the
    // failed damped step come side steps along 2, 3, 4, each orthogonal to the direction before
    // it; the fourth consecutive one is not made.
    const int n = 4;
    startNormJob("", isolatedLowPoint(n));
    recordSearches(n);
    const std::vector<double> x = runNllsq({0, 0, 0, 0});
    EXPECT_EQ(MESAGE.optimiserMessage, 10);
    EXPECT_EQ(LAST.finalCalculation, 1);
    EXPECT_EQ(x, (std::vector<double>{0, 0, 0, 0}));
    EXPECT_TRUE(listingHas("      ATTEMPT TO GO DOWNHILL IS UNSUCCESSFUL AFTER    4     ORTHOGONAL SEARCHES"));
    EXPECT_FALSE(listingHas(" CYCLE:"));  // a failed search prints no cycle line
    const std::vector<SearchRecord>& list = searches();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_FALSE(list[0].sideStep);
    for (size_t k = 1; k < list.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(list[k].sideStep);
        EXPECT_EQ(list[k].axis, static_cast<int>(k) + 1);
        EXPECT_NEAR(cosine(directionOf(list[k]), directionOf(list[k - 1])), 0.0, 1.0E-12);
    }
}

TEST_F(Nllsq, TheSideStepLimitIsTheVariableCountOfEachJob) {
    // A first job of two variables, then one of four in the same run: the second gives up after
    // its own three side steps, not after the first job's one.
    startNormJob("", isolatedLowPoint(2));
    runNllsq({0, 0});
    EXPECT_TRUE(listingHas("      ATTEMPT TO GO DOWNHILL IS UNSUCCESSFUL AFTER    2     ORTHOGONAL SEARCHES"));
    startNormJob("", isolatedLowPoint(4));
    beginJob(2);
    recordSearches(4);
    runNllsq({0, 0, 0, 0});
    EXPECT_TRUE(listingHas("      ATTEMPT TO GO DOWNHILL IS UNSUCCESSFUL AFTER    4     ORTHOGONAL SEARCHES"));
    EXPECT_EQ(searches().size(), 4u);
}

TEST_F(Nllsq, EveryFourthCycleIsASideStepAndTheAxesWrapFromNToTwo) {
    const TimeLimit limit(30);
    startNormJob("GNORM=0.01 LET", rosenbrock(4, 1.0));
    recordSearches(4);
    runNllsq({0, 0, 0, 0});
    std::vector<int> axes;
    bool failedBefore = false;
    for (size_t k = 0; k < searches().size(); ++k) {
        const SearchRecord& r = searches()[k];
        if (k > 0) failedBefore = r.start == searches()[k - 1].start;
        if (!r.sideStep) continue;
        axes.push_back(r.axis);
        // Orthogonal to the direction before it.
        if (k > 0) {
            EXPECT_NEAR(cosine(directionOf(r), directionOf(searches()[k - 1])), 0.0, 1.0E-10);
        }
        // Three damped steps between two side steps, unless a search failed.
        if (!failedBefore && axes.size() > 1) {
            size_t previous = k - 1;
            while (!searches()[previous].sideStep) --previous;
            EXPECT_EQ(k - previous, 4u) << "cycle " << r.cycle;
        }
    }
    ASSERT_GE(axes.size(), 4u);
    for (size_t k = 0; k < axes.size(); ++k) EXPECT_EQ(axes[k], 2 + static_cast<int>(k % 3)) << k;
    // The first side step is the fourth search when the first three succeed.
    if (searches()[1].start != searches()[0].start && searches()[2].start != searches()[1].start &&
        searches()[3].start != searches()[2].start) {
        EXPECT_FALSE(searches()[0].sideStep || searches()[1].sideStep || searches()[2].sideStep);
        EXPECT_TRUE(searches()[3].sideStep);
    }
}

TEST_F(Nllsq, AStartAtAStationaryPointIsNotOptimisable) {
    const Surface s = quadratic({2, 3}, {0.5, -0.3}, 0.5, 0.0);
    startNormJob("", s);
    EXPECT_EQ(stopStatus([] { runNllsq({0.5, -0.3}); }), STATUS_ERROR);
    const std::vector<std::string>& lines = listing().memoryLines();
    const std::vector<std::string> message = {
        " SYSTEM DOES NOT APPEAR TO BE OPTIMIZABLE.",
        " THIS CAN HAPPEN IF (A) IT WAS OPTIMIZED TO BEGIN WITH",
        " OR                 (B) IT IS NEITHER A GROUND NOR A TRANSITION STATE",
    };
    ASSERT_GE(lines.size(), message.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), message);
    EXPECT_EQ(recorder().calls.size(), 1u);
    // So is a job with nothing flagged.
    Surface none;
    none.n = 0;
    none.heat = [](const std::vector<double>&) { return 0.0; };
    none.gradient = [](const std::vector<double>&) { return std::vector<double>{}; };
    startNormJob("", none);
    EXPECT_EQ(stopStatus([] { runNllsq({}); }), STATUS_ERROR);
    EXPECT_TRUE(listingHas(" SYSTEM DOES NOT APPEAR TO BE OPTIMIZABLE."));
}

// ---- Keywords, cycle lines and dumps ----

TEST_F(Nllsq, GnormSetsTheComponentCriterionRaisedToOneHundredthUnlessLet) {
    const Surface s = quadratic({2, 3, 4}, {0.5, -0.3, 0.2}, 0.5, 0.0);
    struct Case {
        const char* keywords;
        bool raised;
        double criterion;
    };
    for (const Case& c : std::vector<Case>{{"GNORM=0.001", true, 0.01}, {"GNORM=0.001 LET", false, 0.001},
                                           {"GNORM=0.2", false, 0.2}}) {
        SCOPED_TRACE(c.keywords);
        startNormJob(c.keywords, s);
        const std::vector<double> x = runNllsq({0, 0, 0});
        EXPECT_EQ(listingHas("  GNORM HAS BEEN SET TOO LOW, RESET TO 0.01"), c.raised);
        EXPECT_LT(largestComponent(s.gradient(x)), c.criterion);
    }
}

TEST_F(Nllsq, CycleLinesGoToTheLogUnlessNologAndADumpShowsInTheNextCycle) {
    const Surface s = rosenbrock(2, 1.0);
    for (const bool nolog : {false, true}) {
        SCOPED_TRACE(nolog);
        startNormJob(nolog ? "NOLOG GNORM=0.01 LET" : "GNORM=0.01 LET", s);
        runNllsq({0, 0});
        checkCycleLines(nolog);
    }
    // Every cycle dumps when the interval is negative: each cycle line after the first says so,
    // in the listing only, and a periodic dump prints nothing else.
    removeRestartFiles();
    startNormJob("GNORM=0.01 LET", s);
    TIMDMP.dumpInterval = -1.0;
    runNllsq({0, 0});
    const int written = listingCount("  RESTART FILE WRITTEN,  TIME LEFT:");
    EXPECT_GT(written, 3);
    EXPECT_EQ(listingCount(" CYCLE:"), 1);
    EXPECT_FALSE(listingHas("TIME UP"));
    EXPECT_EQ(unit(LOG_UNIT).memoryLines().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(restartPath()));
}

// ---- Time-out and restart ----

TEST_F(Nllsq, AnOperatorStopDumpsAndTheRestartEndsWhereAnUninterruptedRunEnds) {
    const Surface s = quadratic({10, 20, -30, 40, 50, 60}, {1, 2, 3, -1, -2, -3}, 4.0, 5.0);
    const std::vector<double> start = {0, 0, 0, 0, 0, 0};
    startNormJob("GNORM=0.001 LET", s);
    const std::vector<double> reference = runNllsq(start);
    ASSERT_EQ(MESAGE.optimiserMessage, 10);
    const size_t uninterruptedCalls = recorder().calls.size();

    removeRestartFiles();
    startNormJob("GNORM=0.001 LET", s);
    operatorStopAfter(6);
    const std::vector<double> interrupted = runNllsq(start);
    EXPECT_EQ(MESAGE.optimiserMessage, -1);
    EXPECT_EQ(LAST.finalCalculation, 0);
    EXPECT_LT(recorder().calls.size(), uninterruptedCalls);
    EXPECT_TRUE(listingHas("          ****   JOB STOPPED BY OPERATOR   ****"));
    EXPECT_TRUE(listingHas("           **** TIME UP ****"));
    EXPECT_TRUE(listingHas("           CURRENT VALUES OF GEOMETRIC VARIABLES"));
    EXPECT_TRUE(listingHas("          TO RESTART CALCULATION USE THE KEYWORD \"RESTART\"."));

    // With "1SCF" the restart only restores: code 13, no evaluation, the dumped variables.
    startNormJob("RESTART 1SCF", s);
    EXPECT_EQ(runNllsq({9, 9, 9, 9, 9, 9}), interrupted);
    EXPECT_EQ(MESAGE.optimiserMessage, 13);
    EXPECT_EQ(LAST.finalCalculation, 1);
    EXPECT_TRUE(recorder().calls.empty());

    // The restart goes on from the dump, whatever start it is given.
    startNormJob("RESTART GNORM=0.001 LET", s);
    const std::vector<double> resumed = runNllsq({9, 9, 9, 9, 9, 9});
    EXPECT_EQ(MESAGE.optimiserMessage, 10);
    ASSERT_FALSE(recorder().calls.empty());
    // Both end within |g| / lowest |eigenvalue| (Gershgorin: 10 - 8) of the stationary point, so
    // their heats differ by far less than 0.001.
    EXPECT_LE(distance(resumed, reference), 2.0 * std::sqrt(6.0) * 0.001 / 2.0);
    EXPECT_NEAR(s.heat(resumed), s.heat(reference), 0.001);
    EXPECT_LT(largestComponent(s.gradient(resumed)), 0.001);
}

}  // namespace
}  // namespace quorb::test
