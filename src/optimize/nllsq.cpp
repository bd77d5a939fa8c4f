// NLLSQ: the gradient-norm least-squares optimiser. The gradient is the residual vector of a
// non-linear least-squares problem whose Jacobian (the Hessian of the heat) is held as Q R: the
// identity at the start, corrected by a Broyden update after every successful line search. Each
// cycle takes the damped least-squares step, or (every fourth cycle and after a failed search) a
// side step orthogonal to the last direction, and searches along it with LOCMIN; the tests on the
// step and on the sum of squares end it, the time limit dumps it through PARSAV.
// Owns NLLCO2, NLLSQI and, while it runs, NLLCOM (Q in workMatrix1, R in workMatrix2). Also
// writes MESAGE (optimiserMessage), LAST (finalCalculation), TIMDMP (timeLeft), NUMSCF (scfCount
// on a restart), GEOM (the geometry printed by the not-optimisable stop). Reads KEYWRD, TIMEC,
// NUMCAL.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/optimiser_records.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"
#include "numeric/numeric.hpp"
#include "optimize/gnorm.hpp"
#include "optimize/nllsq_records.hpp"
#include "optimize/optimize.hpp"
#include "optimize/restart_files.hpp"

namespace quorb {

namespace {

constexpr int SIDE_STEP_EVERY = 4;          // every fourth cycle searches sideways
constexpr double SMALLEST_DIRECTION = 1.0E-20;

using Variables = Vec<double, MAX_VARIABLES>;

struct NllsqState {
    // per job
    JobMark job;
    int orthogonalSearchLimit = 0;  // consecutive side steps allowed: the job's variable count
    Variables p;                    // the last search direction
    // per call
    double TOLERG = 0.4;
    bool logWanted = true;
    double timeLeftAtLastDump = 0.0;
    double timeOfLastCheck = 0.0;
    bool dumpWritten = false;  // a periodic dump was written in the previous cycle
    int consecutiveSideSteps = 0;
    // work space
    Mat<double, MAX_VARIABLES, MAX_VARIABLES> triangle;
    Variables rhs, newGradient, Rp, QRp, u, w;
};
NllsqState state;

void startFresh(VecView variables, int N, double& heat);
void rotation(double a, double b, double& c, double& s, double& r);
void rotateColumns(MatView Q, int N, int k, double c, double s);
void rotateRows(MatView R, int N, int k, double c, double s);
bool sideStep(int N);
[[noreturn]] void notOptimisable(ConstVecView variables);
void updateFactors(int N, double P2);
double chargeTime();
void cycleLine(double heat, double t);
void timeOut(ConstVecView variables, int N, int M);
double length(ConstVecView v, int n);

}  // namespace

void NLLSQ(VecView variables, int count) {
    NllsqState& s = state;
    Nllco2Record& c = NLLCO2;
    TimdmpRecord& time = TIMDMP;
    TextFile& out = listing();
    int N = count;
    int M = N;

    // A. Start of every call. Deliberate: the side-step limit and the kept direction are renewed
    // in every job; a later job with more variables would otherwise give up after the first job's
    // count, and a direction of another length would seed its first side step.
    if (s.job.firstInJob()) {
        s.orthogonalSearchLimit = N;
        s.p.fill(0.0);
    }
    const bool restart = keyword("RESTART");
    s.logWanted = !keyword("NOLOG");
    MESAGE.optimiserMessage = 10;
    LAST.finalCalculation = 0;
    s.TOLERG = gnormCriterion(0.4);
    s.timeLeftAtLastDump = time.timeLeft;
    time.timeLeft -= SECOND() - TIMEC.jobStartTime;
    c.cycleCount = 0;
    c.cyclesSinceSideStep = 0;
    c.sideStepDirection = 1;
    s.dumpWritten = false;
    s.consecutiveSideSteps = 0;
    double heat = 0.0;

    if (restart) {
        // B. The state of the interrupted run; no evaluation here.
        PARSAV(0, N, M);
        NUMSCF.scfCount = c.savedScfCount;
        NLLSQI.functionCallCount = c.savedFunctionCalls;
        for (int i = 1; i <= N; ++i) variables(i) = c.savedVariables(i);
        s.timeOfLastCheck = SECOND();
        if (keyword("1SCF")) {
            MESAGE.optimiserMessage = 13;
            LAST.finalCalculation = 1;
            return;
        }
    } else {
        // C. The first evaluation and the identity as the factors.
        startFresh(variables, N, heat);
    }

    // D. The cycles.
    for (;;) {
        // D1-D3: the direction.
        const double g = std::sqrt(c.sumOfSquares);
        ++c.cycleCount;
        ++c.cyclesSinceSideStep;
        if (c.cyclesSinceSideStep >= SIDE_STEP_EVERY) {
            if (!sideStep(N)) return;
        } else {
            s.consecutiveSideSteps = 0;
            dampedLeastSquaresStep(ConstMatView(NLLCOM.workMatrix1), ConstMatView(NLLCOM.workMatrix2), c.gradientVector,
                                   g, N, MatView(s.triangle), VecView(s.rhs), VecView(s.p));
        }

        // D4. Its size.
        double sumOfMagnitudes = 0.0;
        for (int i = 1; i <= N; ++i) sumOfMagnitudes += std::abs(s.p(i));
        if (sumOfMagnitudes < SMALLEST_DIRECTION) notOptimisable(variables);
        const double previousNorm = c.workVectorNorm;
        const double P2 = std::max(DOT(s.p, s.p, N), SMALLEST_DIRECTION);
        c.workVectorNorm = std::sqrt(P2);

        // D5. The step scale follows the length of the direction.
        c.searchStepScale = std::min(c.searchStepScale, 1.0E20);
        if (c.cycleCount > 1) c.searchStepScale = std::min(c.searchStepScale * previousNorm / c.workVectorNorm, 1.0E30);
        if (c.workVectorNorm * c.searchStepScale < 1.0E-4) c.searchStepScale = 0.001 / c.workVectorNorm;

        // D6. The line search.
        for (int i = 1; i <= N; ++i) c.savedVariables(i) = variables(i);
        const double previousSumOfSquares = c.sumOfSquares;
        int flatFlag = 0;
        LOCMIN(M, variables, N, VecView(s.p), c.sumOfSquares, c.searchStepScale, VecView(s.newGradient), flatFlag,
               heat);

        if (c.sumOfSquares > previousSumOfSquares) {
            // D7. Failed: back to the start of the search, and a side step next.
            // Deliberate: after a flat bottom the larger sum of squares stays, so that the next
            // search can accept a point above the one it starts from.
            if (flatFlag == 0) c.sumOfSquares = previousSumOfSquares;
            for (int i = 1; i <= N; ++i) variables(i) = c.savedVariables(i);
            c.cyclesSinceSideStep = SIDE_STEP_EVERY;
            c.workVectorNorm = previousNorm;
            const double t = chargeTime();
            if (2.0 * t < time.timeLeft) continue;
            timeOut(variables, N, M);
            return;
        }

        // D8. Successful: the Broyden update of the factors by the step taken.
        updateFactors(N, P2);

        // D9. The tests on the step and on the sum of squares.
        if (std::sqrt(c.searchStepScale * P2) <= 1.0E-12 * length(variables, N) + 1.0E-10) {
            out.line("0TEST ON X SATISFIED, NUMBER OF FUNCTION CALLS = " + I(NLLSQI.functionCallCount, 5));
            LAST.finalCalculation = 1;
            return;
        }
        bool componentsSmall = true;
        for (int i = 1; i <= N; ++i)
            if (!(std::abs(c.gradientVector(i)) < s.TOLERG)) componentsSmall = false;
        if (c.sumOfSquares < 2.0 * N && componentsSmall) {
            out.line("0TEST ON SSQ SATISFIED, NUMBER OF FUNCTION CALLS = " + I(NLLSQI.functionCallCount, 5));
            LAST.finalCalculation = 1;
            return;
        }

        // D10. The cycle line.
        const double t = chargeTime();
        cycleLine(heat, t);

        // D11. The periodic dump.
        if (s.timeLeftAtLastDump - time.timeLeft > time.dumpInterval) {
            s.timeLeftAtLastDump = time.timeLeft;
            s.dumpWritten = true;
            for (int i = 1; i <= N; ++i) c.savedVariables(i) = variables(i);
            c.savedScfCount = NUMSCF.scfCount;
            // Deliberate: the call count goes with every dump, so a restart from a periodic dump
            // counts on from it.
            c.savedFunctionCalls = NLLSQI.functionCallCount;
            PARSAV(2, N, M);
        }

        // D12. The time check.
        if (2.0 * t < time.timeLeft) continue;
        timeOut(variables, N, M);
        return;
    }
}

void dampedLeastSquaresStep(ConstMatView Q, ConstMatView R, ConstVecView residual, double damping, int N,
                            MatView work, VecView rhs, VecView p) {
    // The triangle [R | b], b = -Q^T residual.
    for (int i = 1; i <= N; ++i) {
        double b = 0.0;
        for (int k = 1; k <= N; ++k) b -= Q(k, i) * residual(k);
        rhs(i) = b;
        for (int j = i; j <= N; ++j) work(i, j) = R(i, j);
    }
    // Each row damping x e_u (right-hand side 0) is rotated into rows u to N; p holds the row
    // while it is eliminated.
    for (int u = 1; u <= N; ++u) {
        for (int l = u; l <= N; ++l) p(l) = 0.0;
        p(u) = damping;
        double rowRhs = 0.0;
        for (int j = u; j <= N; ++j) {
            if (p(j) == 0.0) continue;
            double c = 0.0, s = 0.0, r = 0.0;
            rotation(work(j, j), p(j), c, s, r);
            work(j, j) = r;
            for (int l = j + 1; l <= N; ++l) {
                const double top = work(j, l);
                work(j, l) = c * top + s * p(l);
                p(l) = -s * top + c * p(l);
            }
            const double top = rhs(j);
            rhs(j) = c * top + s * rowRhs;
            rowRhs = -s * top + c * rowRhs;
        }
    }
    // Back substitution.
    for (int i = N; i >= 1; --i) {
        double sum = rhs(i);
        for (int l = i + 1; l <= N; ++l) sum -= work(i, l) * p(l);
        // Choice: a zero pivot (no damping and a singular R, which only a zero gradient gives
        // with a zero right-hand side) leaves that component at zero.
        p(i) = work(i, i) != 0.0 ? sum / work(i, i) : 0.0;
    }
}

namespace {

// The plane rotation (c, s) that turns (a, b) into (r, 0); b is not zero.
void rotation(double a, double b, double& c, double& s, double& r) {
    const double larger = std::max(std::abs(a), std::abs(b));
    const double smaller = std::min(std::abs(a), std::abs(b));
    r = larger * std::sqrt(1.0 + (smaller / larger) * (smaller / larger));
    c = a / r;
    s = b / r;
}

void rotateColumns(MatView Q, int N, int k, double c, double s) {
    for (int i = 1; i <= N; ++i) {
        const double left = Q(i, k);
        Q(i, k) = c * left + s * Q(i, k + 1);
        Q(i, k + 1) = -s * left + c * Q(i, k + 1);
    }
}

void rotateRows(MatView R, int N, int k, double c, double s) {
    for (int j = k + 1; j <= N; ++j) {
        const double top = R(k, j);
        R(k, j) = c * top + s * R(k + 1, j);
        R(k + 1, j) = -s * top + c * R(k + 1, j);
    }
}

}  // namespace

void broydenUpdate(MatView Q, MatView R, ConstVecView u, ConstVecView p, int N, VecView w) {
    // w = Q^T u, turned into a multiple of the first axis from the bottom up; R becomes upper
    // Hessenberg on the way.
    for (int j = 1; j <= N; ++j) {
        double sum = 0.0;
        for (int i = 1; i <= N; ++i) sum += Q(i, j) * u(i);
        w(j) = sum;
    }
    for (int k = N - 1; k >= 1; --k) {
        if (w(k + 1) == 0.0) continue;
        double c = 0.0, s = 0.0, r = 0.0;
        rotation(w(k), w(k + 1), c, s, r);
        w(k) = r;
        w(k + 1) = 0.0;
        rotateColumns(Q, N, k, c, s);
        R(k + 1, k) = -s * R(k, k);
        R(k, k) = c * R(k, k);
        rotateRows(R, N, k, c, s);
    }
    // Q^T u is now w(1) times the first axis, so Q (R + w(1) e1 p^T) = Q R + u p^T.
    // Deliberate: w(1), not |u|: where no rotation reached the first component (one variable,
    // or u along the first column of Q) it keeps its sign, and |u| would add the update with the
    // wrong sign.
    for (int j = 1; j <= N; ++j) R(1, j) += w(1) * p(j);
    // Back to upper triangular.
    for (int k = 1; k <= N - 1; ++k) {
        if (R(k + 1, k) == 0.0) continue;
        double c = 0.0, s = 0.0, r = 0.0;
        rotation(R(k, k), R(k + 1, k), c, s, r);
        R(k, k) = r;
        R(k + 1, k) = 0.0;
        rotateRows(R, N, k, c, s);
        rotateColumns(Q, N, k, c, s);
    }
}

namespace {

void startFresh(VecView variables, int N, double& heat) {
    Nllco2Record& c = NLLCO2;
    MatView Q(NLLCOM.workMatrix1);
    MatView R(NLLCOM.workMatrix2);
    optimiserEnergy(variables, true, heat, true, VecView(c.gradientVector), true);
    c.sumOfSquares = DOT(c.gradientVector, c.gradientVector, N);
    NLLSQI.functionCallCount = 1;
    for (int j = 1; j <= N; ++j)
        for (int i = 1; i <= N; ++i) {
            Q(i, j) = i == j ? 1.0 : 0.0;
            R(i, j) = i == j ? 1.0 : 0.0;
        }
    c.searchStepScale = 100.0 * (0.001 + 1.0E-6 * length(variables, N));
    state.timeOfLastCheck = SECOND();
}

// D3: -t times the k-th column of the reflection that maps the last direction onto the first
// axis, so orthogonal to it. False when the side steps are exhausted (code 10, the final
// evaluation due).
bool sideStep(int N) {
    NllsqState& s = state;
    Nllco2Record& c = NLLCO2;
    auto& p = s.p;
    ++s.consecutiveSideSteps;
    ++c.sideStepDirection;
    if (s.consecutiveSideSteps >= s.orthogonalSearchLimit) {
        listing().line(" " + X(5) + "ATTEMPT TO GO DOWNHILL IS UNSUCCESSFUL AFTER" + I(s.orthogonalSearchLimit, 5) +
                       X(5) + "ORTHOGONAL SEARCHES");
        LAST.finalCalculation = 1;
        return false;
    }
    int k = c.sideStepDirection;
    if (k > N) {
        k = 2;
        c.sideStepDirection = k;
    }
    c.cyclesSinceSideStep = 0;
    // Deliberate: the length of the direction itself. After a failed search the stored length
    // is that of the direction before it, and a reflection built with another length than the
    // vector's own is not orthogonal to it (after a failed first cycle the stored length is 0 and
    // the "side" step would be the failed direction again). Only a restart without a direction
    // takes the stored length: the side step is then -L^2 along axis k.
    const double own = length(p, N);
    const double L = own > 0.0 ? own : c.workVectorNorm;
    const double sign = p(1) < 0.0 ? -1.0 : 1.0;
    const double a = p(k);
    const double t = (std::abs(p(1)) + L) * L;
    p(1) = (p(1) + sign * L) * a;
    for (int j = 2; j <= N; ++j) p(j) *= a;
    p(k) -= t;
    return true;
}

[[noreturn]] void notOptimisable(ConstVecView variables) {
    TextFile& out = listing();
    out.line(" SYSTEM DOES NOT APPEAR TO BE OPTIMIZABLE.");
    out.line(" THIS CAN HAPPEN IF (A) IT WAS OPTIMIZED TO BEGIN WITH");
    out.line(std::string(" OR                 (B) IT IS NEITHER A GROUND NOR A") + " TRANSITION STATE");
    variablesIntoGeometry(variables);
    GEOUT(1);
    stopRun(STATUS_ERROR);
}

// D8: Q R + u p^T with u = (new gradient - gradient - step Q R p) / (step |p|^2), the Broyden
// update of the Jacobian by the step (step p) and the change of the gradient.
void updateFactors(int N, double P2) {
    NllsqState& s = state;
    Nllco2Record& c = NLLCO2;
    ConstMatView Q(NLLCOM.workMatrix1);
    ConstMatView R(NLLCOM.workMatrix2);
    const double step = c.searchStepScale;
    for (int i = 1; i <= N; ++i) {
        double sum = 0.0;
        for (int j = i; j <= N; ++j) sum += R(i, j) * s.p(j);
        s.Rp(i) = sum;
    }
    for (int i = 1; i <= N; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= N; ++j) sum += Q(i, j) * s.Rp(j);
        s.QRp(i) = sum;
    }
    const double d = step * P2;
    for (int i = 1; i <= N; ++i) {
        const double y = s.newGradient(i) - c.gradientVector(i) - step * s.QRp(i);
        c.gradientVector(i) = s.newGradient(i);
        // Choice: a search that came back to its start (step 0) has nothing to update with.
        s.u(i) = d != 0.0 ? y / d : 0.0;
    }
    if (d != 0.0)
        broydenUpdate(MatView(NLLCOM.workMatrix1), MatView(NLLCOM.workMatrix2), s.u, s.p, N, VecView(s.w));
}

// The time since the last check, charged to the job's time left.
double chargeTime() {
    const double now = SECOND();
    const double t = now - state.timeOfLastCheck;
    state.timeOfLastCheck = now;
    TIMDMP.timeLeft -= t;
    return t;
}

void cycleLine(double heat, double t) {
    NllsqState& s = state;
    const Nllco2Record& c = NLLCO2;
    const TimdmpRecord& time = TIMDMP;
    const double g = std::sqrt(c.sumOfSquares);
    if (s.dumpWritten) {
        listing().line("  RESTART FILE WRITTEN,  TIME LEFT:" + F(time.timeLeft, 9, 1) + " GRAD.:" + F(g, 10, 3) +
                       " HEAT:" + G(heat, 14, 7));
        s.dumpWritten = false;
        return;
    }
    const std::string line = " CYCLE:" + I(c.cycleCount, 5) + " TIME:" + F(std::min(t, 9999.99), 6, 1) +
                             " TIME LEFT:" + F(std::min(time.timeLeft, 9999999.9), 9, 1) + " GRAD.:" +
                             F(std::min(g, 999999.999), 10, 3) + " HEAT:" + G(heat, 14, 7);
    listing().line(line);
    if (s.logWanted) unit(LOG_UNIT).line(line);
}

// D12: the dump with its report; the caller gets code -1 and no final evaluation.
void timeOut(ConstVecView variables, int N, int M) {
    Nllco2Record& c = NLLCO2;
    c.savedFunctionCalls = NLLSQI.functionCallCount;
    for (int i = 1; i <= N; ++i) c.savedVariables(i) = variables(i);
    c.savedScfCount = NUMSCF.scfCount;
    PARSAV(1, N, M);
    MESAGE.optimiserMessage = -1;
}

double length(ConstVecView v, int n) { return std::sqrt(DOT(v, v, n)); }

}  // namespace

}  // namespace quorb
