// EF: eigenvector following, the optimiser of " EF" (a minimum of the heat) and " TS" (a
// transition state). It keeps an explicit Hessian over the variables, diagonalises it in every
// cycle and steps along its eigenvectors (FORMD): Newton-Raphson when the Hessian has the wanted
// structure, otherwise a rational-function step that maximises along one followed mode (" TS")
// and minimises along the others, inside a trust radius adapted by the ratio of the actual to
// the predicted change of the heat. Steps that make things worse are taken back.
// Owns the state of the search between calls. Also writes OPTEF, NLLCOM (the Hessian in
// workMatrix1), GRADNT, GEOM, MESAGE (optimiserMessage), LAST (finalCalculation), TIMDMP
// (timeLeft). Reads GEOVAR, GEOSYM, GEOKST, MOLKST, TIMEC, KEYWRD.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/optimiser_records.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"
#include "numeric/numeric.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"
#include "optimize/restart_files.hpp"

namespace quorb {

namespace {

constexpr double ZERO_EIGENVALUE = 1.0E-6;  // Hessian eigenvalues below this count as exactly 0
constexpr double FLAT_SHIFT = 0.01;         // |shift - b| below which a mode predicts no change
constexpr double SMALL_CHANGE = 0.02;       // kcal/mol: changes of the heat the ratio does not judge
constexpr double LARGE_GRADIENT = 5.0;      // gradient norm above which the trust radius adapts
constexpr double NO_PREDICTION = 1.0E-12;   // kcal/mol: a predicted change this small gives no ratio
constexpr double FULL_STEP_SLACK = 1.0E-6;
constexpr int NEGATIVES_PER_LINE = 6;

// Kept between calls; EFSTR starts the options and counters of every search.
struct EfState {
    EfOptions options;
    EfProgress progress;
    Vec<double, MAX_VARIABLES> hessianEigenvalues, modeGradient;
    // Undo copies of the start of the cycle.
    Vec<double, MAX_VARIABLES> savedEigenvalues, savedModeGradient, savedPreviousGradient;
    Mat<double, MAX_VARIABLES, MAX_VARIABLES> savedHessian, savedEigenvectors;
    double undoHeat = 0.0, undoStepLength = 0.0, undoTrustRadius = 0.0;
    // Work space of the update and of the diagonalisation.
    Vec<double, MAX_VARIABLES> updateWork1, updateWork2;
    Vec<double, MAX_VARIABLES*(MAX_VARIABLES + 1) / 2> packedHessian;
    Vec<double, MAX_VARIABLES * MAX_VARIABLES> eigenvectorWork;
};
EfState state;

// One call of EF.
struct Call {
    int n = 0;
    bool ts = false;               // the transition-state flag
    double overlapTrustFloor = 0.0;
    int cycle = 0;                 // cycles of this call
    bool undo = false;
    double heatBefore = 0.0;       // heat and gradient norm at the start of the step
    double normBefore = 0.0;
    double cycleTime = 0.0;
    int negativeCount = -1;        // negative eigenvalues of the last diagonalised Hessian
    double predictedChange = 0.0, actualChange = 0.0, changeRatio = 0.0;
    bool ratioDefined = true;
};

double norm(ConstVecView v, int n) { return n > 0 ? std::sqrt(DOT(v, v, n)) : 0.0; }
void saveForUndo(int n);
void printPoint(ConstVecView x, int n);
bool timeShort(const Call& c);
void cycleLine(const Call& c, double heat);
bool variablesAreCartesian(int n);
void diagonalise(int n);
void countNegatives(Call& c);
bool takeStep(VecView x, double& heat, Call& c);
void printStep(int n);
void adaptTrustRadius(Call& c);
void dumpOnSchedule(VecView x, double heat, const Call& c);
void writeDump(VecView x, double heat, int mode);
void endConverged(VecView x, double& heat, const Call& c);
void endAtTrustRadius(VecView x, double& heat, const Call& c);
[[noreturn]] void endForLack(VecView x, double heat, const Call& c);

}  // namespace

void EF(VecView variables, int count, double& heat) {
    EfState& s = state;
    OptefRecord& ef = OPTEF;
    EfOptions& o = s.options;
    EfProgress& p = s.progress;
    GradntRecord& grad = GRADNT;
    VecView gradient(grad.gradient);
    TextFile& out = listing();
    Call c;
    c.n = count;

    // Start: options, restore and first evaluation; the early ends; the start Hessian.
    EFSTR(variables, heat, o, p, c.n);
    const int n = c.n;
    c.ts = ef.transitionStateSearch == 1;
    c.overlapTrustFloor = o.recalculationInterval == 1 ? 0.001 : 0.005;
    c.undo = false;
    if (o.singleScfJob) {
        grad.gradientNorm = norm(gradient, n);
        MESAGE.optimiserMessage = 1;
        return;
    }
    if (norm(gradient, n) < o.gradientCutoff) {
        MESAGE.optimiserMessage = 2;
        LAST.finalCalculation = 1;
        return;
    }
    if (o.hessianStartIndex > 0) GETHES(variables, o.hessianOption, n, o.hessianStartIndex, heat);
    c.cycle = 0;
    MESAGE.optimiserMessage = 0;

    for (;;) {
        // 1-3. Undo copies; a recalculated or updated Hessian.
        saveForUndo(n);
        if (p.stepsSinceHessian() >= o.recalculationInterval) {
            o.hessianStartIndex = 1;
            p.stepsSinceHessian() = 0;
            if (o.hessianOption != 3) o.hessianOption = 1;
            GETHES(variables, o.hessianOption, n, o.hessianStartIndex, heat);
        }
        if (p.stepsSinceHessian() > 0)
            UPDHES(VecView(s.updateWork1), VecView(s.updateWork2), n, o.updateOption);
        if (ef.printLevel >= 2) printPoint(variables, n);

        // 5-6. The time of the cycle, then the cycle line.
        grad.gradientNorm = norm(gradient, n);
        p.currentClock = SECOND();
        if (c.cycle == 0) p.previousClock = TIMEC.jobStartTime;
        ++c.cycle;
        c.cycleTime = std::max(p.currentClock - p.previousClock, 0.0);
        TIMDMP.timeLeft -= c.cycleTime;
        p.previousClock = p.currentClock;
        if (timeShort(c)) endForLack(variables, heat, c);
        cycleLine(c, heat);

        // 7-9. Convergence, and the point the step starts from.
        ++p.stepsSinceHessian();
        ++ef.stepCount;
        const double GN = norm(gradient, n);
        if (GN < o.gradientCutoff) {
            c.normBefore = GN;
            endConverged(variables, heat, c);
            return;
        }
        c.heatBefore = heat;
        c.normBefore = GN;
        for (int i = 1; i <= n; ++i) ef.efPreviousGradient(i) = gradient(i);

        // 10-15. Projection, diagonalisation, print, the gradient along the modes.
        if (n == 3 * MOLKST.realAtomCount) {
            if (ef.stepCount == 1) {
                out.line(X(1) + "WARNING! EXACTLY 3N VARIABLES. EF ASSUMES THIS IS A" + " CARTESIAN OPTIMIZATION.");
                out.line(X(1) + "IF THE OPTIMIZATION IS" + " IN INTERNAL COORDINATES, EF WILL NOT WORK");
            }
            // Deliberate: internal coordinates that happen to number 3N are not projected.
            if (variablesAreCartesian(n)) PRJFC(NLLCOM.workMatrix1, variables, n);
        }
        diagonalise(n);
        if (ef.printLevel >= 3) PRTHES(s.hessianEigenvalues, n);
        if (o.maximumSteps == 0) {
            ef.stepCount = 0;
            endForLack(variables, heat, c);
        }
        countNegatives(c);
        for (int i = 1; i <= n; ++i)
            s.modeGradient(i) = s.hessianEigenvalues(i) == 0.0
                                    ? 0.0
                                    : DOT(ConstVecView(ef.hessianEigenvectors.column(i), n), gradient, n);

        // 16-23. The step, its evaluation, and the rejections and undos.
        if (!takeStep(variables, heat, c)) {
            endAtTrustRadius(variables, heat, c);
            return;
        }

        // 24-30. Print, the undo values, the trust radius, the cycle limit, the dump.
        printStep(n);
        s.undoTrustRadius = o.trustRadius;
        s.undoStepLength = ef.stepLength;
        s.undoHeat = c.heatBefore;
        if (o.trustRadiusUpdate && c.ratioDefined) adaptTrustRadius(c);
        if (ef.printLevel > 0) out.line(X(5) + "CURRENT TRUST RADIUS = " + F(o.trustRadius, 7, 5));
        if (o.trustRadius < o.minimumTrustRadius) {
            endAtTrustRadius(variables, heat, c);
            return;
        }
        if (ef.stepCount >= o.maximumSteps) endForLack(variables, heat, c);
        dumpOnSchedule(variables, heat, c);
    }
}

namespace {

void copyMatrix(const Mat<double, MAX_VARIABLES, MAX_VARIABLES>& from, Mat<double, MAX_VARIABLES, MAX_VARIABLES>& to,
                int n) {
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) to(i, j) = from(i, j);
}

void copyVector(ConstVecView from, VecView to, int n) {
    for (int i = 1; i <= n; ++i) to(i) = from(i);
}

void saveForUndo(int n) {
    EfState& s = state;
    const OptefRecord& ef = OPTEF;
    copyVector(s.modeGradient, s.savedModeGradient, n);
    copyVector(ef.efPreviousGradient, s.savedPreviousGradient, n);
    copyVector(s.hessianEigenvalues, s.savedEigenvalues, n);
    copyMatrix(NLLCOM.workMatrix1, s.savedHessian, n);
    copyMatrix(ef.hessianEigenvectors, s.savedEigenvectors, n);
}

// The geometry, the variables with their locations, five to a line, and the gradient.
void printPoint(ConstVecView x, int n) {
    const GeovarRecord& var = GEOVAR;
    TextFile& out = listing();
    GEOUT(1);
    out.line(" XPARAM ");
    for (int first = 1; first <= n; first += 5) {
        std::string text;
        for (int i = first; i <= std::min(n, first + 4); ++i)
            text += I(var.variableLocation(1, i), 3) + I(var.variableLocation(2, i), 3) + F(x(i), 10, 4);
        out.line(text);
    }
    out.line(" GRADIENTS");
    writeValueLines(out, X(3), X(3), GRADNT.gradient, n, 9, 3);
}

// Deliberate: no time left at all ends the search too, also when the clock has not moved during
// the cycle (a limit of " T=0" with a cycle too short for the clock to see).
bool timeShort(const Call& c) { return 2.0 * c.cycleTime > TIMDMP.timeLeft || TIMDMP.timeLeft <= 0.0; }

void cycleLine(const Call& c, double heat) {
    EfState& s = state;
    const std::string tail = " TIME LEFT:" + F(std::min(TIMDMP.timeLeft, 9999999.9), 9, 1) + " GRAD.:" +
                             F(std::min(GRADNT.gradientNorm, 999999.999), 10, 3) + " HEAT:" + G(heat, 13, 7);
    const std::string text = s.progress.dumpJustWritten
                                 ? " RESTART FILE WRITTEN,  " + tail
                                 : " CYCLE:" + I(OPTEF.stepCount + 1, 4) + " TIME:" +
                                       F(std::min(c.cycleTime, 9999.99), 7, 2) + tail;
    listing().line(text);
    if (s.options.logWanted) unit(LOG_UNIT).line(text);
}

// True when the variables are the x, y, z of the real atoms, atom after atom, in Cartesian input.
bool variablesAreCartesian(int n) {
    const GeokstRecord& geo = GEOKST;
    const GeovarRecord& var = GEOVAR;
    if (geo.bondPartner(1) != 99) return false;
    int k = 0;
    for (int atom = 1; atom <= geo.atomCount && k < n; ++atom) {
        const int el = geo.atomElement(atom);
        if (el == DUMMY_ATOM || el == TRANSLATION_VECTOR) continue;
        for (int c = 1; c <= 3; ++c) {
            ++k;
            if (var.variableLocation(1, k) != atom || var.variableLocation(2, k) != c) return false;
        }
    }
    return k == n;
}

// The Hessian's upper triangle, column after column, into the packed solver; eigenvalues
// ascending, the tiny ones exactly 0.
void diagonalise(int n) {
    EfState& s = state;
    OptefRecord& ef = OPTEF;
    const auto& H = NLLCOM.workMatrix1;
    PackedView a(s.packedHessian);
    int ij = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) a(++ij) = H(j, i);
    MatView vectors(s.eigenvectorWork.ptr(), std::max(n, 1));
    RSP(a, n, 1, s.hessianEigenvalues, vectors);
    for (int i = 1; i <= n; ++i) {
        if (!std::isfinite(s.hessianEigenvalues(i)))
            stopWithLines({"", " THE HESSIAN HOLDS VALUES THAT ARE NOT NUMBERS: EIGENVECTOR FOLLOWING CANNOT GO ON",
                           " CHECK THE GEOMETRY AND THE SCF OF THE POINTS EVALUATED"});
        if (std::abs(s.hessianEigenvalues(i)) < ZERO_EIGENVALUE) s.hessianEigenvalues(i) = 0.0;
    }
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) ef.hessianEigenvectors(i, j) = vectors(i, j);
}

void countNegatives(Call& c) {
    const EfState& s = state;
    c.negativeCount = 0;
    for (int i = 1; i <= c.n; ++i)
        if (s.hessianEigenvalues(i) < 0.0) ++c.negativeCount;
    if (OPTEF.printLevel <= 0) return;
    TextFile& out = listing();
    out.line("");
    const std::string head = X(10) + "HESSIAN HAS" + I(c.negativeCount, 3) + " NEGATIVE EIGENVALUE(S)";
    // Choice: more than six negative eigenvalues continue on lines of six under the first ones.
    std::string text = head;
    for (int i = 1; i <= c.negativeCount; ++i) {
        text += F(s.hessianEigenvalues(i), 7, 1);
        if (i % NEGATIVES_PER_LINE == 0 && i < c.negativeCount) {
            out.line(text);
            text = X(static_cast<int>(head.size()));
        }
    }
    out.line(text);
    out.line("");
}

// Every variable changes by sign x the step; the geometry follows.
void moveVariables(VecView x, int n, double sign) {
    const OptefRecord& ef = OPTEF;
    for (int i = 1; i <= n; ++i) x(i) += sign * ef.efStep(i);
    variablesIntoGeometry(x);
}

// The change of the heat that the quadratic model predicts for the step.
double predictedChange(const Call& c) {
    const EfState& s = state;
    const OptefRecord& ef = OPTEF;
    const int IT = ef.followedModeNumber == 0 ? 1 : ef.followedModeNumber;
    double sum = 0.0;
    for (int i = 1; i <= c.n; ++i) {
        const double shift = (c.ts && i == IT) ? ef.lambdaMaximised : ef.lambdaMinimised;
        const double b = s.hessianEigenvalues(i);
        const double t = std::abs(shift - b) < FLAT_SHIFT ? 0.0 : ef.stepScale * s.modeGradient(i) / (shift - b);
        sum += t * s.modeGradient(i) + 0.5 * t * t * b;
    }
    return sum;
}

// The previous step taken back, with the Hessian, eigenvectors and mode gradient it was made
// from. False when the halved trust radius falls below its minimum.
bool undoPreviousStep(VecView x, double& heat, Call& c) {
    EfState& s = state;
    OptefRecord& ef = OPTEF;
    EfOptions& o = s.options;
    const int n = c.n;
    TextFile& out = listing();
    if (ef.printLevel > 0) out.line(" " + std::string("      Now undoing previous step"));
    c.heatBefore = s.undoHeat;
    o.trustRadius = s.undoTrustRadius;
    ef.stepLength = s.undoStepLength;
    copyVector(s.savedModeGradient, s.modeGradient, n);
    copyVector(s.savedPreviousGradient, ef.efPreviousGradient, n);
    copyVector(s.savedEigenvalues, s.hessianEigenvalues, n);
    copyMatrix(s.savedHessian, NLLCOM.workMatrix1, n);
    copyMatrix(s.savedEigenvectors, ef.hessianEigenvectors, n);
    moveVariables(x, n, -1.0);
    // Deliberate: the heat and the gradient are those of the point returned to, so that an end
    // here reports them and not those of the point left.
    heat = s.undoHeat;
    copyVector(ef.efPreviousGradient, GRADNT.gradient, n);
    o.trustRadius = 0.5 * std::min(ef.stepLength, o.trustRadius);
    --ef.stepCount;
    s.undoTrustRadius = o.trustRadius;
    s.undoStepLength = ef.stepLength;
    if (o.trustRadius < o.minimumTrustRadius) return false;
    if (ef.printLevel > 0) out.line(" " + std::string("      Finish undoing, now going for new step"));
    return true;
}

// Items 16 to 23: a step is formed, taken and evaluated; a rejected step is taken back with a
// halved trust radius and formed anew, as is the previous step when the mode following asks.
// False when the trust radius falls below its minimum.
bool takeStep(VecView x, double& heat, Call& c) {
    EfState& s = state;
    OptefRecord& ef = OPTEF;
    EfOptions& o = s.options;
    VecView gradient(GRADNT.gradient);
    const int n = c.n;
    TextFile& out = listing();
    for (;;) {
        FORMD(s.hessianEigenvalues, s.modeGradient, n, o.trustRadius, c.overlapTrustFloor, c.ts, c.undo,
              o.scaleLongStep, o.newtonRaphsonFirst);
        if (c.undo) {
            if (!undoPreviousStep(x, heat, c)) return false;
            continue;
        }
        moveVariables(x, n, 1.0);
        c.predictedChange = predictedChange(c);
        optimiserEnergy(x, true, heat, true, gradient, true);
        const double newNorm = o.gradientNormTest ? norm(gradient, n) : 0.0;
        c.actualChange = heat - c.heatBefore;
        // Choice: a predicted change too small to divide by (a step of about zero length) is
        // not judged by the ratio and leaves the trust radius alone.
        c.ratioDefined = std::abs(c.predictedChange) >= NO_PREDICTION;
        c.changeRatio = c.ratioDefined ? c.actualChange / c.predictedChange : 0.0;
        if (ef.printLevel > 0)
            out.line(X(5) + "ACTUAL, PREDICTED ENERGY CHANGE, RATIO" + F(c.actualChange, 10, 3) +
                     F(c.predictedChange, 10, 3) + F(c.changeRatio, 10, 5));

        const double reduced = 0.5 * std::min(ef.stepLength, o.trustRadius);
        const bool print = ef.printLevel > 0;
        bool rejected = false;
        if (!c.ts && heat > c.heatBefore) {
            rejected = true;
            if (print)
                out.line(X(1) + "energy raises " + F(heat, 10, 4) + " rejecting step, " + "reducing dmax to" +
                         F(reduced, 7, 4));
        }
        if (o.gradientNormTest && newNorm > c.normBefore) {
            rejected = true;
            if (print)
                out.line(X(1) + "gradient norm raises " + F(newNorm, 10, 4) + " rejecting step, " +
                         "reducing dmax to" + F(reduced, 7, 4));
        }
        if (c.ts && c.ratioDefined && (c.changeRatio < ef.ratioMinimum || c.changeRatio > ef.ratioMaximum) &&
            (std::abs(c.predictedChange) > SMALL_CHANGE || std::abs(c.actualChange) > SMALL_CHANGE)) {
            rejected = true;
            if (print) out.line(X(1) + "unacceptable ratio," + " rejecting step, reducing dmax to" + F(reduced, 7, 4));
        }
        if (!rejected) return true;

        moveVariables(x, n, -1.0);
        // Deliberate: back at the start of the step, its heat and gradient stand again.
        heat = c.heatBefore;
        copyVector(ef.efPreviousGradient, gradient, n);
        o.trustRadius = reduced;
        if (o.trustRadius < o.minimumTrustRadius) return false;
    }
}

void printStep(int n) {
    const OptefRecord& ef = OPTEF;
    TextFile& out = listing();
    if (ef.printLevel > 0) out.line(X(5) + "STEPSIZE USED IS" + F(ef.stepLength, 9, 5));
    if (ef.printLevel >= 2) {
        out.line(" CALCULATED STEP");
        writeValueLines(out, X(3), X(3), ef.efStep, n, 9, 5);
    }
}

// Shrinks the trust radius after a poor prediction, grows it after a good full step, and keeps
// it at 0.1 or more while the gradient and the changes are small.
void adaptTrustRadius(Call& c) {
    EfOptions& o = state.options;
    const OptefRecord& ef = OPTEF;
    const double ratio = c.changeRatio;
    const double predicted = std::abs(c.predictedChange);
    const double actual = std::abs(c.actualChange);
    if (c.normBefore > LARGE_GRADIENT || predicted > SMALL_CHANGE || actual > SMALL_CHANGE) {
        if (ratio >= 3.0 || (c.ts && ratio <= 0.1)) o.trustRadius = 0.5 * std::min(ef.stepLength, o.trustRadius);
        const bool fullStep = ef.stepLength > o.trustRadius - FULL_STEP_SLACK;
        const bool goodRatio = c.ts ? (ratio >= 0.75 && ratio <= 4.0 / 3.0) : ratio >= 0.5;
        if (fullStep && goodRatio) {
            o.trustRadius *= std::sqrt(2.0);
            if (std::abs(ratio - 1.0) < 0.1) o.trustRadius *= std::sqrt(2.0);
        }
        o.trustRadius = std::min(std::max(o.trustRadius, o.minimumTrustRadius - FULL_STEP_SLACK), o.maximumTrustRadius);
    } else if (c.normBefore < LARGE_GRADIENT && predicted < SMALL_CHANGE && actual < SMALL_CHANGE) {
        o.trustRadius = std::max(o.trustRadius, 0.1);
    }
}

// A silent dump whenever another dump interval has passed since the start of the job;
// Deliberate: an interval of 0 or less dumps every cycle.
void dumpOnSchedule(VecView x, double heat, const Call&) {
    EfProgress& p = state.progress;
    const double interval = TIMDMP.dumpInterval;
    const double elapsed = p.currentClock - TIMEC.jobStartTime;
    const double k = interval > 0.0 ? std::floor(elapsed / interval) : double(p.dumpCount) + 1.0;
    if (k > p.dumpCount) {
        p.dumpJustWritten = true;
        p.dumpCount = static_cast<int>(std::min(std::max(double(p.dumpCount) + 1.0, k), double(INT_MAX)));
        writeDump(x, heat, 2);
    } else {
        p.dumpJustWritten = false;
    }
}

void writeDump(VecView x, double heat, int mode) {
    EfProgress& p = state.progress;
    NllcomRecord& work = NLLCOM;
    p.dumpMode() = mode;
    double cpuTime = SECOND() - TIMEC.jobStartTime;
    int pointIndex = -OPTEF.stepCount;
    int stepNumber = OPTEF.stepCount;
    EFSAV(cpuTime, work.workMatrix1, heat, GRADNT.gradient, x, work.workMatrix3, pointIndex, stepNumber,
          work.workMatrix2, p.dumpWords);
}

// The ends with code 15: a silent dump, then the final evaluation. Code 16 when the last
// Hessian diagonalised had the wrong number of negative eigenvalues for the search.
void commonEnd(VecView x, double& heat, const Call& c) {
    const int wanted = c.ts ? 1 : 0;
    MESAGE.optimiserMessage = (c.negativeCount >= 0 && c.negativeCount != wanted) ? 16 : 15;
    LAST.finalCalculation = 1;
    writeDump(x, heat, 2);
    optimiserEnergy(x, true, heat, true, GRADNT.gradient, false);
}

void endConverged(VecView x, double& heat, const Call& c) {
    TextFile& out = listing();
    out.line("");
    out.line(X(5) + "RMS GRADIENT =" + F(c.normBefore, 9, 5) + "  IS LESS THAN CUTOFF =" +
             F(state.options.gradientCutoff, 9, 5));
    out.line("");
    out.line("");
    commonEnd(x, heat, c);
}

void endAtTrustRadius(VecView x, double& heat, const Call& c) {
    TextFile& out = listing();
    out.line("");
    out.line(X(5) + "TRUST RADIUS NOW LESS THAN " + F(state.options.minimumTrustRadius, 7, 5) + " OPTIMIZATION" +
             " TERMINATING");
    out.line(X(5) + " GEOMETRY MAY NOT BE COMPLETELY OPTIMIZED");
    commonEnd(x, heat, c);
}

// Out of time or of cycles: the dump with its report, then the end of the run.
void endForLack(VecView x, double heat, const Call& c) {
    TextFile& out = listing();
    if (timeShort(c)) {
        out.line("");
        out.line(X(5) + "NOT ENOUGH TIME FOR ANOTHER CYCLE");
    }
    if (OPTEF.stepCount >= state.options.maximumSteps) {
        out.line("");
        out.line(X(5) + "EXCESS NUMBER OF OPTIMIZATION CYCLES");
    }
    writeDump(x, heat, 1);
    // Deliberate: an orderly end after the time or cycle limit, not an error.
    stopRun(STATUS_NORMAL);
}

}  // namespace

}  // namespace quorb
