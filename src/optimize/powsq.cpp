// POWSQ: the gradient-norm minimiser ("SIGMA"). Builds the matrix H of the gradient's
// derivatives by finite differences, one row per variable, takes the least-squares Newton
// direction from it, searches along it for the smallest gradient norm (SEARCH) and replaces one
// row of H per cycle by the change of the gradient along the search; dumps its state through
// POWSAV when the time runs out. It converges to the stationary point nearest the start, a
// minimum or a transition state.
// Owns, while it runs, NLLCOM (H in workMatrix1, B in workMatrix2, P in workMatrix3) and SCRACH
// (the eigenvectors of P). Also writes SIGMA2 (start values and after each update), MESAGE
// (optimiserMessage), LAST (finalCalculation), TIMDMP (timeLeft), NUMSCF (scfCount on a
// restart), GRADNT. Reads KEYWRD, NUMCAL, GEOVAR.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/optimiser_records.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "numeric/numeric.hpp"
#include "optimize/gnorm.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

constexpr double FINITE_DIFFERENCE_STEP = 0.00529167;  // 0.01 bohr, in Angstrom or radian
constexpr double EIGENVALUE_LIMIT = 1.0E-4;
constexpr double ROW_OFFSET = 1.0E-5;  // added to the diagonal of H so that no row is zero
constexpr int MATRIX_DONE = -99;       // nextHessianColumn once H is complete

using Variables = Vec<double, MAX_VARIABLES>;

struct PowsqState {
    // per job
    JobMark job;
    bool restart = false, logWanted = true, singleScf = false, times = false, debug = false;
    double tolerance = 0.4;
    int nextHessianColumn = 1;
    int cycles = 0;
    double cycleStart = 0.0, stepTime = 0.0, timeLeftAtLastDump = 0.0, lastCharge = 0.0;
    bool dumpWritten = false;
    Vec<int, 9> powStateWords;
    // kept between cycles
    Variables q, t, s, w, e1, e2, eigenvalues;
    Variables current;  // the gradient at the current variables
    double alpha = 0.0;
    bool searchStarted = false;
};
PowsqState state;

int& dumpScfCount() { return state.powStateWords(8); }
int& dumpMode() { return state.powStateWords(9); }

void prepareJob();
void restore(VecView variables, int NVAR);
void printVariables(ConstVecView variables, int NVAR);
void debugVector(const std::string& label, ConstVecView v, int NVAR, int perLine, int w, int d, int indent);
void buildMatrix(VecView variables, int NVAR, double& heat);
void normalise(int NVAR);
bool timeTest(VecView variables);
void searchDirection(int NVAR);
void updateRowAndColumn(int NVAR);
void cycleBookkeeping(double g, double heat);
void dump(VecView variables, int mode);
void finish(VecView variables, int NVAR, double& heat);
double largestMagnitude(ConstVecView v, int n);

// Less than two cycles' (or columns') time left.
// Deliberate: the limit counts as reached also when exactly two are left, so that " T=0" stops a
// job whose steps are too short for the clock to see; with any real limit the two readings agree.
bool outOfTime() { return TIMDMP.timeLeft <= 2.0 * state.stepTime; }

}  // namespace

void POWSQ(VecView variables, int count, double& heat) {
    PowsqState& s = state;
    GradntRecord& grad = GRADNT;
    Sigma2Record& sigma = SIGMA2;
    const int NVAR = std::abs(count);

    // 1-3. Once per job: settings, and the state of an interrupted run.
    if (s.job.firstInJob()) {
        prepareJob();
        if (s.restart) {
            restore(variables, NVAR);
            if (s.singleScf) {
                finish(variables, NVAR, heat);
                return;
            }
        }
    }

    // 4-6. The start point and its gradient.
    if (s.debug) printVariables(variables, NVAR);
    if (!s.restart) {
        for (int i = 1; i <= NVAR; ++i) grad.gradient(i) = 0.0;
        optimiserEnergy(variables, true, heat, true, VecView(grad.gradient), true);
        if (s.debug) debugVector(" STARTING GRADIENTS", grad.gradient, NVAR, 8, 9, 4, 3);
    }
    double g = std::sqrt(DOT(grad.gradient, grad.gradient, NVAR));
    for (int i = 1; i <= NVAR; ++i) {
        sigma.searchNextGradient(i) = grad.gradient(i);
        sigma.searchMinimumGradient(i) = grad.gradient(i);
        s.current(i) = grad.gradient(i);
    }

    // 7-12. The matrix H by finite differences, then its normalisation and B.
    if (s.nextHessianColumn > 0) {
        buildMatrix(variables, NVAR, heat);
        normalise(NVAR);
        s.stepTime *= 4.0;
        s.nextHessianColumn = MATRIX_DONE;
        if (!timeTest(variables)) return;
    }

    // 13-27. The cycles.
    for (;;) {
        searchDirection(NVAR);
        // Deliberate: the search starts from the gradient of the current point, which is not
        // the best point of the previous search when that search came back to its start.
        for (int i = 1; i <= NVAR; ++i) sigma.searchMinimumGradient(i) = s.current(i);
        const double before = g;
        SEARCH(variables, s.alpha, s.s, NVAR, g, s.searchStarted, heat);
        // The variables moved to the best point of the search only when it lowered the norm.
        if (g < before)
            for (int i = 1; i <= NVAR; ++i) s.current(i) = sigma.searchMinimumGradient(i);
        if (NVAR == 1 || largestMagnitude(s.current, NVAR) < s.tolerance) break;
        updateRowAndColumn(NVAR);
        for (int i = 1; i <= NVAR; ++i) sigma.searchNextGradient(i) = sigma.searchMinimumGradient(i);
        cycleBookkeeping(g, heat);
        if (!timeTest(variables)) return;
    }
    finish(variables, NVAR, heat);
}

namespace {

void prepareJob() {
    PowsqState& s = state;
    s.restart = keyword("RESTART");
    s.logWanted = !keyword("NOLOG");
    s.singleScf = keyword("1SCF");
    s.times = keyword("TIME");
    s.debug = keyword("POWSQ");
    s.cycleStart = SECOND();
    s.lastCharge = s.cycleStart;
    s.timeLeftAtLastDump = TIMDMP.timeLeft;
    s.cycles = 0;
    s.nextHessianColumn = 1;
    s.stepTime = 0.0;
    s.dumpWritten = false;
    s.powStateWords.fill(0);
    s.alpha = 0.0;
    LAST.finalCalculation = 0;
    s.tolerance = gnormCriterion(keyword("PREC") ? 0.01 : 0.4);
}

// 3. The dumped state, and where the run goes on.
void restore(VecView variables, int NVAR) {
    PowsqState& s = state;
    Sigma2Record& sigma = SIGMA2;
    dumpMode() = 0;
    POWSAV(MatView(NLLCOM.workMatrix1), VecView(sigma.searchMinimumGradient), variables,
           PackedView(NLLCOM.workMatrix3), s.nextHessianColumn, MatView(NLLCOM.workMatrix2),
           IntView(s.powStateWords));
    for (int i = 1; i <= NVAR; ++i) s.current(i) = sigma.searchMinimumGradient(i);
    if (s.singleScf) return;
    NUMSCF.scfCount = dumpScfCount();
    for (int i = 1; i <= NVAR; ++i) {
        GRADNT.gradient(i) = sigma.searchMinimumGradient(i);
        sigma.searchNextGradient(i) = sigma.searchMinimumGradient(i);
    }
    TextFile& out = listing();
    std::string line = " XPARAM";
    for (int i = 1; i <= NVAR; ++i) {
        if (i > 1 && (i - 1) % 6 == 0) {
            out.line(line);
            line.clear();
        }
        line += F(variables(i), 10, 6);
    }
    out.line(line);
    out.line("");
    out.line("");
    if (s.nextHessianColumn > 0)
        out.line(X(10) + " RESTARTING AT POINT" + I(s.nextHessianColumn, 3));
    else
        out.line(X(10) + "RESTARTING IN OPTIMISATION" + " ROUTINES");
}

// Debug: each variable's atom and coordinate and value, five to a line.
void printVariables(ConstVecView variables, int NVAR) {
    const GeovarRecord& var = GEOVAR;
    TextFile& out = listing();
    out.line(" XPARAM");
    std::string line;
    for (int i = 1; i <= NVAR; ++i) {
        line += I(var.variableLocation(1, i), 3) + I(var.variableLocation(2, i), 3) + F(variables(i), 10, 4);
        if (i % 5 == 0 || i == NVAR) {
            out.line(line);
            line.clear();
        }
    }
}

// A label line (when given), then the vector perLine to a line, each line after indent blanks.
void debugVector(const std::string& label, ConstVecView v, int NVAR, int perLine, int w, int d, int indent) {
    TextFile& out = listing();
    if (!label.empty()) out.line(label);
    for (int first = 1; first <= NVAR; first += perLine) {
        std::string line = X(indent);
        for (int i = first; i <= std::min(NVAR, first + perLine - 1); ++i) line += F(v(i), w, d);
        out.line(line);
    }
}

// Debug: a matrix over the variables row by row, eight to a line.
void debugMatrix(const std::string& title, ConstMatView m, int NVAR) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + title);
    for (int i = 1; i <= NVAR; ++i) {
        std::string line;
        for (int j = 1; j <= NVAR; ++j) {
            line += F(m(i, j), 10, 4);
            if (j % 8 == 0 || j == NVAR) {
                out.line(line);
                line.clear();
            }
        }
    }
}

// 7. Row i of H from the gradient at variable i raised by the step, with the time check after
// every column.
void buildMatrix(VecView variables, int NVAR, double& heat) {
    PowsqState& s = state;
    GradntRecord& grad = GRADNT;
    const Sigma2Record& sigma = SIGMA2;
    MatView H(NLLCOM.workMatrix1);
    TimdmpRecord& time = TIMDMP;
    TextFile& out = listing();
    for (int i = s.nextHessianColumn; i <= NVAR; ++i) {
        const double columnStart = SECOND();
        variables(i) += FINITE_DIFFERENCE_STEP;
        optimiserEnergy(variables, true, heat, true, VecView(grad.gradient), true);
        if (s.debug) {
            // The column number, then the gradient eight to a line, the continuation lines
            // indented as far as the number.
            std::string line = I(i, 3);
            for (int j = 1; j <= NVAR; ++j) {
                line += F(grad.gradient(j), 9, 4);
                if (j % 8 == 0 || j == NVAR) {
                    out.line(line);
                    line = X(3);
                }
            }
        }
        grad.gradient(i) += ROW_OFFSET;
        variables(i) -= FINITE_DIFFERENCE_STEP;
        for (int j = 1; j <= NVAR; ++j)
            H(i, j) = -(grad.gradient(j) - sigma.searchNextGradient(j)) / FINITE_DIFFERENCE_STEP;
        const double now = SECOND();
        s.stepTime = now - columnStart;
        s.cycleStart = now;
        // Deliberate: every column is charged to the time left (the time since the last charge,
        // so the first evaluation is counted too); otherwise a limit that runs out while the
        // matrix is built would go unnoticed and no periodic dump would ever be due.
        time.timeLeft -= now - s.lastCharge;
        s.lastCharge = now;
        if (s.times) out.line(" TIME FOR STEP:" + F(s.stepTime, 8, 2) + " LEFT" + F(time.timeLeft, 8, 2));
        if (time.dumpInterval < s.timeLeftAtLastDump - time.timeLeft) {
            s.timeLeftAtLastDump = time.timeLeft;
            s.dumpWritten = true;
            s.nextHessianColumn = i;
            dump(variables, 2);
        }
        if (outOfTime()) {
            s.nextHessianColumn = i;
            dump(variables, 1);
            // Deliberate: an orderly end after the time limit, not an error.
            stopRun(STATUS_NORMAL);
        }
        s.nextHessianColumn = i + 1;
    }
    if (s.debug) debugMatrix("UN-NORMALIZED HESSIAN MATRIX", H, NVAR);
}

// 9-10. Every row of H to unit length; B holds twice the scale factors.
void normalise(int NVAR) {
    PowsqState& s = state;
    MatView H(NLLCOM.workMatrix1);
    MatView B(NLLCOM.workMatrix2);
    for (int i = 1; i <= NVAR; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= NVAR; ++j) sum += H(i, j) * H(i, j);
        s.w(i) = 1.0 / std::sqrt(sum);
        for (int j = 1; j <= NVAR; ++j) H(i, j) *= s.w(i);
    }
    if (s.debug) debugMatrix("HESSIAN MATRIX", H, NVAR);
    for (int j = 1; j <= NVAR; ++j)
        for (int i = 1; i <= NVAR; ++i) B(i, j) = 0.0;
    for (int i = 1; i <= NVAR; ++i) B(i, i) = 2.0 * s.w(i);
}

// 27. The periodic dump, then the time-out dump when less than two cycles' time is left. False
// after the time-out dump (code -1).
bool timeTest(VecView variables) {
    PowsqState& s = state;
    TimdmpRecord& time = TIMDMP;
    if (time.dumpInterval < s.timeLeftAtLastDump - time.timeLeft) {
        s.timeLeftAtLastDump = time.timeLeft;
        s.dumpWritten = true;
        dump(variables, 2);
    }
    if (outOfTime()) {
        dump(variables, 1);
        MESAGE.optimiserMessage = -1;
        return false;
    }
    return true;
}

// 13-17. The least-squares Newton direction s = B P^-1 H g, P = H H^T; the lowest eigenvector of
// P when P is nearly singular.
void searchDirection(int NVAR) {
    PowsqState& s = state;
    ConstMatView H(NLLCOM.workMatrix1);
    ConstMatView B(NLLCOM.workMatrix2);
    PackedView P(NLLCOM.workMatrix3);
    MatView v(SCRACH.scratchArea.data, NVAR);
    for (int i = 1; i <= NVAR; ++i) {
        for (int j = 1; j <= i; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= NVAR; ++k) sum += H(i, k) * H(j, k);
            P(packedIndex(i, j)) = sum;
        }
        double sum = 0.0;
        for (int j = 1; j <= NVAR; ++j) sum += H(i, j) * s.current(j);
        s.q(i) = sum;
    }
    if (s.debug) {
        listing().line("");
        listing().line(X(10) + "P MATRIX IN POWSQ");
        // Choice: numbered rows and columns; they are variables, never atoms or orbitals.
        VECPRT(P, -NVAR);
    }
    RSP(P, NVAR, 1, VecView(s.eigenvalues), v);
    if (s.eigenvalues(1) < EIGENVALUE_LIMIT) {
        for (int i = 1; i <= NVAR; ++i) s.t(i) = v(i, 1);
    } else {
        for (int i = 1; i <= NVAR; ++i)
            for (int j = 1; j <= i; ++j) {
                double sum = 0.0;
                for (int k = 1; k <= NVAR; ++k) sum += v(i, k) * v(j, k) / s.eigenvalues(k);
                P(packedIndex(i, j)) = sum;
            }
        SUPDOT(VecView(s.t), P, s.q, NVAR, 1);
    }
    for (int i = 1; i <= NVAR; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= NVAR; ++j) sum += B(i, j) * s.t(j);
        s.s(i) = sum;
    }
    if (s.debug) debugVector(" SEARCH VECTOR", s.s, NVAR, 8, 10, 5, 0);
}

// 21-24. The change of the gradient along the search, without its component along the gradient,
// replaces the row of H that contributed most to the direction.
void updateRowAndColumn(int NVAR) {
    PowsqState& s = state;
    const Sigma1Record& steps = SIGMA1;
    const Sigma2Record& sigma = SIGMA2;
    MatView H(NLLCOM.workMatrix1);
    MatView B(NLLCOM.workMatrix2);
    const double interval = steps.searchMinimumStep - steps.searchNextStep;
    // Deliberate: two points at the same step give no difference; H and B then stay.
    if (interval == 0.0) return;
    const auto& m = sigma.searchMinimumGradient;
    for (int i = 1; i <= NVAR; ++i) s.e1(i) = (sigma.searchMinimumGradient(i) - sigma.searchNextGradient(i)) / interval;
    const double mm = DOT(m, m, NVAR);
    const double along = mm != 0.0 ? DOT(s.e1, m, NVAR) / mm : 0.0;
    for (int i = 1; i <= NVAR; ++i) s.e2(i) = s.e1(i) - along * m(i);
    const double e2e2 = DOT(s.e2, s.e2, NVAR);
    // Deliberate: a change all along the gradient leaves nothing to put in; H and B stay.
    if (e2e2 == 0.0) return;
    const double scale = 1.0 / std::sqrt(e2e2);
    for (int i = 1; i <= NVAR; ++i) {
        s.e2(i) *= scale;
        s.s(i) *= scale;
    }
    int k = 1;
    double largest = -1.0E20;
    for (int i = 1; i <= NVAR; ++i)
        if (std::abs(s.q(i) * s.t(i)) > largest) {
            largest = std::abs(s.q(i) * s.t(i));
            k = i;
        }
    for (int j = 1; j <= NVAR; ++j) H(k, j) = -s.e2(j);
    for (int i = 1; i <= NVAR; ++i) B(i, k) = s.s(i) / BOHR_ANGSTROM;
}

// 26. The time of the cycle and its line.
void cycleBookkeeping(double g, double heat) {
    PowsqState& s = state;
    TimdmpRecord& time = TIMDMP;
    TextFile& out = listing();
    const double now = SECOND();
    ++s.cycles;
    time.timeLeft -= now - s.cycleStart;
    s.stepTime = now - s.cycleStart;
    s.cycleStart = now;
    s.lastCharge = now;
    std::string line;
    if (!s.dumpWritten) {
        line = " CYCLE:" + I(s.cycles, 5) + " TIME:" + F(std::min(s.stepTime, 9999.99), 6, 1) + " TIME LEFT:" +
               F(std::min(time.timeLeft, 9999999.9), 9, 1) + " GRAD.:" + F(std::min(g, 999999.999), 10, 3) +
               " HEAT:" + G(heat, 14, 7);
    } else {
        line = "  RESTART FILE WRITTEN,  TIME LEFT:" + F(time.timeLeft, 9, 1) + " GRAD.:" + F(g, 10, 3) + " HEAT:" +
               G(heat, 14, 7);
        s.dumpWritten = false;
    }
    out.line(line);
    if (s.logWanted) unit(LOG_UNIT).line(line);
    if (s.times) out.line(" TIME FOR STEP:" + F(s.stepTime, 8, 2) + " LEFT" + F(time.timeLeft, 8, 2));
}

// The dump of the current state; mode 1 with the time-up report.
void dump(VecView variables, int mode) {
    PowsqState& s = state;
    dumpMode() = mode;
    dumpScfCount() = NUMSCF.scfCount;
    // The gradient dumped is that of the dumped point: the start gradient while H is built, the
    // current one in the cycles (not the best point of the last search, which may lie elsewhere).
    POWSAV(MatView(NLLCOM.workMatrix1), VecView(s.current), variables, PackedView(NLLCOM.workMatrix3),
           s.nextHessianColumn, MatView(NLLCOM.workMatrix2), IntView(s.powStateWords));
}

// 28. The final evaluation at the current variables; the gradient reported is the one the
// minimiser holds for them.
void finish(VecView variables, int NVAR, double& heat) {
    const PowsqState& s = state;
    GradntRecord& grad = GRADNT;
    for (int i = 1; i <= NVAR; ++i) grad.gradient(i) = 0.0;
    LAST.finalCalculation = 1;
    optimiserEnergy(variables, true, heat, true, VecView(grad.gradient), true);
    for (int i = 1; i <= NVAR; ++i) grad.gradient(i) = s.current(i);
    grad.gradientNorm = std::sqrt(DOT(grad.gradient, grad.gradient, NVAR));
    MESAGE.optimiserMessage = s.singleScf ? 13 : 11;
}

double largestMagnitude(ConstVecView v, int n) {
    double m = 0.0;
    for (int i = 1; i <= n; ++i) m = std::max(m, std::abs(v(i)));
    return m;
}

}  // namespace

}  // namespace quorb
