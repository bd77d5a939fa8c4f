// FLEPO: the default geometry optimiser. A quasi-Newton search on an inverse Hessian (BFGS, or
// DFP with "DFP"): a direction from the inverse Hessian, an energy-only line search (LINMIN), the
// gradient at the accepted point, an optional geometry-DIIS step, the update of the inverse
// Hessian, a cycle line, the time check with its restart dumps (DFPSAV) and the convergence tests.
// Owns FMATRX (the inverse Hessian while it runs). Also writes MESAGE (optimiserMessage), LAST
// (finalCalculation), TIMDMP (timeLeft), TIMEC (jobStartTime on a restart), GRADNT, GRAVEC
// (gradientCosine), NUMSCF (scfCount on a restart), SCFTYP (lowestHeat, rapidScfExit). Reads
// KEYWRD, NUMCAL.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/fmatrx.hpp"
#include "common/format.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "numeric/numeric.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

EnergyFunction optimiserEnergy = COMPFG;

namespace {

constexpr int DFP_RESET_CYCLES = 30;
constexpr double COSINE_LIMIT = 0.05;
constexpr int ATTEMPT_LIMIT = 3;
constexpr double NEGATIVE_ELEMENT_NUMERATOR = 0.06;
constexpr double TIME_MARGIN = 1.5;
constexpr double ATTEMPT_WINDOW = 0.3;  // kcal/mol
constexpr double OPERATOR_STOP_JUMP = 1.0E5;  // a cycle "longer" than this marks the operator stop

using Variables = Vec<double, MAX_VARIABLES>;

struct FlepoState {
    // per job
    JobMark job;
    bool restart = false, newHeatWithGradient = false, geometryAccepted = false, logWanted = true;
    bool diisWanted = true, quiet = false, useDfp = false, debug = false;
    double gradientCriterion = 1.0, jobGradientCriterion = 1.0, criterionScale = 1.0;
    double xTolerance = 1.0E-4, heatTolerance = 0.002, dropTolerance = 0.001, cosineFloor = 0.15;
    double timeLeftAtLastDump = 0.0, timeOfLastCheck = 0.0;
    // saved in the restart file
    Vec<int, 9> words;
    Vec<double, 9> values;
    // per call
    Variables lastVariables, lastGradient, variableChange, gradientChange, hessianTimesChange;
    Variables searchDirection, trialVariables, trialGradient;
    Variables proposedVariables, proposedGradient;
    double referenceGradientNorm = 0.0;
    int attemptCounter = 1, stationaryCounter = 0, normCounter = 0;
    double referenceHeat = 1.0E6;
    bool diisAccepted = false, diisFirst = true;
    // kept across calls: what the previous line search left (the one-variable search starts
    // from it)
    bool lineLower = false;
    int lineCode = 0;
};
FlepoState state;

// Named places of the saved words and values.
int& cycleNumber() { return state.words(1); }
int& cyclesSinceReset() { return state.words(2); }
int& evaluationCount() { return state.words(3); }
int& resetRequested() { return state.words(4); }
int& dumpScfCount() { return state.words(5); }
int& dumpMode() { return state.words(9); }
double& lineStep() { return state.values(1); }
double& directionCosine() { return state.values(2); }
double& directionLength() { return state.values(3); }
double& predictedDrop() { return state.values(4); }
double& resetStep() { return state.values(5); }
double& attemptHeat() { return state.values(6); }
double& longestCycleTime() { return state.values(7); }
double& previousRunTime() { return state.values(8); }

enum class Next { EndOfCycle, Finished };

void prepareJob(int NVAR);
bool restoreRestart(VecView variables, double& heat);
void startCall();
void finalEvaluation(VecView variables, double& heat, int code, bool gradientWanted);
double norm(ConstVecView v, int n);
void resetHessian(VecView variables, int NVAR, double& heat);
void abandon(int NVAR);
void updateHessian(ConstVecView variables, int NVAR);
double newDirection(int NVAR, double& oldLength);
Next afterLineSearch(VecView variables, int NVAR, double& heat, double heatBefore, double stepBefore,
                     bool lower, int code);
Next convergenceTests(VecView variables, int NVAR, double& heat, double heatBefore);
bool endOfCycle(VecView variables, double& heat, double heatBefore);
void writeDump(VecView variables, double& heat, int mode);
void printCycleStart(ConstVecView variables, int NVAR, double heat);

}  // namespace

void FLEPO(VecView variables, int count, double& heat) {
    FlepoState& s = state;
    GradntRecord& grad = GRADNT;
    const int NVAR = count;
    VecView gradient(grad.gradient);
    TextFile& out = listing();

    // A. Once per job: settings, the time so far, and the restore of an interrupted run.
    if (s.job.firstInJob()) {
        prepareJob(NVAR);
        if (s.restart && restoreRestart(variables, heat)) return;
    }

    // B. Every call.
    startCall();
    if (s.quiet && NVAR >= 1) {
        const double f = std::min(norm(gradient, NVAR) - 3.0, 10.0);
        grad.gradientNorm = f;
        if (f > 1.0) s.gradientCriterion = f * s.jobGradientCriterion;
        out.line(" GRADIENT CRITERION IN FLEPO =" + F(s.gradientCriterion, 12, 5));
    }
    if (NVAR == 1) {
        // One variable: a line search is the whole optimisation.
        s.searchDirection(1) = 0.01;
        lineStep() = 1.0;
        const double slope = -std::abs(predictedDrop() / lineStep());
        LINMIN(variables, lineStep(), VecView(s.searchDirection), NVAR, heat, s.lineLower, s.lineCode, slope);
        out.line(" ONLY ONE VARIABLE, THEREFORE ENERGY A MINIMUM");
        finalEvaluation(variables, heat, 14, keyword("GRAD"));
        return;
    }
    optimiserEnergy(variables, true, heat, true, gradient, true);
    for (int i = 1; i <= NVAR; ++i) s.trialGradient(i) = gradient(i);
    if (NVAR > 0) {
        grad.gradientNorm = norm(gradient, NVAR);
        s.referenceGradientNorm = grad.gradientNorm;
    }
    for (int i = 1; i <= NVAR; ++i) s.lastGradient(i) = gradient(i);
    if (grad.gradientNorm < s.gradientCriterion || NVAR == 0) {
        MESAGE.optimiserMessage = 2;
        optimiserEnergy(variables, true, heat, true, gradient, s.restart);
        SCFTYP.lowestHeat = 0.0;
        return;
    }
    const double now = SECOND();
    TIMDMP.timeLeft -= now - s.timeOfLastCheck;
    s.timeOfLastCheck = now;
    grad.gradientNorm = norm(gradient, NVAR);
    if (s.referenceGradientNorm < 1.0E-10) s.referenceGradientNorm = grad.gradientNorm;

    // C to G. The cycles.
    for (;;) {
        // C1-C6: a fresh or updated inverse Hessian and the search direction from it.
        ++cycleNumber();
        ++cyclesSinceReset();
        bool forcedReset = false;
        double oldLength = 0.0;
        double slopeAlongDirection = 0.0;
        for (;;) {
            const bool reset = (s.useDfp && cyclesSinceReset() >= DFP_RESET_CYCLES) ||
                               directionCosine() <= COSINE_LIMIT || forcedReset || resetRequested() == 1;
            if (reset)
                resetHessian(variables, NVAR, heat);
            else
                updateHessian(variables, NVAR);
            slopeAlongDirection = newDirection(NVAR, oldLength);
            if (cyclesSinceReset() != 0 &&
                ((predictedDrop() > 1.0 && directionCosine() <= s.cosineFloor) ||
                 directionCosine() <= COSINE_LIMIT)) {
                if (s.debug)
                    out.line("SINCE COS=" + F(directionCosine(), 9, 3) + "THE PROGRAM WILL GO TO RE" + "START SECTION");
                directionLength() = oldLength;
                forcedReset = true;
                continue;
            }
            break;
        }

        // C7. The step keeps its length, or starts at 1 after a reset.
        if (cyclesSinceReset() == 0)
            lineStep() = 1.0;
        else
            lineStep() = oldLength * lineStep() / directionLength();
        resetRequested() = 0;
        for (int i = 1; i <= NVAR; ++i) {
            s.lastGradient(i) = gradient(i);
            s.lastVariables(i) = variables(i);
        }
        predictedDrop() = std::abs(slopeAlongDirection * lineStep());
        if (s.debug) printCycleStart(variables, NVAR, heat);

        // C8. Predicted-drop test.
        if (cyclesSinceReset() != 0 && predictedDrop() < s.dropTolerance) {
            if (!s.quiet) {
                out.line("");
                out.line("");
                out.line(X(10) + "HERBERTS TEST SATISFIED - GEOMETRY OPTIMIZED");
            }
            finalEvaluation(variables, heat, 3, false);
            return;
        }

        // D. Line search.
        const double heatBefore = heat;
        const double stepBefore = lineStep();
        s.lineLower = s.diisAccepted;
        s.lineCode = s.diisAccepted ? 1 : 2;
        const double slope = -std::abs(slopeAlongDirection);
        LINMIN(variables, lineStep(), VecView(s.searchDirection), NVAR, heat, s.lineLower, s.lineCode, slope);

        // E. The accepted point, GDIIS, and the tests.
        if (afterLineSearch(variables, NVAR, heat, heatBefore, stepBefore, s.lineLower, s.lineCode) ==
            Next::Finished)
            return;

        // G. End of cycle: time, dumps, the cycle line.
        if (!endOfCycle(variables, heat, heatBefore)) return;
    }
}

namespace {

void prepareJob(int NVAR) {
    FlepoState& s = state;
    s.restart = keyword("RESTAR");
    s.newHeatWithGradient = keyword("NOTHIE");
    s.geometryAccepted = keyword("GEO-OK");
    s.logWanted = !keyword("NOLOG");
    s.diisWanted = !keyword("NODIIS");
    s.quiet = keyword("SADDLE");
    s.useDfp = keyword("DFP");
    s.debug = keyword("FLEPO");

    s.gradientCriterion = keyword("PREC") ? 0.2 : 1.0;
    if (forceJob()) s.gradientCriterion = 0.1;
    double toleranceScale = 1.0;
    if (keyword("GNORM=")) {
        s.gradientCriterion = READA(KEYWRD.keywords.view(), keywordAt("GNORM="));
        s.criterionScale = 1.0;
        toleranceScale = 1.0E-20;
        if (s.gradientCriterion < 0.01 && !keyword(" LET")) {
            listing().line("");
            listing().line("  GNORM HAS BEEN SET TOO LOW, RESET TO 0.01");
            s.gradientCriterion = 0.01;
        }
    } else {
        s.criterionScale = std::sqrt(NVAR + 0.00001);
    }
    s.jobGradientCriterion = s.gradientCriterion;
    s.xTolerance = 1.0E-4 * toleranceScale;
    s.heatTolerance = 0.002 * toleranceScale;
    s.dropTolerance = 0.001 * toleranceScale;
    s.cosineFloor = std::min(1.0 / s.criterionScale, 0.15);

    // Start values of the state that survives from call to call within the job.
    s.words.fill(0);
    s.values.fill(0.0);
    resetStep() = 0.01;
    predictedDrop() = 1.0E15;
    attemptHeat() = 1.0E15;

    s.timeLeftAtLastDump = TIMDMP.timeLeft;
    const double now = SECOND();
    TIMDMP.timeLeft -= now - TIMEC.jobStartTime;
    s.timeOfLastCheck = now;
}

// The state of an interrupted optimisation from the restart file. True when the job is done
// ("1SCF" with "RESTART": one evaluation of the restored point).
bool restoreRestart(VecView variables, double& heat) {
    FlepoState& s = state;
    cyclesSinceReset() = 1;
    dumpMode() = 0;
    double timeUsed = 0.0;
    DFPSAV(timeUsed, variables, VecView(s.trialGradient), VecView(s.lastVariables), heat, IntView(s.words),
           VecView(s.values));
    NUMSCF.scfCount = dumpScfCount();
    // The operator stop adds a million seconds to the clock; whole millions are not CPU time.
    previousRunTime() = std::fmod(timeUsed, 1.0E6);
    TIMEC.jobStartTime -= previousRunTime();
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + "TOTAL TIME USED SO FAR:" + F(previousRunTime(), 13, 2) + " SECONDS");
    if (!keyword("1SCF")) return false;
    LAST.finalCalculation = 1;
    optimiserEnergy(variables, true, heat, true, VecView(GRADNT.gradient), keyword("GRAD"));
    SCFTYP.lowestHeat = 0.0;
    MESAGE.optimiserMessage = 13;
    return true;
}

void startCall() {
    FlepoState& s = state;
    SCFTYP.lowestHeat = 0.0;
    lineStep() = 1.0;
    directionLength() = 1.0;
    directionCosine() = 0.0;
    longestCycleTime() = 0.0;
    previousRunTime() = 0.0;
    cycleNumber() = 0;
    cyclesSinceReset() = 0;
    evaluationCount() = 1;
    resetRequested() = 1;
    s.attemptCounter = 1;
    s.stationaryCounter = 0;
    s.referenceHeat = 1.0E6;
    s.normCounter = 0;
    s.diisAccepted = false;
    s.diisFirst = true;
    SCFTYP.rapidScfExit = true;
}

// The last evaluation of a successful optimisation, at the returned point.
// Deliberate: its heat is the heat handed back, so that the final results print the heat of the
// final geometry from that geometry's own last SCF, not one carried over from the search.
void finalEvaluation(VecView variables, double& heat, int code, bool gradientWanted) {
    MESAGE.optimiserMessage = code;
    LAST.finalCalculation = 1;
    optimiserEnergy(variables, true, heat, true, VecView(GRADNT.gradient), gradientWanted);
    SCFTYP.lowestHeat = 0.0;
}

double norm(ConstVecView v, int n) { return n > 0 ? std::sqrt(DOT(v, v, n)) : 0.0; }

// C3: a diagonal inverse Hessian from a finite-difference probe against the gradient; the
// probe's point is kept when it is lower.
void resetHessian(VecView variables, int NVAR, double& heat) {
    FlepoState& s = state;
    GradntRecord& grad = GRADNT;
    VecView gradient(grad.gradient);
    PackedView H(FMATRX.packedMatrix);
    for (int i = 1; i <= NVAR; ++i)
        s.trialVariables(i) = gradient(i) >= 0.0 ? variables(i) - std::abs(resetStep())
                                                 : variables(i) + std::abs(resetStep());
    double trialHeat = 0.0;
    optimiserEnergy(VecView(s.trialVariables), true, trialHeat, true, VecView(s.trialGradient), true);
    const double trialNorm = norm(s.trialGradient, NVAR);
    if (trialNorm > 10.0 * grad.gradientNorm && grad.gradientNorm > 20.0 && cycleNumber() > 2 &&
        !s.geometryAccepted)
        abandon(NVAR);
    ++evaluationCount();
    for (int ij = 1; ij <= NVAR * (NVAR + 1) / 2; ++ij) H(ij) = 0.0;
    for (int i = 1; i <= NVAR; ++i) {
        const int ii = packedIndex(i, i);
        const double DG = gradient(i) - s.trialGradient(i);
        const double DX = variables(i) - s.trialVariables(i);
        if (std::abs(DG) < 1.0E-12) {
            H(ii) = 0.01;
            continue;
        }
        double w = trialHeat < heat ? std::abs(s.trialGradient(i)) : std::abs(gradient(i));
        H(ii) = DX / DG;
        if (H(ii) < 0.0) H(ii) = w < 1.0E-12 ? 0.01 : NEGATIVE_ELEMENT_NUMERATOR / w;
        w = std::max(w, 1.0E-12);
        H(ii) = std::min(H(ii), std::abs(0.1 / w));
    }
    cyclesSinceReset() = 0;
    if (cycleNumber() < 2) GRAVEC.gradientCosine = 1.0;
    TextFile& out = listing();
    if (!(trialHeat < heat)) {
        GRAVEC.gradientCosine = 1.0;
        if (s.debug) {
            out.line(" FUNCTION VALUE=" + F(heat, 13, 7) + "  WILL NOT BE REPLACED BY VALUE=" + F(trialHeat, 13, 7));
            out.line("CALCULATED BY RESTART PROCEDURE");
        }
        return;
    }
    if (s.debug) {
        out.line(" FUNCTION VALUE=" + F(heat, 13, 7) + " IS BEING REPLACED BY VALUE=" + F(trialHeat, 13, 7));
        out.line(" FOUND IN RESTART PROCEDURE");
        out.line("THE CORRESPONDING X VALUES AND GRADIENTS ARE ALSO BEING REPLACED");
    }
    heat = trialHeat;
    for (int i = 1; i <= NVAR; ++i) {
        variables(i) = s.trialVariables(i);
        gradient(i) = s.trialGradient(i);
    }
    grad.gradientNorm = norm(gradient, NVAR);
    if (s.referenceGradientNorm < 1.0E-10) s.referenceGradientNorm = grad.gradientNorm;
}

void gradientLines(ConstVecView g, int n, TextFile& out) {
    for (int first = 1; first <= n; first += 6) {
        std::string text;
        for (int i = first; i <= std::min(n, first + 5); ++i) text += F(g(i), 12, 6);
        out.line(text);
    }
}

// A small step of the coordinates changed the gradient by an order of magnitude: the coordinates
// are ill-chosen and the optimisation would mislead.
void abandon(int NVAR) {
    const FlepoState& s = state;
    TextFile& out = listing();
    out.line(" GRADIENTS OF OLD GEOMETRY, GNORM=" + F(GRADNT.gradientNorm, 13, 6));
    gradientLines(GRADNT.gradient, NVAR, out);
    out.line(" GRADIENTS OF NEW GEOMETRY, GNORM=" + F(norm(s.trialGradient, NVAR), 13, 6));
    gradientLines(s.trialGradient, NVAR, out);
    out.line("");
    out.line("");
    out.line("");
    out.line(X(20) + "CALCULATION ABANDONED AT THIS POINT!");
    out.line("");
    out.line("");
    out.line(X(10) + " SMALL CHANGES IN INTERNAL COORDINATESARE   ");
    out.line(X(10) + " CAUSING A LARGE CHANGE IN THE DISTANCE BETWEEN");
    out.line(X(10) + " CHEMICALLY-BOUND ATOMS. THE GEOMETRY OPTIMIZATION");
    out.line(X(10) + " PROCEDURE WOULD LIKELY PRODUCE INCORRECT RESULTS");
    GEOUT(1);
    stopRun(STATUS_ERROR);
}

// C4: the BFGS or DFP update of the inverse Hessian from the last step.
void updateHessian(ConstVecView variables, int NVAR) {
    FlepoState& s = state;
    ConstVecView gradient(GRADNT.gradient);
    PackedView H(FMATRX.packedMatrix);
    auto& x = s.variableChange;
    auto& y = s.hessianTimesChange;
    for (int i = 1; i <= NVAR; ++i) {
        x(i) = variables(i) - s.lastVariables(i);
        s.gradientChange(i) = gradient(i) - s.lastGradient(i);
    }
    SUPDOT(VecView(y), H, s.gradientChange, NVAR, 1);
    const double a = DOT(x, s.gradientChange, NVAR);
    const double b = DOT(s.gradientChange, y, NVAR);
    // Choice: a zero (or subnormal) denominator leaves the inverse Hessian as it stands; the
    // formulas would divide by it.
    if (!std::isnormal(a) || (s.useDfp && !std::isnormal(b))) return;
    for (int i = 1; i <= NVAR; ++i)
        for (int j = 1; j <= i; ++j) {
            const int ij = packedIndex(i, j);
            if (s.useDfp)
                H(ij) += x(i) * x(j) / a - y(i) * y(j) / b;
            else
                H(ij) += ((1.0 + b / a) * x(i) * x(j) - x(i) * y(j) - y(i) * x(j)) / a;
        }
}

// C5: P = -H g, its length limited to 1.5 times the last one; the cosine to the gradient.
// Returns g = P . gradient; oldLength receives the previous length.
double newDirection(int NVAR, double& oldLength) {
    FlepoState& s = state;
    const GradntRecord& grad = GRADNT;
    auto& P = s.searchDirection;
    oldLength = directionLength();
    SUPDOT(VecView(P), ConstPackedView(FMATRX.packedMatrix), grad.gradient, NVAR, 1);
    directionLength() = norm(P, NVAR);
    if (directionLength() > 1.5 * oldLength) {
        const double factor = 1.5 * oldLength / directionLength();
        for (int i = 1; i <= NVAR; ++i) P(i) *= factor;
        directionLength() = 1.5 * oldLength;
    }
    const double g = -DOT(P, grad.gradient, NVAR);
    for (int i = 1; i <= NVAR; ++i) P(i) = -P(i);
    const double denominator = grad.gradientNorm * directionLength();
    // Deliberate: with no gradient or no direction the cosine is 0, which calls for a reset.
    directionCosine() = denominator > 0.0 ? -g / denominator : 0.0;
    return g;
}

// E: gradient at the accepted point, GDIIS, and the tests after a line search.
Next afterLineSearch(VecView variables, int NVAR, double& heat, double heatBefore, double stepBefore,
                     bool lower, int code) {
    FlepoState& s = state;
    GradntRecord& grad = GRADNT;
    VecView gradient(grad.gradient);
    TextFile& out = listing();

    // E1. Now and then the gradient driver is told to forget the previous gradient.
    if (s.normCounter > 10 ||
        (grad.gradientNorm < 40.0 && grad.gradientNorm < 0.33 * s.referenceGradientNorm)) {
        s.normCounter = 0;
        s.referenceGradientNorm = 0.0;
        for (int i = 1; i <= NVAR; ++i) gradient(i) = 0.0;
    }
    ++s.normCounter;

    // E2. The gradient at the accepted point; its SCF is reused when it is the current one.
    if (s.newHeatWithGradient) {
        optimiserEnergy(variables, true, heat, true, gradient, true);
    } else {
        double scratchHeat = 0.0;
        optimiserEnergy(variables, code != 1, scratchHeat, true, gradient, true);
    }

    // E3. GDIIS.
    if (s.diisWanted) {
        double proposedHeat = 0.0;
        DIIS(VecView(s.proposedVariables), VecView(s.proposedGradient), proposedHeat, variables, gradient, heat,
             ConstPackedView(FMATRX.packedMatrix), NVAR, s.diisFirst);
        s.diisAccepted = false;
        const double lineSearchNorm = norm(gradient, NVAR);
        // Deliberate: the heat and gradient GDIIS returns are combinations of stored values, not
        // computed ones, and its point may lie up to 2.0 away: taken on trust, a proposal far
        // uphill would carry the old heat into the next line search and the optimisation would
        // climb. So a proposal that looks better is evaluated, heat and gradient, and taken only
        // when it truly is lower than the line-search point and has the shorter gradient; it
        // then carries its own heat and gradient. Otherwise the cycle goes on from the
        // line-search point as if there had been no proposal.
        if (proposedHeat < heat && lineSearchNorm > norm(s.proposedGradient, NVAR)) {
            // Choice: the gradient driver sees the line-search point's gradient as the previous one.
            for (int i = 1; i <= NVAR; ++i) s.proposedGradient(i) = gradient(i);
            double computedHeat = 0.0;
            optimiserEnergy(VecView(s.proposedVariables), true, computedHeat, true, VecView(s.proposedGradient),
                            true);
            ++evaluationCount();
            if (computedHeat < heat && norm(s.proposedGradient, NVAR) < lineSearchNorm) {
                s.diisAccepted = true;
                heat = computedHeat;
                for (int i = 1; i <= NVAR; ++i) {
                    variables(i) = s.proposedVariables(i);
                    gradient(i) = s.proposedGradient(i);
                }
            }
        }
    }

    // E4.
    grad.gradientNorm = norm(gradient, NVAR);
    if (s.referenceGradientNorm < 1.0E-10) s.referenceGradientNorm = grad.gradientNorm;
    ++evaluationCount();

    // E5. No lower point: back to the start of the line search.
    if (!lower) {
        resetRequested() = 1;
        if (!s.quiet) {
            out.line("");
            out.line(X(20) + "NO POINT LOWER IN ENERGY " + "THAN THE STARTING POINT ");
            out.line(X(20) + "COULD BE FOUND " + "IN THE LINE MINIMIZATION");
        }
        heat = heatBefore;
        lineStep() = stepBefore;
        for (int i = 1; i <= NVAR; ++i) {
            gradient(i) = s.lastGradient(i);
            variables(i) = s.lastVariables(i);
        }
        if (cyclesSinceReset() == 0) {
            out.line(" ");
            out.line("");
            out.line("");
            out.line(X(20) + "SINCE COS WAS JUST RESET,THE SEARCH" + " IS BEING ENDED");
            finalEvaluation(variables, heat, 4, true);
            return Next::Finished;
        }
        if (s.debug) out.line("COS WILL BE RESET AND ANOTHER ATTEMPT MADE");
        directionCosine() = 0.0;
        return Next::EndOfCycle;
    }
    return convergenceTests(variables, NVAR, heat, heatBefore);
}

// E6-E8: stationarity, the tests on x, heat and gradient, and the component test.
Next convergenceTests(VecView variables, int NVAR, double& heat, double heatBefore) {
    FlepoState& s = state;
    const GradntRecord& grad = GRADNT;
    TextFile& out = listing();
    const double variablesLength = norm(variables, NVAR);
    double rel = std::abs(directionLength() * lineStep());
    if (variablesLength != 0.0) rel /= variablesLength;
    const double dF = std::abs(heatBefore - heat);
    if (s.debug) {
        out.line("NUMBER OF COUNTS =" + I(evaluationCount(), 6) + "   COS    =" + F(directionCosine(), 11, 4));
        out.line("ABSOLUTE  CHANGE IN X     =" + F(rel, 13, 6) + "   ALPHA  =" + F(lineStep(), 11, 4));
        out.line("PREDICTED CHANGE IN F     =" + G(-predictedDrop(), 13, 6) + "   ACTUAL =" + G(-dF, 13, 6));
        out.line("GRADIENT NORM             =" + G(grad.gradientNorm, 13, 6));
    }

    if (s.referenceHeat - heatBefore < 1.0E-7) {
        ++s.stationaryCounter;
        if (s.stationaryCounter > 10) {
            out.line("");
            out.line("");
            out.line(" HEAT OF FORMATION IS ESSENTIALLY STATIONARY");
            finalEvaluation(variables, heat, 6, false);
            return Next::Finished;
        }
    } else {
        s.stationaryCounter = 0;
        s.referenceHeat = heatBefore;
    }

    if (rel <= s.xTolerance) {
        if (!s.quiet) out.line(" TEST ON X SATISFIED");
    } else if (dF <= s.heatTolerance) {
        if (!s.quiet) out.line(" HEAT OF FORMATION TEST SATISFIED");
    } else if (grad.gradientNorm <= s.gradientCriterion * s.criterionScale) {
        if (!s.quiet) out.line(" TEST ON GRADIENT SATISFIED");
    } else {
        return Next::EndOfCycle;
    }

    bool componentsSmall = true;
    for (int i = 1; i <= NVAR; ++i)
        if (std::abs(grad.gradient(i)) > s.gradientCriterion) componentsSmall = false;
    if (componentsSmall) {
        if (!s.quiet) out.line(" PETERS TEST SATISFIED ");
        finalEvaluation(variables, heat, 6, false);
        return Next::Finished;
    }
    ++s.attemptCounter;
    if (s.attemptCounter <= 1) {
        attemptHeat() = heat;
        directionCosine() = 0.0;
    }
    if (!s.quiet) {
        out.line(X(20) + "HOWEVER, A COMPONENT OF GRADIENT IS " + "LARGER THAN" + F(s.gradientCriterion, 6, 2));
        out.line("");
    }
    if (std::abs(heat - attemptHeat()) > ATTEMPT_WINDOW) s.attemptCounter = 0;
    if (s.attemptCounter > ATTEMPT_LIMIT) {
        out.line(X(10) + " THERE HAVE BEEN" + I(ATTEMPT_LIMIT, 2) + " ATTEMPTS TO REDUCE THE " + " GRADIENT.");
        out.line(X(10) + " DURING THESE ATTEMPTS THE ENERGY DROPPED" + " BY LESS THAN" + F(ATTEMPT_WINDOW, 4, 1) +
                 " KCAL/MOLE");
        out.line(X(10) + " FURTHER CALCULATION IS NOT JUSTIFIED AT THIS TIME.");
        out.line(X(10) + " TO CONTINUE, START AGAIN WITH THE WORD " + "\"PRECISE\"");
        finalEvaluation(variables, heat, 8, false);
        return Next::Finished;
    }
    return Next::EndOfCycle;
}

// G: the reset step for the next probe, the time check, the dumps and the cycle line. False when
// the time has run out (dump written, code -1).
bool endOfCycle(VecView variables, double& heat, double heatBefore) {
    FlepoState& s = state;
    const GradntRecord& grad = GRADNT;
    TimdmpRecord& time = TIMDMP;
    TextFile& out = listing();

    const double d = std::abs(heatBefore - heat);
    if (d > 10.0) directionCosine() = 0.0;
    resetStep() = d > 5.0 ? 0.01 : d > 1.0 ? 0.005 : 0.002;

    const double now = SECOND();
    double t = now - s.timeOfLastCheck;
    s.timeOfLastCheck = now;
    if (t < OPERATOR_STOP_JUMP) longestCycleTime() = std::max(longestCycleTime(), t);
    time.timeLeft -= t;
    if (time.timeLeft < 0.0) time.timeLeft = -0.1;
    if (t > OPERATOR_STOP_JUMP) t = 0.0;

    const std::string tail = " TIME LEFT:" + F(std::min(time.timeLeft, 9999999.9), 9, 1) + " GRAD.:" +
                             F(std::min(grad.gradientNorm, 999999.999), 10, 3) + " HEAT:" + G(heat, 13, 7);
    if (s.timeLeftAtLastDump - time.timeLeft > time.dumpInterval) {
        s.timeLeftAtLastDump = time.timeLeft;
        writeDump(variables, heat, 2);
        if (!s.quiet) out.line(" RESTART FILE WRITTEN,  " + tail);
    } else {
        const std::string cycleLine =
            " CYCLE:" + I(cycleNumber(), 4) + " TIME:" + F(std::min(t, 9999.99), 7, 2) + tail;
        if (!s.quiet) out.line(cycleLine);
        if (s.logWanted) unit(LOG_UNIT).line(cycleLine);
    }

    if (TIME_MARGIN * longestCycleTime() >= time.timeLeft) {
        out.line(X(20) + "THERE IS NOT ENOUGH TIME FOR ANOTHER CYCLE");
        out.line(X(30) + "NOW GOING TO FINAL");
        writeDump(variables, heat, 1);
        MESAGE.optimiserMessage = -1;
        return false;
    }
    return true;
}

void writeDump(VecView variables, double& heat, int mode) {
    FlepoState& s = state;
    dumpMode() = mode;
    dumpScfCount() = NUMSCF.scfCount;
    double timeUsed = SECOND() + previousRunTime() - TIMEC.jobStartTime;
    DFPSAV(timeUsed, variables, VecView(s.trialGradient), VecView(s.lastVariables), heat, IntView(s.words),
           VecView(s.values));
}

void printCycleStart(ConstVecView variables, int NVAR, double heat) {
    const FlepoState& s = state;
    const GradntRecord& grad = GRADNT;
    TextFile& out = listing();
    out.line("AT THE BEGINNING OF CYCLE" + I(cycleNumber(), 5) + "  THE FUNCTION VALUE IS " + F(heat, 13, 6));
    out.line("  GRADIENT NORM = " + F(grad.gradientNorm, 10, 4) + "  ANGLE COSINE =" + F(directionCosine(), 10, 4));
    out.line("  THE CURRENT POINT IS ...");
    for (int first = 1; first <= NVAR; first += 6) {
        const int last = std::min(NVAR, first + 5);
        std::string index = " " + X(3) + "I" + X(9);
        std::string x = "XPARAM(I)", g = "GRAD  (I)", p = "PVECT (I)";
        for (int i = first; i <= last; ++i) {
            index += I(i, 3) + (i < last ? X(8) : "");
            x += F(variables(i), 9, 4);
            g += F(grad.gradient(i), 10, 4);
            p += F(s.searchDirection(i), 10, 6);
        }
        out.line("");
        out.line(index);
        out.line(x);
        out.line(g);
        out.line(p);
    }
    out.line(" -ALPHA.P.G =" + F(predictedDrop(), 18, 6));
}

}  // namespace

}  // namespace quorb
