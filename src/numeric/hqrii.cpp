// HQRII: all eigenvalues, ascending, of a real symmetric matrix held as a packed lower triangle,
// and the eigenvectors of the M lowest of them: Householder reduction to tridiagonal form in
// place, QR sweeps with a shift from the trailing 2 x 2 block for the values, inverse iteration on
// the tridiagonal matrix for the vectors, orthogonalised within groups of close values and
// carried back through the reflections. The diagonaliser of every SCF iteration.
// Owns its private work arrays. Writes no record.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/format.hpp"
#include "common/stop.hpp"
#include "numeric/lanes.hpp"
#include "numeric/numeric.hpp"

namespace quorb {

namespace {

constexpr int MAX_HQRII_ORDER = 180;    // rows of the private work arrays
constexpr int MAX_SWEEPS_PER_VALUE = 50;  // cap of QR sweeps spent on one eigenvalue
constexpr double TINY = 1e-30;
constexpr int NARROW_TILE_GROUPS = 4;  // lane groups of a tile of vectors, two doubles a group
constexpr int WIDE_TILE_GROUPS = 2;    // the same with four doubles a group
constexpr int WIDEST_TILE_GROUPS = 2;  // the same with eight doubles a group
constexpr int TILE_WIDTH = 16;         // vectors carried back together, at most
// Inverse iteration scales a vector to VECTOR_SCALE over its largest element, at least
// LARGEST_FLOOR.
constexpr double VECTOR_SCALE = 1e-5;
constexpr double LARGEST_FLOOR = 1e-20;
constexpr int ROWS_TOGETHER = 4;  // rows of the packed matrix read together in the reduction

struct HqriiWork {
    // Scratch of one call, shared by all callers in turn.
    double d[MAX_HQRII_ORDER + 1];       // diagonal of the tridiagonal matrix
    double e[MAX_HQRII_ORDER + 1];       // e(i) couples rows i and i + 1; e(n) = 0
    double h[MAX_HQRII_ORDER + 1];       // normaliser of reflection i
    double work[MAX_HQRII_ORDER + 1];    // working off-diagonal of the QR sweeps
    double u[MAX_HQRII_ORDER + 1];       // the current reflection vector, contiguous
    double p[MAX_HQRII_ORDER + 1];       // A u / h, then q
    // The factorisation of T - E(k) I with row interchanges.
    double diag[MAX_HQRII_ORDER + 1];
    double super[MAX_HQRII_ORDER + 1];
    double second[MAX_HQRII_ORDER + 1];
    double mult[MAX_HQRII_ORDER + 1];
    // The reflections one after another (reflection i from refl[start[i]]), and a tile of
    // TILE_WIDTH eigenvectors while they are carried back: tile[r] holds row r + 1 of them, one
    // vector per lane.
    double refl[MAX_HQRII_ORDER * (MAX_HQRII_ORDER + 1) / 2];
    int start[MAX_HQRII_ORDER + 1];
    int active[MAX_HQRII_ORDER + 1];
    alignas(64) double tile[MAX_HQRII_ORDER][TILE_WIDTH];
    // A batch of up to TILE_WIDTH vectors in inverse iteration, one per lane: the shifts, their
    // factorisations, and row i of the vectors in batchV[i].
    alignas(64) double batchValue[TILE_WIDTH];
    alignas(64) double batchDiag[MAX_HQRII_ORDER + 1][TILE_WIDTH];
    alignas(64) double batchSuper[MAX_HQRII_ORDER + 1][TILE_WIDTH];
    alignas(64) double batchSecond[MAX_HQRII_ORDER + 1][TILE_WIDTH];
    alignas(64) double batchMult[MAX_HQRII_ORDER + 1][TILE_WIDTH];
    alignas(64) double batchV[MAX_HQRII_ORDER + 1][TILE_WIDTH];
};
HqriiWork w;

[[noreturn]] void stopWithMessage(const std::string& text);
void reduceToTridiagonal(PackedView a, int n);
LANE_BODY void productWithReflection(const double* A, const double* u, double* p, int i, int n);
void findEigenvalues(int n, VecView values, double tol);
void sortAscending(int n, VecView values);
void factorise(int n, double value, double pivotFloor);
void startSequence(int n, double& x, double* v);
void iterate(int n, double* v);
int batchWidth();
void factoriseAndIterate(int n, double pivotFloor, MatView vectors, int k0, int count);
bool orthogonalise(MatView vectors, int j, int k, int n);
void carryBack(PackedView a, int n, int m, MatView vectors);

}  // namespace

/// a        in, DESTROYED: packed matrix of order n, n(n+1)/2 values; out: column i below the
///          diagonal holds reflection i, element (i, i) its normaliser; pass a copy if needed later
/// n        in: order, 2 .. 180 (n = m = 1 is also accepted)
/// m        in: number of eigenvectors wanted, the lowest m, 2 .. n
/// values   out: n eigenvalues, ascending
/// vectors  out (n x m, leading dimension vectors.ld): column k belongs to values(k)
void HQRII(PackedView a, int n, int m, VecView values, MatView vectors) {
    if (m > n || n < 2 || m < 2 || n > MAX_HQRII_ORDER) {
        if (n == 1 && m == 1) {
            values(1) = a(1);
            vectors(1, 1) = 1.0;
            return;
        }
        // Deliberate: an order beyond the work arrays is refused with the same message.
        stopWithMessage(X(10) + "IN HQRII, N =" + I(n, 4) + " M =" + I(m, 4));
    }

    // Reduction to tridiagonal form.
    reduceToTridiagonal(a, n);

    // Eigenvalues by QR sweeps; the tolerance is relative to the row-sum norm of T.
    double norm = 0.0;
    for (int i = 1; i <= n; ++i) {
        const double below = i > 1 ? std::fabs(w.e[i - 1]) : 0.0;
        const double rowSum = below + std::fabs(w.d[i]) + std::fabs(w.e[i]);
        if (rowSum > norm) norm = rowSum;
    }
    const double tol = 1e-8 * norm;
    for (int i = 1; i <= n; ++i) {
        w.work[i] = w.e[i];
        values(i) = w.d[i];
    }
    if (!(tol < TINY)) {
        findEigenvalues(n, values, tol);
        sortAscending(n, values);
    }

    // Eigenvectors of T by inverse iteration, orthogonalised within groups of values closer than
    // 0.05 (the reflections are orthogonal, so this is done before carrying them back).
    // Deliberate: a pivot that vanishes is replaced by tol, and by 1e-30 when tol itself is below
    // that (a zero matrix), so no pivot is ever zero.
    const double pivotFloor = tol < TINY ? TINY : tol;
    // The factorisations and iterations of the vectors are independent of each other, so they
    // run a batch at a time, one vector per lane, each exactly as on its own; the start
    // sequence runs through the vectors in order.
    double x = 0.0;  // the pseudo-random start sequence, one run through all vectors
    int groupStart = 1;
    const int width = batchWidth();
    for (int k0 = 1; k0 <= m; k0 += width) {
        const int count = std::min(width, m - k0 + 1);
        for (int t = 0; t < width; ++t) {
            const int k = k0 + std::min(t, count - 1);
            w.batchValue[t] = values(k);
            double* v = vectors.column(k);
            if (t < count) startSequence(n, x, v);
            for (int i = 1; i <= n; ++i) w.batchV[i][t] = t < count ? v[i - 1] : 0.0;
        }
        factoriseAndIterate(n, pivotFloor, vectors, k0, count);
        for (int k = k0; k < k0 + count; ++k) {
            double* v = vectors.column(k);
            int j = groupStart;
            while (j < k && !(std::fabs(values(j) - values(k)) < 0.05)) ++j;
            groupStart = j;
            // Deliberate: when T - E(k) I has a null space of several dimensions (exactly equal
            // values in a matrix that falls apart into blocks, e.g. a multiple of the identity)
            // the start vector can lie in the span of the group's earlier vectors, and nothing is
            // left after orthogonalisation. The vector is then made again from the unit vectors
            // e(1), e(2), ... until one brings a new direction, with the factorisation of E(k).
            bool factorised = false;
            for (int r = 0; orthogonalise(vectors, j, k, n) && r < n; ++r) {
                if (!factorised) factorise(n, values(k), pivotFloor);
                factorised = true;
                for (int i = 0; i < n; ++i) v[i] = i == r ? 1e-8 : 0.0;
                iterate(n, v);
            }
            double sumSq = 0.0;
            for (int r = 0; r < n; ++r) sumSq += v[r] * v[r];
            const double scale = 1.0 / std::sqrt(1e-24 + sumSq);
            for (int r = 0; r < n; ++r) v[r] *= scale;
        }
    }

    carryBack(a, n, m, vectors);
}

namespace {

[[noreturn]] void stopWithMessage(const std::string& text) { stopWithLines({"", "", "", "", text}); }

// Householder reduction, column i = 1 .. n-2 in turn. The trailing block is read and updated
// along its packed rows, both ways, so every inner loop runs over consecutive elements.
LANE_BODY void reduceToTridiagonalBody(PackedView a, int n) {
    double* A = a.ptr() - 1;  // 1-based packed storage
    double* u = w.u;
    double* p = w.p;
    for (int i = 1; i <= n - 2; ++i) {
        // Column i into the work array; its diagonal becomes d(i).
        w.d[i] = A[packedIndex(i, i)];
        double sumSq = 0.0;
        for (int j = i + 1; j <= n; ++j) {
            u[j] = A[packedIndex(j, i)];
            sumSq += u[j] * u[j];
        }
        const double first = u[i + 1];
        const double sigma = first >= 0.0 ? std::sqrt(sumSq) : -std::sqrt(sumSq);
        w.e[i] = -sigma;
        u[i + 1] = first + sigma;
        A[packedIndex(i + 1, i)] = u[i + 1];
        const double h = sigma * u[i + 1];
        w.h[i] = h;
        A[packedIndex(i, i)] = h;
        if (std::fabs(h) < TINY) continue;

        // p = A u / h over the trailing block i+1 .. n.
        for (int j = i + 1; j <= n; ++j) p[j] = 0.0;
        productWithReflection(A, u, p, i, n);
        double up = 0.0;
        for (int j = i + 1; j <= n; ++j) {
            p[j] /= h;
            up += u[j] * p[j];
        }
        // q = p - K u, K = (u . p) / 2h; then the block becomes A - u q' - q u'.
        const double K = 0.5 * up / h;
        for (int j = i + 1; j <= n; ++j) p[j] -= K * u[j];
        for (int j = i + 1; j <= n; ++j) {
            double* row = A + packedIndex(j, 1) - 1;
            const double uj = u[j];
            const double qj = p[j];
            for (int k = i + 1; k <= j; ++k) row[k] -= uj * p[k] + qj * u[k];
        }
    }
    // The trailing 2 x 2 block (for n = 2 the whole matrix).
    w.d[n - 1] = A[packedIndex(n - 1, n - 1)];
    w.d[n] = A[packedIndex(n, n)];
    w.e[n - 1] = A[packedIndex(n, n - 1)];
    w.e[n] = 0.0;
}

// p += A u over the trailing block i+1 .. n, A used in both triangles and read along its packed
// rows: row j adds A(j, k) u(j) to p(k) for k < j and its dot product with u, then its diagonal
// term, to p(j). Rows are taken ROWS_TOGETHER at a time, so that the dot products of the rows run
// in parallel and p is read once for them; every sum still adds its terms in the order of the
// rows taken one by one.
LANE_BODY void productWithReflection(const double* A, const double* u, double* p, int i, int n) {
    int j0 = i + 1;
    for (; j0 + ROWS_TOGETHER - 1 <= n; j0 += ROWS_TOGETHER) {
        const double* row[ROWS_TOGETHER];
        double uj[ROWS_TOGETHER], s[ROWS_TOGETHER];
        for (int t = 0; t < ROWS_TOGETHER; ++t) {
            row[t] = A + packedIndex(j0 + t, 1) - 1;  // row[t][k] = A(j0 + t, k)
            uj[t] = u[j0 + t];
            s[t] = 0.0;
        }
        // The columns before the rows' own block.
        for (int k = i + 1; k < j0; ++k) {
            const double uk = u[k];
            double pk = p[k];
            for (int t = 0; t < ROWS_TOGETHER; ++t) {
                s[t] += row[t][k] * uk;
                pk += row[t][k] * uj[t];
            }
            p[k] = pk;
        }
        // The triangle of the rows' own block, row after row.
        for (int t = 0; t < ROWS_TOGETHER; ++t) {
            for (int k = j0; k < j0 + t; ++k) {
                s[t] += row[t][k] * u[k];
                p[k] += row[t][k] * uj[t];
            }
            p[j0 + t] += s[t] + row[t][j0 + t] * uj[t];
        }
    }
    for (int j = j0; j <= n; ++j) {
        const double* row = A + packedIndex(j, 1) - 1;
        const double uj = u[j];
        double s = 0.0;
        for (int k = i + 1; k < j; ++k) {
            s += row[k] * u[k];
            p[k] += row[k] * uj;
        }
        p[j] += s + row[j] * uj;
    }
}

WIDE_TARGET void reduceToTridiagonalWide(PackedView a, int n) { reduceToTridiagonalBody(a, n); }
WIDEST_TARGET void reduceToTridiagonalWidest(PackedView a, int n) { reduceToTridiagonalBody(a, n); }

void reduceToTridiagonal(PackedView a, int n) {
    if (widestLanes())
        reduceToTridiagonalWidest(a, n);
    else if (wideLanes())
        reduceToTridiagonalWide(a, n);
    else
        reduceToTridiagonalBody(a, n);
}

// QR sweeps from the bottom up: the last unconverged value K is swept over rows L .. K, with the
// shift of the trailing 2 x 2 block, until the working off-diagonal above it is below tol.
void findEigenvalues(int n, VecView values, double tol) {
    double* E = values.ptr() - 1;
    double* e = w.work;
    for (int K = n; K >= 2; --K) {
        int sweeps = 0;
        for (;;) {
            int L = K;
            while (L >= 2 && !(std::fabs(e[L - 1]) < tol)) --L;
            if (L == K) break;
            // Choice: a cap on the sweeps spent on one value, so that a matrix holding a NaN (whose
            // tests never succeed) ends the run with a message instead of hanging it.
            if (++sweeps > MAX_SWEEPS_PER_VALUE)
                stopWithMessage(X(10) + "IN HQRII, QR SWEEPS DO NOT CONVERGE, N =" + I(n, 4) + " K =" + I(K, 4));
            // The shift: the eigenvalue of the trailing 2 x 2 block nearer to E(K).
            const double mid = 0.5 * (E[K - 1] + E[K]);
            double t = E[K] - mid;
            double r = std::sqrt(t * t + e[K - 1] * e[K - 1]);
            if (t < 0.0) r = -r;
            const double s0 = mid + r;
            // The first rotation.
            const double g = E[L] - s0;
            const double f = e[L];
            r = std::sqrt(g * g + f * f);
            double c = g / r;
            double s = f / r;
            t = E[L + 1] - s0;
            E[L] = (s * t + c * f) * s + g + s0;
            E[L + 1] = t * c - s * f;
            // The rest of the sweep.
            for (int i = L + 1; i <= K - 1; ++i) {
                const double x = E[i];
                const double y = e[i];
                r = std::sqrt(x * x + y * y);
                e[i - 1] = r * s;
                const double ca = c * x;
                const double cb = c * y;
                c = x / r;
                s = y / r;
                t = E[i + 1] - s0;
                E[i] = (s * t + c * cb) * s + ca + s0;
                E[i + 1] = t * c - cb * s;
            }
            e[K - 1] = s * E[K];
            E[K] = c * E[K] + s0;
        }
    }
}

// Ascending order; the values are nearly sorted, so insertion is quick.
void sortAscending(int n, VecView values) {
    double* E = values.ptr() - 1;
    for (int j = 2; j <= n; ++j) {
        const double value = E[j];
        int i = j;
        while (i >= 2 && E[i - 1] > value) {
            E[i] = E[i - 1];
            --i;
        }
        E[i] = value;
    }
}

// The factorisation of T - value I with row interchanges (partial pivoting); a vanishing pivot
// is replaced by pivotFloor. Used with iterate for a vector made again from unit vectors;
// the batches run the same operations in factoriseAndIterateOf.
void factorise(int n, double value, double pivotFloor) {
    double* diag = w.diag;
    double* super = w.super;
    double* second = w.second;
    double* mult = w.mult;
    const double* e = w.e;
    const double* d = w.d;
    for (int i = 1; i <= n; ++i) {
        diag[i] = d[i] - value;
        super[i] = e[i];
        second[i] = 0.0;
    }
    // Both ways of a step are formed and one is kept, without a branch (which way a row goes
    // cannot be predicted); the kept values are those of the chosen way alone.
    for (int i = 1; i <= n - 1; ++i) {
        const double sub = e[i];
        const double di = diag[i];
        const double superI = super[i];
        const double diagNext = diag[i + 1];
        const double superNext = super[i + 1];
        // Deliberate: rows are not interchanged for a vanishing sub-diagonal, whose pivot would
        // then be far below the floor (a matrix of tiny elements overflowed the vectors to NaN).
        const bool keep = std::fabs(sub) <= std::fabs(di) || std::fabs(sub) < TINY;
        // Kept rows: the pivot (floored) divides the sub-diagonal. Interchanged rows i and i + 1:
        // the sub-diagonal becomes the pivot, and a non-zero second super-diagonal marks it.
        const double pivot = std::fabs(di) < TINY ? pivotFloor : di;
        const double secondI = std::fabs(superNext) < TINY ? pivotFloor : superNext;
        mult[i] = -(keep ? sub : di) / (keep ? pivot : sub);
        diag[i] = keep ? pivot : sub;
        super[i] = keep ? superI : diagNext;
        second[i] = keep ? 0.0 : secondI;
        super[i + 1] = (keep ? superNext : 0.0) + mult[i] * second[i];
        diag[i + 1] = (keep ? diagNext : superI) + mult[i] * super[i];
    }
    if (std::fabs(diag[n]) < TINY) diag[n] = pivotFloor;
}

// The pseudo-random start vector: x steps by 6.180339887485e-09 modulo 1e-8. v is 0-based.
void startSequence(int n, double& x, double* v) {
    for (int i = 0; i < n; ++i) {
        x += 6.180339887485e-09;
        if (x >= 1e-8) x -= 1e-8;
        v[i] = x;
    }
}

// The larger of two values, a NaN giving way to the other value (as std::fmax, without the call).
inline double largerOf(double a, double b) { return (b > a || a != a) ? b : a; }

// At most five steps of inverse iteration with the factorisation; the first takes the start
// vector straight into the back-substitution. v is 0-based.
void iterate(int n, double* v) {
    const double* diag = w.diag;
    const double* super = w.super;
    const double* second = w.second;
    const double* mult = w.mult;
    double* V = v - 1;  // 1-based
    for (int iteration = 1; iteration <= 5; ++iteration) {
        if (iteration > 1)
            for (int i = 1; i <= n - 1; ++i) {
                // Rows i and i + 1 trade places where the factorisation interchanged them.
                const bool interchanged = !(std::fabs(second[i]) < TINY);
                const double a = V[i], b = V[i + 1];
                V[i] = interchanged ? b : a;
                V[i + 1] = (interchanged ? a : b) + mult[i] * V[i];
            }
        V[n] /= diag[n];
        V[n - 1] = (V[n - 1] - V[n] * super[n - 1]) / diag[n - 1];
        double vmax = largerOf(std::fabs(V[n]), std::fabs(V[n - 1]));
        for (int i = n - 2; i >= 1; --i) {
            V[i] = (V[i] - V[i + 1] * super[i] - V[i + 2] * second[i]) / diag[i];
            vmax = largerOf(vmax, std::fabs(V[i]));
        }
        if (!(vmax >= LARGEST_FLOOR)) vmax = LARGEST_FLOOR;
        const double scale = VECTOR_SCALE / vmax;
        for (int i = 1; i <= n; ++i) V[i] *= scale;
        if (iteration > 1 && vmax > 1.0) break;
    }
}

// The same operations on lanes, one vector per lane, for factoriseAndIterateOf (results by
// reference: lanes are not returned by value).
template <class L>
LANE_BODY void broadcast(L& v, double x) {
    for (int t = 0; t < laneCount<L>; ++t) v[t] = x;
}

template <class L>
LANE_BODY void magnitude(L& out, const L& x) {  // std::fabs of each lane: the sign bit cleared
    typedef long long Bits __attribute__((vector_size(sizeof(L))));
    out = reinterpret_cast<L>(reinterpret_cast<Bits>(x) & 0x7fffffffffffffffLL);
}

template <class L>
LANE_BODY void keepLarger(L& a, const L& b) {  // a = largerOf(a, b) in each lane
    a = ((b > a) | (a != a)) ? b : a;
}

// factorise and iterate for a batch of GROUPS x lanes vectors at once, vector t in lane t of
// w.batch*: every lane goes through exactly the operations of the two routines for its value
// (the branch-free choices of a step become choices per lane). A vector leaves iterate at its own
// step; it is copied into its column then (count real vectors, from column k0), and its lane goes
// on uselessly with the others until all have left.
template <class L, int GROUPS>
LANE_BODY void factoriseAndIterateOf(int n, double pivotFloor, MatView vectors, int k0, int count) {
    constexpr int LANES = laneCount<L>;
    constexpr int WIDTH = GROUPS * LANES;
    static_assert(WIDTH <= TILE_WIDTH);
    auto row = [](double (*a)[TILE_WIDTH], int i) { return reinterpret_cast<L*>(a[i]); };
    const double* e = w.e;
    const double* d = w.d;
    const L* value = reinterpret_cast<const L*>(w.batchValue);
    L tiny, floor, small, unit;
    broadcast(tiny, TINY);
    broadcast(floor, pivotFloor);
    broadcast(small, LARGEST_FLOOR);
    broadcast(unit, VECTOR_SCALE);

    // factorise: row i's diagonal and super-diagonal as left by step i - 1 are carried along.
    L di[GROUPS], superI[GROUPS];
    for (int g = 0; g < GROUPS; ++g) {
        di[g] = d[1] - value[g];
        broadcast(superI[g], e[1]);
    }
    for (int i = 1; i <= n - 1; ++i) {
        L sub, absSub, superNext, secondI;
        broadcast(sub, e[i]);
        broadcast(absSub, std::fabs(e[i]));
        broadcast(superNext, e[i + 1]);
        broadcast(secondI, std::fabs(e[i + 1]) < TINY ? pivotFloor : e[i + 1]);
        L* mult = row(w.batchMult, i);
        L* diag = row(w.batchDiag, i);
        L* super = row(w.batchSuper, i);
        L* second = row(w.batchSecond, i);
        for (int g = 0; g < GROUPS; ++g) {
            const L diagNext = d[i + 1] - value[g];
            L absDi;
            magnitude(absDi, di[g]);
            const auto keep = (absSub <= absDi) | (absSub < tiny);
            const L pivot = absDi < tiny ? floor : di[g];
            const L m = -(keep ? sub : di[g]) / (keep ? pivot : sub);
            const L diagI = keep ? pivot : sub;
            const L superNew = keep ? superI[g] : diagNext;
            const L secondNew = keep ? L{} : secondI;
            mult[g] = m;
            diag[g] = diagI;
            super[g] = superNew;
            second[g] = secondNew;
            const L diagBelow = (keep ? diagNext : superI[g]) + m * superNew;
            superI[g] = (keep ? superNext : L{}) + m * secondNew;
            di[g] = diagBelow;
        }
    }
    for (int g = 0; g < GROUPS; ++g) {
        L absDi;
        magnitude(absDi, di[g]);
        row(w.batchDiag, n)[g] = absDi < tiny ? floor : di[g];
        row(w.batchSuper, n)[g] = superI[g];
        row(w.batchSecond, n)[g] = L{};
    }

    // iterate, with the lanes that have left.
    bool done[WIDTH];
    int left = 0;
    for (int t = 0; t < WIDTH; ++t) {
        done[t] = t >= count;
        left += done[t];
    }
    auto copyOut = [&](int t) {
        double* v = vectors.column(k0 + t);
        for (int i = 1; i <= n; ++i) v[i - 1] = w.batchV[i][t];
    };
    for (int iteration = 1; iteration <= 5 && left < WIDTH; ++iteration) {
        if (iteration > 1) {
            L now[GROUPS];
            for (int g = 0; g < GROUPS; ++g) now[g] = row(w.batchV, 1)[g];
            for (int i = 1; i <= n - 1; ++i) {
                const L* second = row(w.batchSecond, i);
                const L* mult = row(w.batchMult, i);
                L* V = row(w.batchV, i);
                const L* below = row(w.batchV, i + 1);
                for (int g = 0; g < GROUPS; ++g) {
                    L absSecond;
                    magnitude(absSecond, second[g]);
                    const auto kept = absSecond < tiny;
                    const L a = now[g], b = below[g];
                    V[g] = kept ? a : b;
                    now[g] = (kept ? b : a) + mult[g] * V[g];
                }
            }
            for (int g = 0; g < GROUPS; ++g) row(w.batchV, n)[g] = now[g];
        }
        L vmax[GROUPS];
        {
            L* Vn = row(w.batchV, n);
            L* Vm = row(w.batchV, n - 1);
            const L* diagN = row(w.batchDiag, n);
            const L* diagM = row(w.batchDiag, n - 1);
            const L* superM = row(w.batchSuper, n - 1);
            for (int g = 0; g < GROUPS; ++g) {
                Vn[g] /= diagN[g];
                Vm[g] = (Vm[g] - Vn[g] * superM[g]) / diagM[g];
                L absVm;
                magnitude(vmax[g], Vn[g]);
                magnitude(absVm, Vm[g]);
                keepLarger(vmax[g], absVm);
            }
        }
        for (int i = n - 2; i >= 1; --i) {
            L* V = row(w.batchV, i);
            const L* V1 = row(w.batchV, i + 1);
            const L* V2 = row(w.batchV, i + 2);
            const L* super = row(w.batchSuper, i);
            const L* second = row(w.batchSecond, i);
            const L* diag = row(w.batchDiag, i);
            for (int g = 0; g < GROUPS; ++g) {
                V[g] = (V[g] - V1[g] * super[g] - V2[g] * second[g]) / diag[g];
                L absV;
                magnitude(absV, V[g]);
                keepLarger(vmax[g], absV);
            }
        }
        L scale[GROUPS];
        for (int g = 0; g < GROUPS; ++g) {
            vmax[g] = vmax[g] >= small ? vmax[g] : small;
            scale[g] = unit / vmax[g];
        }
        for (int i = 1; i <= n; ++i) {
            L* V = row(w.batchV, i);
            for (int g = 0; g < GROUPS; ++g) V[g] *= scale[g];
        }
        if (iteration > 1)
            for (int t = 0; t < WIDTH; ++t)
                if (!done[t] && vmax[t / LANES][t % LANES] > 1.0) {
                    copyOut(t);
                    done[t] = true;
                    ++left;
                }
    }
    for (int t = 0; t < WIDTH; ++t)
        if (!done[t]) copyOut(t);
}

WIDE_TARGET void factoriseAndIterateWide(int n, double pivotFloor, MatView vectors, int k0, int count) {
    factoriseAndIterateOf<WideLanes, WIDE_TILE_GROUPS>(n, pivotFloor, vectors, k0, count);
}

WIDEST_TARGET void factoriseAndIterateWidest(int n, double pivotFloor, MatView vectors, int k0, int count) {
    factoriseAndIterateOf<WidestLanes, WIDEST_TILE_GROUPS>(n, pivotFloor, vectors, k0, count);
}

// Vectors of a batch: as many as a tile of the form the processor runs.
int batchWidth() {
    if (widestLanes()) return WIDEST_TILE_GROUPS * laneCount<WidestLanes>;
    if (wideLanes()) return WIDE_TILE_GROUPS * laneCount<WideLanes>;
    return NARROW_TILE_GROUPS * laneCount<NarrowLanes>;
}

// The start vectors of columns k0 .. k0 + count - 1 are in w.batchV, their values in
// w.batchValue (batchWidth() of them, the spare lanes repeating the last, with zero start
// vectors); the iterated vectors go into their columns.
void factoriseAndIterate(int n, double pivotFloor, MatView vectors, int k0, int count) {
    if (widestLanes())
        factoriseAndIterateWidest(n, pivotFloor, vectors, k0, count);
    else if (wideLanes())
        factoriseAndIterateWide(n, pivotFloor, vectors, k0, count);
    else
        factoriseAndIterateOf<NarrowLanes, NARROW_TILE_GROUPS>(n, pivotFloor, vectors, k0, count);
}

// Removes from vector k its parts along the normalised vectors j .. k-1, in turn. True when
// hardly anything (less than 1e-3 of its length) is left, i.e. it brought no new direction.
bool orthogonalise(MatView vectors, int j, int k, int n) {
    if (j >= k) return false;
    double* v = vectors.column(k);
    double before = 0.0;
    for (int r = 0; r < n; ++r) before += v[r] * v[r];
    for (int i = j; i < k; ++i) {
        const double* vi = vectors.column(i);
        double s = 0.0;
        for (int r = 0; r < n; ++r) s += vi[r] * v[r];
        for (int r = 0; r < n; ++r) v[r] -= s * vi[r];
    }
    double after = 0.0;
    for (int r = 0; r < n; ++r) after += v[r] * v[r];
    return after < 1e-6 * before;
}

// Carries the m vectors back through the reflections, last reflection first. The vectors are
// independent of each other, so they are taken a tile at a time, one vector per lane, and the
// tile goes through all reflections while it stays in the first-level cache. One pass over the
// rows applies a reflection and forms the dot products of the next one with the rows as they
// come out; every dot product still adds its terms in ascending rows, and every row is changed
// as by the reflections taken one by one.
template <class L, int GROUPS>
LANE_BODY void carryBackOf(int count, int n, int m, MatView vectors) {
    constexpr int LANES = laneCount<L>;
    constexpr int WIDTH = GROUPS * LANES;
    static_assert(WIDTH <= TILE_WIDTH);
    auto tile = [](int r) { return reinterpret_cast<L*>(w.tile[r]); };
    for (int k0 = 1; k0 <= m; k0 += WIDTH) {
        const int width = std::min(WIDTH, m - k0 + 1);
        for (int r = 0; r < n; ++r)
            for (int t = 0; t < WIDTH; ++t) w.tile[r][t] = t < width ? vectors(r + 1, k0 + t) : 0.0;
        // The dot products of the first reflection with the rows it covers.
        L dot[GROUPS] = {};
        {
            const int i = w.active[0];
            const double* u = w.refl + w.start[i] - (i + 1);  // u[r] for rows r = i+1 .. n
            for (int r = i + 1; r <= n; ++r)
                for (int g = 0; g < GROUPS; ++g) dot[g] += u[r] * tile(r - 1)[g];
        }
        for (int q = 0; q < count; ++q) {
            const int i = w.active[q];
            const double* u = w.refl + w.start[i] - (i + 1);
            L f[GROUPS];
            for (int g = 0; g < GROUPS; ++g) {
                f[g] = -dot[g] / w.h[i];
                dot[g] = L{};
            }
            if (q + 1 == count) {
                for (int r = i + 1; r <= n; ++r)
                    for (int g = 0; g < GROUPS; ++g) tile(r - 1)[g] += f[g] * u[r];
                break;
            }
            // Rows next + 1 .. i are not touched by reflection i; the rows below are changed first.
            const int next = w.active[q + 1];
            const double* v = w.refl + w.start[next] - (next + 1);
            for (int r = next + 1; r <= i; ++r)
                for (int g = 0; g < GROUPS; ++g) dot[g] += v[r] * tile(r - 1)[g];
            for (int r = i + 1; r <= n; ++r) {
                L* row = tile(r - 1);
                for (int g = 0; g < GROUPS; ++g) {
                    row[g] += f[g] * u[r];
                    dot[g] += v[r] * row[g];
                }
            }
        }
        for (int t = 0; t < width; ++t)
            for (int r = 0; r < n; ++r) vectors(r + 1, k0 + t) = w.tile[r][t];
    }
}

WIDE_TARGET void carryBackWide(int count, int n, int m, MatView vectors) {
    carryBackOf<WideLanes, WIDE_TILE_GROUPS>(count, n, m, vectors);
}

WIDEST_TARGET void carryBackWidest(int count, int n, int m, MatView vectors) {
    carryBackOf<WidestLanes, WIDEST_TILE_GROUPS>(count, n, m, vectors);
}

void carryBack(PackedView a, int n, int m, MatView vectors) {
    const double* A = a.ptr() - 1;
    // The reflections that are applied (a vanishing one is skipped), last first.
    int count = 0, at = 0;
    for (int i = n - 2; i >= 1; --i) {
        if (!(std::fabs(w.h[i]) > TINY)) continue;
        w.active[count++] = i;
        w.start[i] = at;
        for (int r = i + 1; r <= n; ++r) w.refl[at++] = A[packedIndex(r, i)];
    }
    if (count == 0) return;
    if (widestLanes())
        carryBackWidest(count, n, m, vectors);
    else if (wideLanes())
        carryBackWide(count, n, m, vectors);
    else
        carryBackOf<NarrowLanes, NARROW_TILE_GROUPS>(count, n, m, vectors);
}

}  // namespace

}  // namespace quorb
