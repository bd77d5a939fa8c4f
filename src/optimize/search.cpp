// SEARCH: the line search of the gradient-norm minimiser. Along the direction it evaluates heat
// and gradient, steers by the projection of each new gradient on the start gradient with secant
// steps between two bracketing points (extrapolating at most three times their distance), and
// keeps the point of the smallest gradient norm.
// Owns SIGMA1 and SIGMA2 (the best and the previous-best point: steps and gradients). Writes no
// other record. Reads KEYWRD, NUMCAL.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/optimiser_records.hpp"
#include "numeric/numeric.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

constexpr double STEP_LIMIT = double(0.2f);     // the largest first trial step
constexpr double PROJECTION_TOLERANCE = 0.02;   // the projected gradient counted as zero
constexpr double PROJECTION_RATIO = 0.1;        // the drop of the projection counted as enough
constexpr double SAME_POINT = 0.01;             // steps closer than this are one point
constexpr double EXTRAPOLATION_LIMIT = 3.0;
constexpr int INTERPOLATION_LIMIT = 8;          // so at most ten evaluations per search

using Variables = Vec<double, MAX_VARIABLES>;

struct SearchState {
    // per job
    JobMark job;
    bool debug = false;
    int searchEvaluationCount = 0;
    // per call
    Variables start, best, G0, g;
};
SearchState state;

// A bracketing point: its step and the projection of its gradient on the start gradient.
struct Bracket {
    double step = 0.0;
    double projection = 0.0;
};

void vectorLines(ConstVecView v, int n);
void printExit(ConstVecView X, int n, double GMIN);

}  // namespace

void SEARCH(VecView X, double& ALPHA, ConstVecView SIG, int count, double& GMIN, bool& firstCall,
            double& currentHeat) {
    SearchState& s = state;
    Sigma1Record& steps = SIGMA1;
    Sigma2Record& gradients = SIGMA2;
    const int n = count;
    TextFile& out = listing();

    // 1. Once per job.
    if (s.job.firstInJob()) {
        firstCall = true;
        ALPHA = 0.1;
        s.searchEvaluationCount = 0;
        s.debug = keyword("LINMIN");
    }

    // 2. The start: its point, its gradient, the first trial step.
    for (int i = 1; i <= n; ++i) {
        s.start(i) = X(i);
        s.best(i) = X(i);
        s.G0(i) = gradients.searchMinimumGradient(i);
        gradients.searchNextGradient(i) = s.G0(i);
    }
    if (std::abs(ALPHA) > STEP_LIMIT) ALPHA = std::copysign(0.2, ALPHA);
    const double S0 = DOT(s.G0, s.G0, n);
    steps.searchMinimumStep = 0.0;
    // Deliberate: the other point kept starts as the start point too, to go with its gradient;
    // a step left from the previous search would pair with this search's start gradient.
    steps.searchNextStep = 0.0;
    double smallestOfSearch = 1.0E9;
    Bracket L{0.0, S0};
    Bracket R{0.0, 1.0E9};
    int interpolations = 0;
    if (s.debug) {
        out.line(" SEARCH DIRECTION VECTOR");
        vectorLines(SIG, n);
        out.line(" INITIAL GRADIENT VECTOR");
        vectorLines(s.G0, n);
        out.line(" GRADIENT AT START OF SEARCH:" + F(std::sqrt(S0), 16, 6));
    }

    // 3. The points along the direction.
    for (;;) {
        for (int i = 1; i <= n; ++i) X(i) = s.start(i) + ALPHA * SIG(i);
        optimiserEnergy(X, true, currentHeat, true, VecView(s.g), true);
        ++s.searchEvaluationCount;
        const double S = DOT(s.G0, s.g, n);
        const double GN = std::sqrt(DOT(s.g, s.g, n));
        if (s.debug)
            out.line(" LOOKS" + I(s.searchEvaluationCount, 3) + " ALPHA =" + F(ALPHA, 12, 6) + " GRADIENT" +
                     F(GN, 12, 3) + " G  =" + F(S, 16, 6));

        // b. The smallest norm of this search; the previous one moves aside when it is another
        // point.
        if (GN < smallestOfSearch) {
            smallestOfSearch = GN;
            if (std::abs(steps.searchMinimumStep - ALPHA) > SAME_POINT) {
                steps.searchNextStep = steps.searchMinimumStep;
                for (int i = 1; i <= n; ++i) gradients.searchNextGradient(i) = gradients.searchMinimumGradient(i);
            }
            steps.searchMinimumStep = ALPHA;
            for (int i = 1; i <= n; ++i) gradients.searchMinimumGradient(i) = s.g(i);
            if (smallestOfSearch < GMIN)
                for (int i = 1; i <= n; ++i) s.best(i) = X(i);
            GMIN = std::min(GMIN, smallestOfSearch);
        }

        // c, d. Done when the projection is small enough, or no longer improves.
        if (interpolations > INTERPOLATION_LIMIT || std::abs(S) < PROJECTION_TOLERANCE ||
            std::abs(S / S0) < PROJECTION_RATIO)
            break;
        const bool smaller = std::abs(S) < std::max(std::abs(L.projection), std::abs(R.projection));
        const bool crossed = R.projection * L.projection > 0.0 && L.projection * S < 0.0;
        if (!smaller && !crossed) break;

        // e, f. The point with the larger projection leaves; the secant through the two.
        if (std::abs(L.projection) > std::abs(R.projection))
            L = {ALPHA, S};
        else
            R = {ALPHA, S};
        ++interpolations;
        // Deliberate: equal projections give no zero of the secant; the step then goes to the
        // limit of the extrapolation instead of dividing by zero.
        const double difference = L.projection - R.projection;
        const double r = difference != 0.0
                             ? std::clamp(L.projection / difference, -EXTRAPOLATION_LIMIT, EXTRAPOLATION_LIMIT)
                             : EXTRAPOLATION_LIMIT;
        ALPHA = L.step + r * (R.step - L.step);
    }

    // 4. The best point, or the start when nothing beat the caller's record.
    for (int i = 1; i <= n; ++i) X(i) = s.best(i);
    if (std::sqrt(DOT(gradients.searchMinimumGradient, gradients.searchMinimumGradient, n)) > GMIN)
        for (int i = 1; i <= n; ++i) X(i) = s.start(i);
    if (s.debug) printExit(X, n, GMIN);
}

namespace {

void vectorLines(ConstVecView v, int n) {
    for (int first = 1; first <= n; first += 6) {
        std::string line;
        for (int i = first; i <= std::min(n, first + 5); ++i) line += F(v(i), 12, 6);
        listing().line(line);
    }
}

void printExit(ConstVecView X, int n, double GMIN) {
    TextFile& out = listing();
    out.line(" AT EXIT FROM SEARCH");
    out.line(" XPARAM");
    vectorLines(X, n);
    out.line(" GNEXT1");
    vectorLines(SIGMA2.searchNextGradient, n);
    out.line(" GMIN1 ");
    vectorLines(SIGMA2.searchMinimumGradient, n);
    out.line(" AMIN, ANEXT,GMIN" + F(SIGMA1.searchMinimumStep, 12, 6) + F(SIGMA1.searchNextStep, 12, 6) +
             F(GMIN, 12, 6));
}

}  // namespace

}  // namespace quorb
