// UPDHES: the update of the eigenvector-following Hessian by the last step d (OPTEF.efStep) and
// the gradient change y over it: Powell's symmetric update or BFGS; both make H' d = y.
// Owns nothing shared. Also writes NLLCOM (workMatrix1, the Hessian). Reads OPTEF, GRADNT.
#include <cmath>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/optimiser_records.hpp"
#include "common/scf.hpp"
#include "numeric/numeric.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

// Kept across jobs: the kind of update is announced once per run.
struct UpdhesState {
    bool announced = false;
};
UpdhesState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state = UpdhesState{}; });

void announce(int updateOption);

}  // namespace

void UPDHES(VecView updateGradientChange, VecView workVector, int variableCount, int updateOption) {
    const OptefRecord& ef = OPTEF;
    MatView H(NLLCOM.workMatrix1);
    const int n = variableCount;
    if (!state.announced) {
        state.announced = true;
        if (ef.printLevel >= 2) announce(updateOption);
    }
    if (updateOption == 0) return;

    ConstVecView d(ef.efStep);
    VecView y = updateGradientChange;
    VecView Hd = workVector;
    for (int i = 1; i <= n; ++i) y(i) = GRADNT.gradient(i) - ef.efPreviousGradient(i);
    for (int i = 1; i <= n; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= n; ++j) sum += H(i, j) * d(j);
        Hd(i) = sum;
    }

    // Choice: an update whose denominator vanishes (no step, or no curvature along it) leaves
    // the Hessian as it stands; the formulas would divide by zero.
    if (updateOption == 1) {
        VecView r = workVector;
        for (int i = 1; i <= n; ++i) r(i) = y(i) - Hd(i);
        const double dd = ef.stepLength * ef.stepLength;
        if (!std::isnormal(dd)) return;
        const double q = DOT(r, d, n) / dd;
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j < i; ++j) {
                const double value = H(i, j) + (r(i) * d(j) + d(i) * r(j) - q * d(i) * d(j)) / dd;
                H(i, j) = value;
                H(j, i) = value;
            }
            H(i, i) += (2.0 * r(i) * d(i) - q * d(i) * d(i)) / dd;
        }
    } else if (updateOption == 2) {
        const double yd = DOT(y, d, n);
        const double dHd = DOT(d, Hd, n);
        if (!std::isnormal(yd) || !std::isnormal(dHd)) return;
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j < i; ++j) {
                const double value = H(i, j) + y(i) * y(j) / yd - Hd(i) * Hd(j) / dHd;
                H(i, j) = value;
                H(j, i) = value;
            }
            H(i, i) += y(i) * y(i) / yd - Hd(i) * Hd(i) / dHd;
        }
    }
}

namespace {

void announce(int updateOption) {
    const char* text = updateOption == 0   ? "HESSIAN IS NOT BEING UPDATED"
                       : updateOption == 1 ? "HESSIAN IS BEING UPDATED USING THE POWELL UPDATE"
                       : updateOption == 2 ? "HESSIAN IS BEING UPDATED USING THE BFGS UPDATE"
                                           : nullptr;
    if (text == nullptr) return;
    TextFile& out = listing();
    out.line("");
    out.line(X(5) + text);
    out.line("");
}

}  // namespace

}  // namespace quorb
