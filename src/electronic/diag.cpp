// DIAG: rapid pseudo-diagonalisation. Instead of solving the eigenvalue problem it rotates pairs
// of occupied and empty orbitals to remove the large occupied-empty elements of the Fock matrix.
// Reads and writes no record (the occupied-empty block is kept in storage of its own).
#include <algorithm>
#include <cmath>

#include "common/limits.hpp"
#include "electronic/electronic.hpp"
#include "numeric/lanes.hpp"
#include "numeric/numeric.hpp"

namespace quorb {
namespace {

constexpr int MAX_BLOCK = (MAX_ORBITALS / 2) * (MAX_ORBITALS - MAX_ORBITALS / 2);
constexpr int GROUPS = 4;                      // lane groups side by side
constexpr int WIDTH = GROUPS * LANE_COUNT;     // empty orbitals taken together

struct DiagState {
    // kept across jobs
    bool precisionKnown = false;
    double tiny = 0.0;  // 10 x sqrt(machine precision)
    // work space, rewritten at every call: per basis function, one lane per empty orbital
    Lanes empty[MAX_ORBITALS][GROUPS]{};  // coefficients of WIDTH empty orbitals
    Lanes fw[MAX_ORBITALS][GROUPS]{};     // F c(., j) of those orbitals
    double block[MAX_BLOCK]{};            // occupied-empty elements, empty orbital outer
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
// in both triangles; returns the largest magnitude. The empty orbitals are taken WIDTH at a time,
// one per lane (lanes past the last orbital hold zeros), so that one pass over F serves them all;
// each lane adds its terms in the order of a single orbital's sums.
double occupiedEmptyBlock(ConstPackedView F, ConstMatView c, int nocc, int n) {
    auto& empty = state.empty;
    auto& fw = state.fw;
    double biggest = 0.0;
    for (int j0 = nocc + 1; j0 <= n; j0 += WIDTH) {
        const int count = std::min(WIDTH, n - j0 + 1);
        for (int k = 0; k < n; ++k)
            for (int g = 0; g < GROUPS; ++g) {
                for (int lane = 0; lane < LANE_COUNT; ++lane) {
                    const int at = g * LANE_COUNT + lane;
                    empty[k][g][lane] = at < count ? c(k + 1, j0 + at) : 0.0;
                }
                fw[k][g] = Lanes{};
            }
        // fw = F cj, row by row of the packed triangle: the lower part directly, the upper part
        // through symmetry.
        const double* row = F.p;
        for (int i = 0; i < n; ++i) {
            Lanes sum[GROUPS] = {};
            Lanes ci[GROUPS];
            for (int g = 0; g < GROUPS; ++g) ci[g] = empty[i][g];
            for (int k = 0; k < i; ++k) {
                const double f = row[k];
                for (int g = 0; g < GROUPS; ++g) {
                    sum[g] += f * empty[k][g];
                    fw[k][g] += f * ci[g];
                }
            }
            for (int g = 0; g < GROUPS; ++g) fw[i][g] += sum[g] + row[i] * ci[g];
            row += i + 1;
        }
        // The elements with the occupied orbitals, two at a time.
        for (int i = 1; i <= nocc; i += 2) {
            const int pair = std::min(2, nocc - i + 1);
            const double* ci = c.column(i);
            const double* cn = c.column(i + pair - 1);
            Lanes sum[2][GROUPS] = {};
            for (int k = 0; k < n; ++k)
                for (int g = 0; g < GROUPS; ++g) {
                    sum[0][g] += ci[k] * fw[k][g];
                    sum[1][g] += cn[k] * fw[k][g];
                }
            for (int o = 0; o < pair; ++o)
                for (int at = 0; at < count; ++at) {
                    const double element = sum[o][at / LANE_COUNT][at % LANE_COUNT];
                    state.block[(j0 + at - nocc - 1) * nocc + i + o - 1] = element;
                    biggest = std::max(biggest, std::abs(element));
                }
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
