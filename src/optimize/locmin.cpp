// LOCMIN: the line search of the least-squares optimiser. Along the direction it fits parabolas
// to the sum of squares of the gradient through three kept points (left, centre and right by
// step), steps to their vertex within a growing cap, or extrapolates when the parabola opens
// downwards, and keeps the lowest point met (its variables, gradient and heat) with EXCHNG.
// Owns nothing shared. Also writes NLLSQI (functionCallCount). Reads KEYWRD, NUMCAL.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "numeric/numeric.hpp"
#include "optimize/nllsq_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

constexpr double TRIAL_CAP_NUMERATOR = 0.005;
constexpr double PROJECTED_STEP_FLOOR = 0.0002;
constexpr double RELATIVE_STEP_TOLERANCE = 1.0E-5;
constexpr double ABSOLUTE_STEP_TOLERANCE = 0.01;
constexpr int EVALUATION_LIMIT = 30;             // two trial points, then the passes of the loop
constexpr double FLAT_STEP_RATIO = double(0.3333f);

using Variables = Vec<double, MAX_VARIABLES>;

struct LocminState {
    // per job
    JobMark job;
    bool debug = false;
    // the lowest point of the search
    double bestF = 0.0, bestStep = 0.0, bestHeat = 0.0;
    Variables bestVariables, bestGradient;
};
LocminState state;

// The three kept points: step x and sum of squares F of slots 1 to 3, and which slot is left,
// centre and right.
struct Slots {
    Vec<double, 3> x;
    Vec<double, 3> F;
    int left = 1, centre = 2, right = 3;
};

void keepBest(double F, double heat, ConstVecView variables, ConstVecView gradient, double step, int N);
void printSlots(const Slots& k, const double* newPoint, double newF);
double nextStepChange(const Slots& k, double lastStep, double cap, bool& stop);
void replaceSlot(Slots& k, double newStep, double F);

}  // namespace

void LOCMIN(int rows, VecView variables, int count, VecView direction, double& sumOfSquares, double& step,
            VecView gradient, int& flatFlag, double& heat) {
    LocminState& s = state;
    if (s.job.firstInJob()) s.debug = keyword("LINMIN");
    static_cast<void>(rows);
    const int N = count;
    TextFile& out = listing();
    int& calls = NLLSQI.functionCallCount;
    // Deliberate: every search starts without the flat-bottom mark, so a search that ends before
    // its first pass does not hand on the mark of the previous one.
    flatFlag = 0;

    // The variables are moved along the direction from point to point.
    double currentStep = 0.0;
    const auto evaluate = [&](double newStep) {
        for (int i = 1; i <= N; ++i) variables(i) += (newStep - currentStep) * direction(i);
        currentStep = newStep;
        optimiserEnergy(variables, true, heat, true, gradient, true);
        return DOT(gradient, gradient, N);
    };

    // 1-3. The start and two trial points.
    double pmax = 1.0E-11;
    for (int i = 1; i <= N; ++i) pmax = std::max(pmax, std::abs(direction(i)));
    double cap = TRIAL_CAP_NUMERATOR / pmax;
    const double F0 = sumOfSquares;
    Slots k;
    k.x(1) = 0.0;
    k.F(1) = F0;
    const double s2 = std::min(0.25 * step, cap);
    k.x(2) = s2;
    k.F(2) = evaluate(s2);
    // The first trial point is the best so far, whatever the start gave.
    keepBest(k.F(2), heat, variables, gradient, s2, N);
    double s3 = 0.0;
    if (F0 > k.F(2)) {
        s3 = 2.0 * s2;
        k.left = 1, k.centre = 2, k.right = 3;
    } else {
        s3 = -s2;
        k.left = 3, k.centre = 1, k.right = 2;
    }
    k.x(3) = s3;
    k.F(3) = evaluate(s3);
    if (k.F(3) < s.bestF) keepBest(k.F(3), heat, variables, gradient, s3, N);
    calls += 2;
    bool lower = k.F(3) < F0;
    double lastStep = s3;
    double lastF = k.F(3);
    if (s.debug) {
        out.line(" ---LOCMIN");
        printSlots(k, nullptr, 0.0);
    }

    // 5. The passes.
    for (int pass = 1; pass <= EVALUATION_LIMIT - 2; ++pass) {
        cap *= 3.0;
        bool stop = false;
        const double d = nextStepChange(k, lastStep, cap, stop);
        if (stop) break;
        if (pass >= 2 && std::abs(d * pmax) < PROJECTED_STEP_FLOOR) {
            if (s.debug) out.line(" EXIT DUE TO SMALL PROJECTED STEP");
            break;
        }
        const double newStep = lastStep + d;
        const double f = evaluate(newStep);
        if (f < s.bestF) keepBest(f, heat, variables, gradient, newStep, N);
        ++calls;
        if (f < F0) lower = true;
        if (s.debug) printSlots(k, &newStep, f);

        // The flat bottom: the centre at the start, the new point much nearer to it than the left
        // one, and the sum of squares hardly curved.
        flatFlag = 0;
        if (std::abs(k.x(k.centre)) <= 1.0E-10 &&
            std::abs(newStep) / (std::abs(k.x(k.left)) + 1.0E-15) <= FLAT_STEP_RATIO &&
            2.5 * f - k.F(k.right) - k.F(k.left) >= 0.5 * k.F(k.centre)) {
            flatFlag = 1;
            break;
        }
        // Choice: a ratio to a previous value of exactly zero counts as no progress.
        const double ratio = lastF != 0.0 ? f / lastF : 1.0;
        if (s.debug) out.line(" F/FLAST" + F(ratio, 13, 6));
        if (lower && ratio > 0.995) {
            if (std::abs(newStep - lastStep) <= RELATIVE_STEP_TOLERANCE * std::abs(lastStep + newStep) +
                                                     ABSOLUTE_STEP_TOLERANCE) {
                if (s.debug) out.line(" EXIT AS STEP IS ABSOLUTELY SMALL ");
                break;
            }
            const double nearest =
                std::min({std::abs(f - k.F(1)), std::abs(f - k.F(2)), std::abs(f - k.F(3))});
            if (nearest < 0.05 * (F0 - s.bestF)) {
                if (s.debug) out.line(" EXIT DUE TO HAVING REACHED BOTTOM");
                break;
            }
        }
        lastStep = newStep;
        lastF = f;
        replaceSlot(k, newStep, f);
    }

    // 6. The lowest point with its gradient and heat.
    // Deliberate: the gradient and heat handed back are those of the returned point, not of the
    // last evaluation; the optimiser takes them as the current point's.
    EXCHNG(s.bestF, sumOfSquares, s.bestHeat, heat, s.bestVariables, variables, s.bestStep, step, N);
    for (int i = 1; i <= N; ++i) gradient(i) = s.bestGradient(i);
    if (step < 0.0) {
        step = -step;
        for (int i = 1; i <= N; ++i) direction(i) = -direction(i);
    }
}

namespace {

void keepBest(double F, double heat, ConstVecView variables, ConstVecView gradient, double step, int N) {
    LocminState& s = state;
    EXCHNG(F, s.bestF, heat, s.bestHeat, variables, VecView(s.bestVariables), step, s.bestStep, N);
    for (int i = 1; i <= N; ++i) s.bestGradient(i) = gradient(i);
}

void printSlots(const Slots& k, const double* newPoint, double newF) {
    TextFile& out = listing();
    out.line(X(5) + "LEFT   " + F(k.x(1), 19, 6) + F(k.F(1), 19, 6));
    out.line(X(5) + "CENTER " + F(k.x(2), 19, 6) + F(k.F(2), 19, 6));
    out.line(X(5) + "RIGHT  " + F(k.x(3), 19, 6) + F(k.F(3), 19, 6));
    if (newPoint) out.line(X(5) + "NEW    " + F(*newPoint, 19, 6) + F(newF, 19, 6));
    out.line(" ");
}

// The change of step to the next point: to the vertex of the parabola through the three slots,
// kept within the cap beyond the outer points, or an extrapolation when it opens downwards.
// stop is set when the vertex is the last point itself.
double nextStepChange(const Slots& k, double lastStep, double cap, bool& stop) {
    const double x1 = k.x(1), x2 = k.x(2), x3 = k.x(3);
    const double F1 = k.F(1), F2 = k.F(2), F3 = k.F(3);
    const auto nonZero = [](double v) { return v == 0.0 ? 1.0E-20 : v; };
    const double K = nonZero(x2 - x3);
    const double L = nonZero(x3 - x1);
    const double J = nonZero(x1 - x2);
    const double a = -(K * F1 + L * F2 + J * F3) / (K * L * J);
    const double b = (F1 - F2) / J - a * (x1 + x2);
    if (a > 0.0) {
        double d = -b / (2.0 * a) - lastStep;
        if (d == 0.0) {
            stop = true;
            return d;
        }
        const double limit = d > 0.0 ? k.x(k.right) - lastStep + cap : k.x(k.left) - lastStep - cap;
        if (std::abs(d) > std::abs(limit)) d = limit;
        return d;
    }
    const int R = k.F(k.right) > k.F(k.left) ? k.left : k.right;
    return 3.0 * k.x(R) - 2.0 * k.x(k.centre) - lastStep;
}

// The new point takes the place of the left or the right slot, then the labels follow the steps.
void replaceSlot(Slots& k, double newStep, double F) {
    int slot = k.right;
    if (newStep > k.x(k.right))
        slot = k.left;
    else if (newStep > k.x(k.centre) && F < k.F(k.centre))
        slot = k.left;
    else if (newStep > k.x(k.left) && newStep < k.x(k.centre) && F > k.F(k.centre))
        slot = k.left;
    k.x(slot) = newStep;
    k.F(slot) = F;
    const auto order = [&](int& first, int& second) {
        if (!(k.x(first) < k.x(second))) std::swap(first, second);
    };
    order(k.centre, k.right);
    order(k.left, k.centre);
    order(k.centre, k.right);
}

}  // namespace

}  // namespace quorb
