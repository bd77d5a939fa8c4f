// DIAG: rapid pseudo-diagonalisation. Instead of solving the eigenvalue problem it rotates pairs
// of occupied and empty orbitals to remove the large occupied-empty elements of the Fock matrix.
// Reads and writes no record (the occupied-empty block is kept in storage of its own).
#include <algorithm>
#include <cmath>

#include "common/limits.hpp"
#include "electronic/electronic.hpp"
#include "numeric/numeric.hpp"

namespace quorb {
namespace {

constexpr int MAX_BLOCK = (MAX_ORBITALS / 2) * (MAX_ORBITALS - MAX_ORBITALS / 2);

struct DiagState {
    // kept across jobs
    bool precisionKnown = false;
    double tiny = 0.0;  // 10 x sqrt(machine precision)
    // work space, rewritten at every call
    double fw[MAX_ORBITALS]{};       // F c(., j) of the current empty orbital
    double block[MAX_BLOCK]{};       // occupied-empty elements, empty orbital outer
};
DiagState state;

double occupiedEmptyBlock(ConstPackedView F, ConstMatView c, int nocc, int n);
void rotatePairs(MatView c, int nocc, ConstVecView e, int n, double threshold);

}  // namespace

void DIAG(ConstPackedView F, MatView c, int nocc, ConstVecView e, int n) {
    if (!state.precisionKnown) {
        double eps = 0.0, eta = 0.0;
        EPSETA(eps, eta);
        state.tiny = 10.0 * std::sqrt(eps);
        state.precisionKnown = true;
    }
    if (nocc >= n || nocc <= 0) return;  // no empty (or no occupied) orbital: nothing to rotate
    QUORB_BOUNDS(nocc * (n - nocc) <= MAX_BLOCK);
    const double biggest = occupiedEmptyBlock(F, ConstMatView(c.p, c.ld, c.cols), nocc, n);
    rotatePairs(c, nocc, e, n, 0.05 * biggest);
}

namespace {

// The elements c(., i)^T F c(., j) for every empty j (outer) and occupied i (inner), with F used
// in both triangles; returns the largest magnitude.
double occupiedEmptyBlock(ConstPackedView F, ConstMatView c, int nocc, int n) {
    double biggest = 0.0;
    int at = 0;
    for (int j = nocc + 1; j <= n; ++j) {
        const double* cj = c.column(j);
        // fw = F cj, row by row of the packed triangle: the lower part directly, the upper part
        // through symmetry.
        for (int i = 0; i < n; ++i) state.fw[i] = 0.0;
        const double* row = F.p;
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            const double ci = cj[i];
            for (int k = 0; k < i; ++k) {
                sum += row[k] * cj[k];
                state.fw[k] += row[k] * ci;
            }
            state.fw[i] += sum + row[i] * ci;
            row += i + 1;
        }
        for (int i = 1; i <= nocc; ++i) {
            const double* ci = c.column(i);
            double sum = 0.0;
            for (int k = 0; k < n; ++k) sum += ci[k] * state.fw[k];
            state.block[at++] = sum;
            biggest = std::max(biggest, std::abs(sum));
        }
    }
    return biggest;
}

// One Jacobi-like rotation per significant pair, in the order the block was stored, with the
// orbital energies of the caller and the coefficients as the earlier rotations left them.
void rotatePairs(MatView c, int nocc, ConstVecView e, int n, double threshold) {
    const double tiny = state.tiny;
    int at = 0;
    for (int j = nocc + 1; j <= n; ++j) {
        for (int i = 1; i <= nocc; ++i) {
            const double fij = state.block[at++];
            const double d = e(i) - e(j);
            if (std::abs(fij) < threshold) continue;
            // Deliberate: a pair without coupling and without energy difference is skipped here
            // explicitly; the ratio test below would divide zero by zero.
            if (fij == 0.0 && d == 0.0) continue;
            if (std::abs(fij) < tiny * std::abs(d)) continue;  // |fij / d| < tiny
            const double root = std::sqrt(4.0 * fij * fij + d * d);
            const double D = d >= 0.0 ? root : -root;
            const double alpha = std::sqrt(0.5 * (1.0 + d / D));
            const double beta0 = std::sqrt(std::max(0.0, 1.0 - alpha * alpha));
            // beta = -|beta| for fij >= 0 when the occupied level lies below the empty one
            // (d <= 0). Deliberate: for d > 0 the sign is turned round, so that alpha x beta =
            // fij / D still removes the pair's element instead of doubling it.
            const double beta = (fij >= 0.0) == (d <= 0.0) ? -beta0 : beta0;
            double* ci = c.column(i);
            double* cj = c.column(j);
            for (int k = 0; k < n; ++k) {
                const double oldI = ci[k];
                ci[k] = alpha * oldI + beta * cj[k];
                cj[k] = alpha * cj[k] - beta * oldI;
            }
        }
    }
}

}  // namespace
}  // namespace quorb
