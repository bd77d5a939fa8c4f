// SWAP: keeps the orbital chosen with "FILL=" occupied from one iteration to the next by
// following it through its overlap with the orbital recorded at the first call of the SCF.
// Owns SWAP0. Writes the listing (caution line).
#include <cmath>
#include <utility>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/scf_records.hpp"

namespace quorb {
namespace {

constexpr double KEEP_OVERLAP = 0.7071;

struct SwapState {
    // kept across jobs
    int bestOrbital = 0;  // best-overlapping orbital of the last search
};
SwapState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state = SwapState{}; });

double overlap(const Vec<double, MAX_ORBITALS>& v, const double* c, int n) {
    const ConstVecView column(c, n);
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) sum += v(k) * column(k);
    return std::abs(sum);
}

}  // namespace

void SWAP(MatView c, int n, int nocc, int& ifill) {
    Swap0Record& swap0 = SWAP0;
    if (ifill <= 0) {
        // First call of the SCF: record the orbital, exchange nothing.
        ifill = -ifill;
        if (ifill == 0) return;
        if (ifill < 0 || ifill > n)
            stopWithLines({" THE ORBITAL NUMBER GIVEN WITH \"FILL=\"" + I(ifill, 6) +
                           " IS NOT AN ORBITAL OF THIS SYSTEM (" + I(n, 4) + " ORBITALS)"});
        for (int k = 1; k <= n; ++k) {
            swap0.trackedOrbital(k) = c(k, ifill);
            swap0.initialTrackedOrbital(k) = c(k, ifill);
        }
        return;
    }
    if (ifill > n) return;  // recorded by a first call that checked it
    int q = ifill;
    if (overlap(swap0.trackedOrbital, c.column(q), n) <= KEEP_OVERLAP) {
        // Search the initial copy first, then the tracked one, carrying the best match over.
        double largest = 0.0;
        bool found = false;
        for (const Vec<double, MAX_ORBITALS>* reference :
             {&swap0.initialTrackedOrbital, &swap0.trackedOrbital}) {
            for (int r = 1; r <= n && !found; ++r) {
                const double s = overlap(*reference, c.column(r), n);
                if (s > largest) {
                    largest = s;
                    state.bestOrbital = r;
                }
                if (s > KEEP_OVERLAP) {
                    q = r;
                    found = true;
                }
            }
            if (found) break;
        }
        if (!found) {
            listing().line("");
            listing().line(" CAUTION !!! SUM IN SWAP VERY SMALL, SUMMAX =" + F(largest, 10, 5) +
                           " JFILL=" + I(state.bestOrbital, 3));
            q = state.bestOrbital;
        }
        ifill = q;
    }
    if (q > nocc && q >= 1 && nocc >= 1) {
        double* cq = c.column(q);
        double* co = c.column(nocc);
        for (int k = 0; k < n; ++k) std::swap(cq[k], co[k]);
    }
}

}  // namespace quorb
