// MXM and the other dense matrix products: MXMT, MTXM, MTXMC, SUPDOT, MULT, MAMULT. Full matrices
// are column-major with their row count as leading dimension; packed matrices are lower
// triangles by rows. The result never overlaps a factor. No state, no records.
#include "numeric/numeric.hpp"

namespace quorb {

namespace {

// True when a view of known length holds at least count elements (unknown lengths pass).
[[maybe_unused]] bool holds(int length, long count) { return length < 0 || count <= 0 || length >= count; }

}  // namespace

/// a in (nar x nac), b in (nac x nbc), c out (nar x nbc): c = a b
void MXM(ConstVecView a, int nar, ConstVecView b, int nac, VecView c, int nbc) {
    if (nar < 1 || nbc < 1) return;
    QUORB_BOUNDS(holds(a.n, long(nar) * nac) && holds(b.n, long(nac) * nbc) && holds(c.n, long(nar) * nbc));
    const double* A = a.ptr();
    const double* B = b.ptr();
    for (int j = 0; j < nbc; ++j) {
        double* cj = c.ptr() + long(j) * nar;
        for (int i = 0; i < nar; ++i) cj[i] = 0.0;
        for (int k = 0; k < nac; ++k) {
            const double bkj = B[long(j) * nac + k];
            const double* ak = A + long(k) * nar;
            for (int i = 0; i < nar; ++i) cj[i] += ak[i] * bkj;
        }
    }
}

/// a in (nar x nbr), b in (ncc x nbr), c out (nar x ncc): c = a transpose(b)
void MXMT(ConstVecView a, int nar, ConstVecView b, int nbr, VecView c, int ncc) {
    if (nar < 1 || ncc < 1) return;
    QUORB_BOUNDS(holds(a.n, long(nar) * nbr) && holds(b.n, long(ncc) * nbr) && holds(c.n, long(nar) * ncc));
    const double* A = a.ptr();
    const double* B = b.ptr();
    for (int j = 0; j < ncc; ++j) {
        double* cj = c.ptr() + long(j) * nar;
        for (int i = 0; i < nar; ++i) cj[i] = 0.0;
        for (int k = 0; k < nbr; ++k) {
            const double bjk = B[long(k) * ncc + j];
            const double* ak = A + long(k) * nar;
            for (int i = 0; i < nar; ++i) cj[i] += ak[i] * bjk;
        }
    }
}

/// a in (nac x nar), b in (nac x nbc), c out (nar x nbc): c = transpose(a) b
void MTXM(ConstVecView a, int nar, ConstVecView b, int nac, VecView c, int nbc) {
    if (nar < 1 || nbc < 1) return;
    QUORB_BOUNDS(holds(a.n, long(nac) * nar) && holds(b.n, long(nac) * nbc) && holds(c.n, long(nar) * nbc));
    const double* A = a.ptr();
    const double* B = b.ptr();
    for (int j = 0; j < nbc; ++j) {
        double* cj = c.ptr() + long(j) * nar;
        for (int i = 0; i < nar; ++i) cj[i] = 0.0;
        for (int k = 0; k < nac; ++k) {
            const double bkj = B[long(j) * nac + k];
            // Row k of the transposed factor: element (k, i) of a, stride nac.
            for (int i = 0; i < nar; ++i) cj[i] += A[long(i) * nac + k] * bkj;
        }
    }
}

/// a, b in (nac x nar each), c out: packed lower triangle (order nar) of transpose(a) b
void MTXMC(ConstVecView a, int nar, ConstVecView b, int nac, PackedView c) {
    if (nar < 1) return;
    QUORB_BOUNDS(holds(a.n, long(nac) * nar) && holds(b.n, long(nac) * nar) && holds(c.n, long(nar) * (nar + 1) / 2));
    for (int i = 1; i <= nar; ++i) {
        // Row i of the result: the 1 x nac row (column i of a) times the first i columns of b.
        const ConstVecView row(a.ptr() + long(i - 1) * nac, nac);
        MXM(row, 1, b, nac, c.from(packedIndex(i, 1)), i);
    }
}

/// s out (n) = h g, h packed symmetric of order n, g in (n);  m has no effect
void SUPDOT(VecView s, ConstPackedView h, ConstVecView g, int n, int /*m*/) {
    // Lower triangle and diagonal, row i of the packed storage.
    for (int i = 1; i <= n; ++i) {
        const double* row = h.ptr() + packedIndex(i, 1) - 1;
        double sum = 0.0;
        for (int k = 1; k <= i; ++k) sum += row[k - 1] * g(k);
        s(i) = sum;
    }
    // Strict upper part, read from row j of the triangle.
    for (int j = 2; j <= n; ++j) {
        const double* row = h.ptr() + packedIndex(j, 1) - 1;
        const double gj = g(j);
        for (int k = 1; k < j; ++k) s(k) += gj * row[k - 1];
    }
}

/// a, b in (n x n), c out (n x n): c = b a
void MULT(ConstVecView a, ConstVecView b, VecView c, int n) {
    if (n < 1) return;
    QUORB_BOUNDS(holds(a.n, long(n) * n) && holds(b.n, long(n) * n) && holds(c.n, long(n) * n));
    const double* A = a.ptr();
    const double* B = b.ptr();
    double* C = c.ptr();
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k) sum += B[long(k) * n + i] * A[long(j) * n + k];
            C[long(j) * n + i] = sum;
        }
}

/// a, b in: packed symmetric of order n;  c in/out packed: lower triangle of a b, plus s times old c
void MAMULT(ConstPackedView a, ConstPackedView b, PackedView c, int n, double s) {
    if (n < 1) return;
    for (int j = 1; j <= n; ++j) {
        const int jrow = packedIndex(j, 1) - 1;
        for (int k = 1; k <= j; ++k) {
            const int krow = packedIndex(k, 1) - 1;
            double sum = 0.0;
            // l <= k: a(j, l) and b(k, l), both on packed rows.
            for (int l = 1; l <= k; ++l) sum += a(jrow + l) * b(krow + l);
            // k < l <= j: a(j, l) on row j, b(l, k) on row l.
            for (int l = k + 1; l <= j; ++l) sum += a(jrow + l) * b(packedIndex(l, k));
            // l > j: a(l, j) and b(l, k), both on row l.
            for (int l = j + 1; l <= n; ++l) sum += a(packedIndex(l, j)) * b(packedIndex(l, k));
            const int jk = jrow + k;
            // Deliberate: s = 0 stores the product without reading c, so stale scratch (even a NaN)
            // cannot leak into it.
            c(jk) = s == 0.0 ? sum : sum + s * c(jk);
        }
    }
}

}  // namespace quorb
