// CNVG: damps and extrapolates the density matrix from one SCF iteration to the next, keeps its
// trace, and reports the largest change of a diagonal element. Reads KEYWRD, NUMCAL. Writes no
// record (the histories belong to the caller).
#include <algorithm>
#include <cmath>

#include "common/job.hpp"
#include "electronic/electronic.hpp"

namespace quorb {
namespace {

struct CnvgState {
    // per job
    JobMark job;
    double bound = 2.0;  // largest diagonal element: 2 for the total density, 1 for one spin
};
CnvgState state;

void prepareJob() {
    state.bound = keyword("UHF") ? 1.0 : 2.0;
}

void keepTrace(PackedView P, PackedView previous, int n, double trace, double sum);

}  // namespace

void CNVG(PackedView P, PackedView previous, VecView second, int n, int iteration,
          double& change) {
    if (state.job.firstInJob()) prepareJob();
    const double bound = state.bound;
    change = 0.0;
    const double stepLimit = iteration <= 3 ? 1.0e10 : 0.05;
    const bool extrapolate = iteration % 3 == 0;

    // Diagonal: trace, change measure and the two sums of the extrapolation.
    double trace = 0.0, SA = 0.0, SB = 0.0;
    for (int i = 1; i <= n; ++i) {
        const int ii = packedIndex(i, i);
        const double a = P(ii), b = previous(ii);
        trace += a;
        change = std::max(change, std::abs(a - b));
        if (extrapolate) {
            SA += (a - b) * (a - b);
            SB += (a - 2.0 * b + second(i)) * (a - 2.0 * b + second(i));
        }
        second(i) = b;
        previous(ii) = a;
    }
    const double factor = (extrapolate && SB > 0.0 && SA < 100.0 * SB) ? std::sqrt(SA / SB) : 0.0;

    // Extrapolate every element; limit the step of a diagonal element and keep it in 0..bound.
    double sum = 0.0;
    int k = 0;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j < i; ++j) {
            ++k;
            const double v = P(k) + factor * (P(k) - previous(k));
            previous(k) = v;
            P(k) = v;
        }
        ++k;
        const double d = P(k) - second(i);
        double h = std::abs(d) > stepLimit ? second(i) + std::copysign(stepLimit, d)
                                           : P(k) + factor * d;
        h = std::min(std::max(h, 0.0), bound);
        previous(k) = h;
        P(k) = h;
        sum += h;
    }
    keepTrace(P, previous, n, trace, sum);
}

namespace {

// Rescales the diagonal elements below the bound until the trace is that of the new density.
void keepTrace(PackedView P, PackedView previous, int n, double trace, double sum) {
    const double bound = state.bound;
    int atBound = 0;
    while (sum > 0.001) {
        const double r = (trace - bound * atBound) / sum;
        if (std::abs(r - 1.0) <= 1.0e-5) break;
        sum = 0.0;
        atBound = 0;
        for (int i = 1; i <= n; ++i) {
            const int ii = packedIndex(i, i);
            double h = std::max(0.0, r * previous(ii) + 1.0e-20);
            if (h > bound) {
                h = bound;
                ++atBound;
            } else {
                sum += h;
            }
            previous(ii) = h;
            P(ii) = h;
        }
    }
}

}  // namespace
}  // namespace quorb
