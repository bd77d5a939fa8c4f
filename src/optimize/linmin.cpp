// LINMIN: the energy-only line search of the default optimiser. From the start point it steps
// along the search direction, fits parabolas through three trial points and returns the lowest
// point met; EXCHNG copies a point between the slots of a line search.
// Owns nothing shared. Writes GRAVEC (gradientCosine, once per job). Reads NUMCAL, KEYWRD.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

struct LinminState {
    // per job
    JobMark job;
    double closenessFactor = 0.5;  // a new point closer than this (relative) to a known one ends
    double energyTolerance = 0.001;  // kcal/mol
    int maximumLineSteps = 15;
    bool debug = false;
    // kept between calls
    Vec<double, MAX_VARIABLES> startPoint;
    Vec<double, 3> A, F;  // step and heat of the three trial slots
    int L = 1, C = 2, R = 3;  // slots holding the left, centre and right point
    double bestHeat = 0.0, bestStep = 0.0, bestSpare = 0.0;
    Vec<double, MAX_VARIABLES> bestPoint;
    double lastTrialStep = 0.0;  // kept across jobs (reset for a new run): the loop's step limit is measured from it
    Vec<double, MAX_VARIABLES> scratchGradient;
};
LinminState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state.lastTrialStep = 0.0; });

void prepareJob(int count, VecView direction);
double largestComponent(ConstVecView direction, int count);
double evaluateAt(VecView X, double step, ConstVecView direction, int count);
void keepIfBest(double heat, ConstVecView X, double step, int count, bool& lastIsBest);
double parabolaStep(double A2, double F2, double startHeat, double slope);
void printSlots(double startHeat);
void printLoopPoint(double step, double heat, double startHeat);
void replaceAndSort(double step, double heat);

}  // namespace

void EXCHNG(double a, double& b, double c, double& d, ConstVecView x, VecView y, double t, double& q,
            int n) {
    b = a;
    d = c;
    q = t;
    for (int i = 1; i <= n; ++i) y(i) = x(i);
}

void LINMIN(VecView X, double& ALPHA, VecView PVECT, int count, double& currentHeat, bool& lowerFound,
            int& searchMode, double S) {
    LinminState& s = state;
    const int n = count;
    auto& A = s.A;
    auto& F = s.F;

    // 1. Settings, start point, step limit.
    if (s.job.firstInJob()) prepareJob(n, PVECT);
    for (int i = 1; i <= n; ++i) s.startPoint(i) = X(i);
    const double largest = largestComponent(PVECT, n);
    if (!(largest > 0.0)) {
        // Deliberate: a zero direction leads nowhere; the start point comes back unchanged, and
        // code 2 makes the caller evaluate it again rather than trust whichever SCF is current.
        ALPHA = 0.0;
        lowerFound = false;
        searchMode = 2;
        return;
    }
    const double maxStep = 0.4 / largest;

    // 2. One variable: the heat at the start point first.
    if (n == 1) currentHeat = evaluateAt(X, 0.0, PVECT, n);

    // 3. First trial step; its point is the best so far whatever its heat.
    const double startHeat = currentHeat;
    bool lastIsBest = false;
    A(1) = 0.0;
    F(1) = startHeat;
    A(2) = std::min(1.0, maxStep);
    ALPHA = A(2);
    F(2) = evaluateAt(X, A(2), PVECT, n);
    EXCHNG(F(2), s.bestHeat, 0.0, s.bestSpare, X, s.bestPoint, A(2), s.bestStep, n);
    lastIsBest = true;

    bool singleStep = false;
    bool done = false;
    // 4. After an accepted GDIIS step one trial step is all, when it lowers the heat.
    if (searchMode == 1 && n > 1) {
        if (F(2) < startHeat) {
            singleStep = true;
            done = true;
        } else {
            // Deliberate: the GDIIS point now carries its own computed heat, so a trial above it
            // is a step uphill; it is not taken on trust, and the search goes on as an ordinary
            // one from the trial it has (the flag handed in only said that GDIIS was accepted).
            lowerFound = false;
        }
    }

    if (!done) {
        // 5. Estimate of the third step.
        if (n > 1)
            ALPHA = std::min(parabolaStep(A(2), F(2), startHeat, S), 2.0);
        else
            ALPHA = F(2) < startHeat ? 2.0 * A(2) : -A(2);

        // 6. Accept the first trial when it lowers the heat and the parabola stays within reach.
        lowerFound = lowerFound || F(2) < startHeat;
        if (s.closenessFactor > 0.3 && lowerFound && ALPHA < 2.0) done = true;
    }

    if (!done) {
        // 7. Third trial point.
        A(3) = ALPHA;
        F(3) = evaluateAt(X, ALPHA, PVECT, n);
        keepIfBest(F(3), X, ALPHA, n, lastIsBest);
        lowerFound = lowerFound || F(3) < startHeat;
        if (ALPHA > 1.0) {
            s.L = 1, s.C = 2, s.R = 3;
        } else {
            s.L = 3, s.C = 1, s.R = 2;
        }
        if (s.debug) printSlots(startHeat);

        // 8. Parabolic interpolation, or extrapolation where the three points show no minimum.
        for (int pass = 1; pass <= s.maximumLineSteps - 2; ++pass) {
            const double D1 = A(2) - A(3), D2 = A(3) - A(1), D3 = A(1) - A(2);
            const double P = D1 * D2 * D3;
            if (std::abs(P) <= 0.0001) break;
            const double Q = -(D1 * F(1) + D2 * F(2) + D3 * F(3)) / P;
            double M = 0.0;
            if (Q > 0.0) {
                ALPHA = -((F(1) - F(2)) / D3 - Q * (A(1) + A(2))) / (2.0 * Q);
                M = 2.0 * maxStep;
            } else {
                ALPHA = F(s.R) <= F(s.L) ? 3.0 * A(s.R) - 2.0 * A(s.C) : 3.0 * A(s.L) - 2.0 * A(s.C);
                M = maxStep;
            }
            double H = ALPHA - s.lastTrialStep;
            if (std::abs(H) > M) H = std::copysign(M, H) * (1.0 + 0.01 * M / H);
            ALPHA = s.lastTrialStep + H;
            if (lowerFound) {
                bool tooClose = false;
                for (int k = 1; k <= 3; ++k)
                    if ((A(k) + 1.0) * s.closenessFactor > std::abs(ALPHA - A(k))) tooClose = true;
                if (tooClose) break;
            }
            const double previousHeat = currentHeat;
            currentHeat = evaluateAt(X, ALPHA, PVECT, n);
            keepIfBest(currentHeat, X, ALPHA, n, lastIsBest);
            lowerFound = lowerFound || currentHeat < startHeat;
            if (s.debug) printLoopPoint(ALPHA, currentHeat, startHeat);
            if (lowerFound && std::abs(previousHeat - currentHeat) < s.energyTolerance) break;
            s.lastTrialStep = ALPHA;
            replaceAndSort(ALPHA, currentHeat);
        }
    }

    // 9. Hand back the best point. Code 1 only when its SCF is the one in memory.
    searchMode = lastIsBest ? 1 : 2;
    double spare = 0.0;
    EXCHNG(s.bestHeat, currentHeat, s.bestSpare, spare, s.bestPoint, X, s.bestStep, ALPHA, n);
    lowerFound = singleStep || currentHeat < startHeat;
    if (currentHeat < startHeat && ALPHA < 0.0) {
        ALPHA = -ALPHA;
        for (int i = 1; i <= n; ++i) PVECT(i) = -PVECT(i);
    }
}

namespace {

void prepareJob(int count, VecView direction) {
    LinminState& s = state;
    if (count == 1) {
        s.closenessFactor = keyword("PREC") ? 0.0000005 : 0.00005;
        s.energyTolerance = 0.00001;
        s.maximumLineSteps = 30;
        direction(1) = 0.01;
    } else {
        s.closenessFactor = keyword("NOTH") ? 0.1 : 0.5;
        s.energyTolerance = 0.001;
        s.maximumLineSteps = 15;
    }
    GRAVEC.gradientCosine = 99.99;
    s.debug = keyword("LINMIN");
}

double largestComponent(ConstVecView direction, int count) {
    double largest = 0.0;
    for (int i = 1; i <= count; ++i) largest = std::max(largest, std::abs(direction(i)));
    return largest;
}

// X = startPoint + step x direction, and its heat by an energy-only evaluation.
double evaluateAt(VecView X, double step, ConstVecView direction, int count) {
    LinminState& s = state;
    for (int i = 1; i <= count; ++i) X(i) = s.startPoint(i) + step * direction(i);
    double heat = 0.0;
    optimiserEnergy(X, true, heat, true, VecView(s.scratchGradient), false);
    return heat;
}

void keepIfBest(double heat, ConstVecView X, double step, int count, bool& lastIsBest) {
    LinminState& s = state;
    lastIsBest = heat < s.bestHeat;
    if (lastIsBest) EXCHNG(heat, s.bestHeat, 0.0, s.bestSpare, X, s.bestPoint, step, s.bestStep, count);
}

// The minimum of the parabola through (0, startHeat) with the given slope and (A2, F2).
double parabolaStep(double A2, double F2, double startHeat, double slope) {
    const double curvatureTerm = F2 - startHeat - A2 * slope;
    // Deliberate: no curvature puts the minimum at infinity, which the caller's limit 2.0 cuts.
    if (curvatureTerm == 0.0) return 2.0;
    return -(A2 * A2 * slope) / (2.0 * curvatureTerm);
}

std::string slotLine(const char* label, double step, double heat, double startHeat) {
    return X(5) + label + F(step, 17, 8) + F(heat, 17, 11) + F(heat - startHeat, 17, 11);
}

void printSlots(double startHeat) {
    const LinminState& s = state;
    TextFile& out = listing();
    out.line(" ---QLINMN ");
    out.line(slotLine("LEFT   ...", s.A(1), s.F(1), startHeat));
    out.line(slotLine("CENTER ...", s.A(2), s.F(2), startHeat));
    out.line(slotLine("RIGHT  ...", s.A(3), s.F(3), startHeat));
}

void printLoopPoint(double step, double heat, double startHeat) {
    const LinminState& s = state;
    TextFile& out = listing();
    out.line(slotLine("LEFT    ...", s.A(s.L), s.F(s.L), startHeat));
    out.line(slotLine("CENTER  ...", s.A(s.C), s.F(s.C), startHeat));
    out.line(slotLine("RIGHT   ...", s.A(s.R), s.F(s.R), startHeat));
    out.line(slotLine("NEW     ...", step, heat, startHeat));
}

// The new point takes the place of the left or the right one; then the labels are sorted by step.
void replaceAndSort(double step, double heat) {
    LinminState& s = state;
    auto& A = s.A;
    auto& F = s.F;
    const bool replaceLeft = step > A(s.R) || (step > A(s.C) && heat < F(s.C)) ||
                             (A(s.L) < step && step < A(s.C) && heat > F(s.C));
    const int slot = replaceLeft ? s.L : s.R;
    A(slot) = step;
    F(slot) = heat;
    const auto order = [&](int& first, int& second) {
        if (A(first) >= A(second)) std::swap(first, second);
    };
    order(s.C, s.R);
    order(s.L, s.C);
    order(s.C, s.R);
}

}  // namespace

}  // namespace quorb
