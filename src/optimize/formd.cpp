// FORMD: the step of one eigenvector-following cycle, from the Hessian eigenvalues b(i), their
// eigenvectors v(i) and the gradient along them g(i). In this order of preference: a pure
// Newton-Raphson step when the Hessian has the wanted structure and the step fits inside the
// trust radius R; a rational-function step whose shift of the minimised modes is bracketed and
// bisected (for a transition state the partitioned form, the followed mode IT taking its
// closed-form shift); a step too long for R is scaled down to it (" RSCAL") or replaced by a
// level-shifted step whose shift makes its length R.
// Owns nothing shared. Also writes OPTEF (efStep, stepLength, stepScale, lambdaMinimised,
// lambdaMaximised, followedModeNumber through the mode following). Reads OPTEF
// (hessianEigenvectors, printLevel).
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "numeric/numeric.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

constexpr double FLAT_MODE = 0.01;          // |b| below which a Newton-Raphson step leaves a mode alone
constexpr double LENGTH_SLACK = 1.0E-6;     // a step up to R + this fits the trust radius
constexpr double SHIFT_MARGIN = 0.05;       // the shift starts this far below the lowest eigenvalue
constexpr double FIXED_SHIFT = 10.0;        // the shifts of the last fallback
constexpr double BISECTION_TOLERANCE = 1.0E-8;
constexpr int BISECTION_LIMIT = 1000;
// Deliberate: the widening of a bracket ends after this many passes, so that a NaN eigenvalue,
// which no end test catches, makes the bracketing fail instead of looping for ever.
constexpr int WIDENING_LIMIT = 1000;

// Kept across calls: the eigenvalue of the followed mode at the last transition-state step.
struct FormdState {
    double tsModeEigenvalue = 0.0;
};
FormdState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state = FormdState{}; });

// The spectrum of one call and what the searches share.
struct Spectrum {
    ConstVecView b, g;
    int n = 0;
    bool ts = false;
    int IT = 0;          // the followed mode; 0 in a minimum search
    double bJJ = 0.0;    // the lowest eigenvalue of the minimised modes
    double tolerance = 0.0;
    double bound = 0.0;
    double R = 0.0;
    bool scale = false;  // scale a step that is still too long down to R
    bool searched = false;  // a shift search has run
};

using ShiftFunction = std::function<double(double)>;

struct Bracket {
    double L = 0.0, U = 0.0, fL = 0.0, fU = 0.0;
};

void printFollowedMode(const Spectrum& s);
bool formStep(Spectrum& s, double lambda, double lambda0);
bool bracketRoot(const Spectrum& s, const ShiftFunction& f, double lambda, Bracket& br);
double bisect(const ShiftFunction& f, Bracket br);
void bracketFailure(const Spectrum& s, const Bracket& br, const char* fallback);
void levelShiftedStep(Spectrum& s, double& lambda, double& lambda0);

}  // namespace

void FORMD(ConstVecView eigenvalues, ConstVecView modeGradient, int variableCount, double trustRadius,
           double overlapTrustFloor, bool transitionState, bool& undoPreviousStep, bool scaleLongStep,
           bool newtonRaphsonFirst) {
    OptefRecord& ef = OPTEF;
    TextFile& out = listing();
    Spectrum s;
    s.b = eigenvalues;
    s.g = modeGradient;
    s.n = variableCount;
    s.ts = transitionState;
    s.R = trustRadius;
    const int n = variableCount;
    ConstVecView b = eigenvalues;
    ConstVecView g = modeGradient;

    ef.stepScale = 1.0;
    double lambda = 0.0;
    double lambda0 = 0.0;
    undoPreviousStep = false;

    // The followed mode of a transition-state search, or a request to undo the last step.
    if (s.ts) {
        if (ef.followedModeNumber != 0) {
            int newMode = 0;
            OVERLP(trustRadius, overlapTrustFloor, newMode, n, undoPreviousStep);
            if (undoPreviousStep) return;
            if (ef.printLevel > 0 && newMode != ef.followedModeNumber)
                out.line(X(5) + "WARNING! MODE SWITCHING. WAS FOLLOWING MODE " + I(ef.followedModeNumber, 3) +
                         " NOW FOLLOWING MODE " + I(newMode, 3));
            ef.followedModeNumber = newMode;
            s.IT = ef.followedModeNumber;
        } else {
            s.IT = 1;
        }
        state.tsModeEigenvalue = b(s.IT);
        if (ef.printLevel > 0) printFollowedMode(s);
    }
    const int JJ = s.IT == 1 ? 2 : 1;
    // Choice: a transition-state search over one variable has no minimised mode; its lowest
    // eigenvalue counts as 0.
    s.bJJ = JJ <= n ? b(JJ) : 0.0;
    s.tolerance = std::max(1.0E-12 * std::abs(s.bJJ), 1.0E-11);
    s.bound = 1000.0 * std::max(std::abs(s.bJJ), 1000.0);
    s.scale = scaleLongStep;

    const bool rightStructure = !s.ts || state.tsModeEigenvalue < 0.0;
    bool done = false;
    if (newtonRaphsonFirst && s.bJJ >= 0.0 && rightStructure) {
        if (ef.printLevel > 0)
            out.line(" " + std::string(s.ts ? " ts search, correct hessian, trying pure NR step"
                                             : " min search, correct hessian, trying pure NR step"));
        done = formStep(s, 0.0, 0.0);
    }

    if (!done) {
        // The rational-function step: lambda0 in closed form, lambda bracketed and bisected.
        s.searched = true;
        if (s.ts) {
            const double bt = b(s.IT);
            lambda0 = 0.5 * (bt + std::sqrt(bt * bt + 4.0 * g(s.IT) * g(s.IT)));
            if (ef.printLevel > 0) out.line(X(1) + "lamda that maximizes along ts modes =   " + F(lambda0, 15, 5));
        }
        if (s.bJJ <= 0.0) lambda = s.bJJ - SHIFT_MARGIN;
        const int IT = s.IT;
        const ShiftFunction f = [&s, IT](double x) {
            double sum = 0.0;
            for (int i = 1; i <= s.n; ++i)
                if (i != IT) sum += s.g(i) * s.g(i) / (x - s.b(i));
            return sum - x;
        };
        Bracket br;
        if (bracketRoot(s, f, lambda, br)) {
            lambda = bisect(f, br);
            done = formStep(s, lambda, lambda0);
        } else {
            bracketFailure(s, br, " going for fixed step size....");
        }
        if (!done) levelShiftedStep(s, lambda, lambda0);
    }
    ef.lambdaMinimised = lambda;
    ef.lambdaMaximised = lambda0;
}

namespace {

void printFollowedMode(const Spectrum& s) {
    TextFile& out = listing();
    out.line("");
    out.line(X(5) + "TS MODE IS NUMBER" + I(s.IT, 3) + " WITH EIGENVALUE" + F(s.b(s.IT), 9, 1));
    out.line(X(5) + "AND COMPONENTS");
    out.line("");
    ConstMatView V(OPTEF.hessianEigenvectors);
    writeValueLines(out, X(5), X(5), ConstVecView(V.column(s.IT), s.n), s.n, 9, 4);
}

// A component g / (shift - b); Deliberate: 0 when g is 0, so that the followed mode of a
// vanishing gradient and eigenvalue (shift = b) makes no 0 / 0.
double component(double g, double denominator) { return g == 0.0 ? 0.0 : g / denominator; }

// Forms the step for the shifts; true when it stands (it fits, or it has been scaled to R).
bool formStep(Spectrum& s, double lambda, double lambda0) {
    OptefRecord& ef = OPTEF;
    TextFile& out = listing();
    ConstMatView V(ef.hessianEigenvectors);
    const int n = s.n;
    if (ef.printLevel > 0) out.line(X(1) + "lamda that minimizes along all modes =  " + F(lambda, 15, 5));
    for (int j = 1; j <= n; ++j) ef.efStep(j) = 0.0;
    for (int i = 1; i <= n; ++i) {
        double t = 0.0;
        if (i == s.IT)
            t = component(s.g(i), lambda0 - s.b(i));
        else if (!(lambda == 0.0 && std::abs(s.b(i)) < FLAT_MODE))
            t = component(s.g(i), lambda - s.b(i));
        if (ef.printLevel >= 5) out.line(" formd, delta step" + freeNumber(i) + freeNumber(t));
        for (int j = 1; j <= n; ++j) ef.efStep(j) += t * V(j, i);
    }
    ef.stepLength = std::sqrt(DOT(ef.efStep, ef.efStep, n));
    if (ef.printLevel > 0) {
        if (lambda == 0.0 && lambda0 == 0.0) out.line(X(1) + "pure NR-step has length" + F(ef.stepLength, 10, 5));
        if (lambda != 0.0 && lambda0 != -lambda)
            out.line(X(1) + "P-RFO-step   has length" + F(ef.stepLength, 10, 5));
    }
    if (ef.stepLength < s.R + LENGTH_SLACK) return true;
    // A pure Newton-Raphson step that is too long goes to the shift search (once).
    if (lambda == 0.0 && lambda0 == 0.0 && !s.searched) return false;
    if (s.scale) {
        const double factor = s.R / ef.stepLength;
        for (int j = 1; j <= n; ++j) ef.efStep(j) *= factor;
        ef.stepScale = factor;
        ef.stepLength = std::sqrt(DOT(ef.efStep, ef.efStep, n));
        if (ef.printLevel > 0) out.line(X(5) + "CALCULATED STEP SIZE TOO LARGE, SCALED WITH" + F(factor, 9, 5));
        return true;
    }
    return false;
}

// The bracket of a root of f below the lowest minimised eigenvalue, widened from lambda until f
// changes sign; false when both ends reach their limits first.
bool bracketRoot(const Spectrum& s, const ShiftFunction& f, double lambda, Bracket& br) {
    const double w = s.bJJ > 0.0 ? s.bJJ : SHIFT_MARGIN;
    br.L = lambda - w;
    br.U = lambda + 0.5 * w;
    br.fL = f(br.L);
    br.fU = f(br.U);
    bool lowerFinal = false;
    bool upperFinal = false;
    for (int pass = 1;; ++pass) {
        if (br.fL * br.fU < 0.0) return true;
        if (pass > WIDENING_LIMIT) return false;
        br.L -= s.bJJ - br.L;
        br.U += 0.5 * (s.bJJ - br.U);
        if (br.L <= -s.bound) {
            br.L = -s.bound;
            lowerFinal = true;
        }
        if (std::abs(s.bJJ - br.U) <= s.tolerance) {
            br.U = s.bJJ - s.tolerance;
            upperFinal = true;
        }
        if (lowerFinal && upperFinal) return false;
        br.fL = f(br.L);
        br.fU = f(br.U);
    }
}

// Halves the bracket until the midpoint stands still; more than BISECTION_LIMIT halvings end
// the run.
double bisect(const ShiftFunction& f, Bracket br) {
    double previous = 0.0;
    for (int count = 0;;) {
        const double lambda = 0.5 * (br.L + br.U);
        br.fL = f(br.L);
        br.fU = f(br.U);
        const double fLambda = f(lambda);
        if (std::abs(previous - lambda) < BISECTION_TOLERANCE) return lambda;
        if (++count > BISECTION_LIMIT)
            stopWithLines({" TOO MANY ITERATIONS IN LAMDA BISECT" + freeNumber(br.L) + freeNumber(br.U) +
                           freeNumber(lambda) + freeNumber(br.fL) + freeNumber(br.fU)});
        if (br.fU * fLambda < 0.0) br.L = lambda;
        if (br.fL * fLambda < 0.0) br.U = lambda;
        previous = lambda;
    }
}

void bracketFailure(const Spectrum& s, const Bracket& br, const char* fallback) {
    TextFile& out = listing();
    out.line(" NUMERICAL PROBLEMS IN BRACKETING LAMDA" + freeNumber(s.bJJ) + freeNumber(br.L) + freeNumber(br.U) +
             freeNumber(br.fL) + freeNumber(br.fU));
    out.line(" " + std::string(fallback));
}

// The level-shifted step: the shift that makes the step as long as R (the followed mode taking
// the mirrored shift); failing a bracket, fixed shifts 10 below b(JJ) and above the followed
// eigenvalue. The step is scaled to R if it is still too long.
void levelShiftedStep(Spectrum& s, double& lambda, double& lambda0) {
    const double tsMode = state.tsModeEigenvalue;
    lambda = 0.0;
    if (s.bJJ <= 0.0) lambda = s.bJJ - SHIFT_MARGIN;
    if (s.ts && -tsMode < s.bJJ) lambda = -tsMode - SHIFT_MARGIN;
    const int IT = s.IT;
    const ShiftFunction h = [&s, IT](double x) {
        double sum = 0.0;
        for (int i = 1; i <= s.n; ++i) {
            const double t = i == IT ? component(s.g(i), x + s.b(i)) : component(s.g(i), x - s.b(i));
            sum += t * t;
        }
        return sum - s.R * s.R;
    };
    Bracket br;
    if (bracketRoot(s, h, lambda, br)) {
        lambda = bisect(h, br);
        lambda0 = -lambda;
    } else {
        bracketFailure(s, br, " going for fixed level shifted NR step...");
        lambda = s.bJJ - FIXED_SHIFT;
        lambda0 = tsMode + FIXED_SHIFT;
    }
    s.scale = true;
    formStep(s, lambda, lambda0);
}

}  // namespace

}  // namespace quorb
