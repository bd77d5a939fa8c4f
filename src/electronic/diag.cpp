// DIAG: rapid pseudo-diagonalisation. Instead of solving the eigenvalue problem it rotates pairs
// of occupied and empty orbitals to remove the large occupied-empty elements of the Fock matrix.
// Reads and writes no record (the occupied-empty block is kept in storage of its own).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/limits.hpp"
#include "electronic/electronic.hpp"
#include "numeric/lanes.hpp"
#include "numeric/numeric.hpp"

namespace quorb {
namespace {

constexpr int MAX_BLOCK = (MAX_ORBITALS / 2) * (MAX_ORBITALS - MAX_ORBITALS / 2);
constexpr int NARROW_GROUPS = 4;  // lane groups side by side, two doubles a lane group
constexpr int WIDE_GROUPS = 2;    // the same with four doubles a lane group
constexpr int WIDEST_GROUPS = 2;  // the same with eight doubles a lane group
constexpr int MAX_WIDTH = 16;     // empty orbitals taken together, at most
constexpr int ROTATION_GROUPS = 4;  // lane groups of rows kept in registers while rotating
constexpr int WIDEST_ROTATION_GROUPS = 2;  // the same with eight doubles a lane group

struct DiagState {
    // kept across jobs
    bool precisionKnown = false;
    double tiny = 0.0;  // 10 x sqrt(machine precision)
    // work space, rewritten at every call: per basis function, one lane per empty orbital
    alignas(64) double empty[MAX_ORBITALS][MAX_WIDTH]{};  // coefficients of the empty orbitals
    alignas(64) double fw[MAX_ORBITALS][MAX_WIDTH]{};     // F c(., j) of those orbitals
    double block[MAX_BLOCK]{};                            // occupied-empty elements, empty orbital outer
    // the rotations, empty orbital outer: column of the occupied orbital, the angle's cosine and
    // sine; those of the empty orbital nocc + m are firstPair[m - 1] .. firstPair[m] - 1
    double* occupied[MAX_BLOCK]{};
    double alpha[MAX_BLOCK]{};
    double beta[MAX_BLOCK]{};
    int firstPair[MAX_ORBITALS + 1]{};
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
// in both triangles; returns the largest magnitude. The empty orbitals are taken GROUPS x lanes at
// a time, one per lane (lanes past the last orbital hold zeros), so that one pass over F serves
// them all; each lane adds its terms in the order of a single orbital's sums.
template <class L, int GROUPS>
LANE_BODY double occupiedEmptyBlockOf(ConstPackedView F, ConstMatView c, int nocc, int n) {
    constexpr int LANES = laneCount<L>;
    constexpr int WIDTH = GROUPS * LANES;
    static_assert(WIDTH <= MAX_WIDTH);
    auto empty = [](int k) { return reinterpret_cast<L*>(state.empty[k]); };
    auto fw = [](int k) { return reinterpret_cast<L*>(state.fw[k]); };
    double biggest = 0.0;
    for (int j0 = nocc + 1; j0 <= n; j0 += WIDTH) {
        const int count = std::min(WIDTH, n - j0 + 1);
        for (int k = 0; k < n; ++k)
            for (int at = 0; at < WIDTH; ++at) {
                state.empty[k][at] = at < count ? c(k + 1, j0 + at) : 0.0;
                state.fw[k][at] = 0.0;
            }
        // fw = F cj, row by row of the packed triangle: the lower part directly, the upper part
        // through symmetry.
        const double* row = F.p;
        for (int i = 0; i < n; ++i) {
            L sum[GROUPS] = {};
            L ci[GROUPS];
            for (int g = 0; g < GROUPS; ++g) ci[g] = empty(i)[g];
            for (int k = 0; k < i; ++k) {
                const double f = row[k];
                L* ek = empty(k);
                L* fk = fw(k);
                for (int g = 0; g < GROUPS; ++g) {
                    sum[g] += f * ek[g];
                    fk[g] += f * ci[g];
                }
            }
            L* fi = fw(i);
            for (int g = 0; g < GROUPS; ++g) fi[g] += sum[g] + row[i] * ci[g];
            row += i + 1;
        }
        // The elements with the occupied orbitals, two at a time.
        for (int i = 1; i <= nocc; i += 2) {
            const int pair = std::min(2, nocc - i + 1);
            const double* ci = c.column(i);
            const double* cn = c.column(i + pair - 1);
            L sum[2][GROUPS] = {};
            for (int k = 0; k < n; ++k) {
                const L* fk = fw(k);
                for (int g = 0; g < GROUPS; ++g) {
                    sum[0][g] += ci[k] * fk[g];
                    sum[1][g] += cn[k] * fk[g];
                }
            }
            for (int o = 0; o < pair; ++o)
                for (int at = 0; at < count; ++at) {
                    const double element = sum[o][at / LANES][at % LANES];
                    state.block[(j0 + at - nocc - 1) * nocc + i + o - 1] = element;
                    biggest = std::max(biggest, std::abs(element));
                }
        }
    }
    return biggest;
}

WIDE_TARGET double occupiedEmptyBlockWide(ConstPackedView F, ConstMatView c, int nocc, int n) {
    return occupiedEmptyBlockOf<WideLanes, WIDE_GROUPS>(F, c, nocc, n);
}

WIDEST_TARGET double occupiedEmptyBlockWidest(ConstPackedView F, ConstMatView c, int nocc, int n) {
    return occupiedEmptyBlockOf<WidestLanes, WIDEST_GROUPS>(F, c, nocc, n);
}

double occupiedEmptyBlock(ConstPackedView F, ConstMatView c, int nocc, int n) {
    if (widestLanes()) return occupiedEmptyBlockWidest(F, c, nocc, n);
    if (wideLanes()) return occupiedEmptyBlockWide(F, c, nocc, n);
    return occupiedEmptyBlockOf<NarrowLanes, NARROW_GROUPS>(F, c, nocc, n);
}

// Lanes from and to a coefficient column, which need not be aligned to a lane group.
template <class L>
LANE_BODY void loadLanes(L& v, const double* p) {
    std::memcpy(&v, p, sizeof v);
}
template <class L>
LANE_BODY void storeLanes(double* p, const L& v) {
    std::memcpy(p, &v, sizeof v);
}

// The rotations of all empty orbitals, in their order, on GROUPS x lanes rows from row k0
// (0-based) on: the rows of an empty orbital stay in registers through all of its rotations, and
// the rows of the occupied ones stay in the nearest cache. A rotation transforms each row on its
// own, so each element sees the operations of the rotations of whole columns in the same order.
template <class L, int GROUPS>
LANE_BODY void rotateRows(MatView c, int nocc, int n, int k0) {
    constexpr int LANES = laneCount<L>;
    for (int j = nocc + 1; j <= n; ++j) {
        const int first = state.firstPair[j - nocc - 1], last = state.firstPair[j - nocc];
        if (first == last) continue;
        double* cj = c.column(j) + k0;
        L empty[GROUPS];
        for (int g = 0; g < GROUPS; ++g) loadLanes(empty[g], cj + g * LANES);
        for (int r = first; r < last; ++r) {
            const double alpha = state.alpha[r];
            const double beta = state.beta[r];
            double* ci = state.occupied[r] + k0;
            for (int g = 0; g < GROUPS; ++g) {
                L oldI;
                loadLanes(oldI, ci + g * LANES);
                storeLanes<L>(ci + g * LANES, alpha * oldI + beta * empty[g]);
                empty[g] = alpha * empty[g] - beta * oldI;
            }
        }
        for (int g = 0; g < GROUPS; ++g) storeLanes<L>(cj + g * LANES, empty[g]);
    }
}

// One Jacobi-like rotation per significant pair, in the order the block was stored, with the
// orbital energies of the caller and the coefficients as the earlier rotations left them. The
// angles depend only on the block and the energies, so all of them are found first and the
// rotations then applied a few rows at a time.
template <class L, int GROUPS>
LANE_BODY void rotatePairsBody(MatView c, int nocc, ConstVecView e, int n, double threshold) {
    constexpr int ROWS = GROUPS * laneCount<L>;
    const double tiny = state.tiny;
    int at = 0, pairCount = 0;
    for (int j = nocc + 1; j <= n; ++j) {
        state.firstPair[j - nocc - 1] = pairCount;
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
            state.occupied[pairCount] = c.column(i);
            state.alpha[pairCount] = alpha;
            state.beta[pairCount] = beta;
            ++pairCount;
        }
    }
    state.firstPair[n - nocc] = pairCount;
    if (pairCount == 0) return;
    // Rows in blocks of ROWS, then a lane group at a time, then one at a time.
    int k0 = 0;
    for (; k0 + ROWS <= n; k0 += ROWS) rotateRows<L, GROUPS>(c, nocc, n, k0);
    for (; k0 + laneCount<L> <= n; k0 += laneCount<L>) rotateRows<L, 1>(c, nocc, n, k0);
    for (; k0 < n; ++k0) rotateRows<double, 1>(c, nocc, n, k0);
}

WIDE_TARGET void rotatePairsWide(MatView c, int nocc, ConstVecView e, int n, double threshold) {
    rotatePairsBody<WideLanes, ROTATION_GROUPS>(c, nocc, e, n, threshold);
}

WIDEST_TARGET void rotatePairsWidest(MatView c, int nocc, ConstVecView e, int n, double threshold) {
    rotatePairsBody<WidestLanes, WIDEST_ROTATION_GROUPS>(c, nocc, e, n, threshold);
}

void rotatePairs(MatView c, int nocc, ConstVecView e, int n, double threshold) {
    if (widestLanes())
        rotatePairsWidest(c, nocc, e, n, threshold);
    else if (wideLanes())
        rotatePairsWide(c, nocc, e, n, threshold);
    else
        rotatePairsBody<NarrowLanes, ROTATION_GROUPS>(c, nocc, e, n, threshold);
}

}  // namespace
}  // namespace quorb
