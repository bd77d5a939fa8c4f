// DGEFA and DGEDI: LU factorisation of a general matrix with partial pivoting by rows, and from
// the factors the determinant and/or the inverse. No state, no records.
#include <cmath>
#include <utility>

#include "numeric/numeric.hpp"

namespace quorb {
namespace {

// The level-1 operations of the factorisation, on contiguous elements, each element rounded as
// the reference BLAS rounds it (one product and one sum, no reduction).

// The first element of largest magnitude among x[0 .. n-1], 1-based; 0 when n < 1.
int firstLargest(int n, const double* x) {
    if (n < 1) return 0;
    int at = 1;
    double biggest = std::fabs(x[0]);
    for (int i = 2; i <= n; ++i)
        if (std::fabs(x[i - 1]) > biggest) {
            at = i;
            biggest = std::fabs(x[i - 1]);
        }
    return at;
}

void scale(int n, double s, double* x) {
    for (int i = 0; i < n; ++i) x[i] = s * x[i];
}

// y += t x; nothing at all when t is zero.
void addMultiple(int n, double t, const double* x, double* y) {
    if (n <= 0 || t == 0.0) return;
    for (int i = 0; i < n; ++i) y[i] = y[i] + t * x[i];
}

void swapColumns(int n, double* x, double* y) {
    for (int i = 0; i < n; ++i) std::swap(x[i], y[i]);
}

}  // namespace

/// a     in: n x n matrix, leading dimension a.ld; out: U on and above the diagonal, the negated
///       multipliers below it
/// ipvt  out (n): row interchanged with row k at step k;  info out: 0 or the last zero-pivot step
void DGEFA(MatView a, int n, IntView ipvt, int& info) {
    info = 0;
    for (int k = 1; k <= n - 1; ++k) {
        // The pivot: the first element of largest magnitude in column k, rows k .. n.
        const int len = n - k + 1;
        const int l = k - 1 + firstLargest(len, &a(k, k));
        ipvt(k) = l;
        if (a(l, k) == 0.0) {
            info = k;
            continue;
        }
        if (l != k) std::swap(a(l, k), a(k, k));
        const double pivotScale = -1.0 / a(k, k);
        const int below = n - k;
        scale(below, pivotScale, &a(k + 1, k));
        // Eliminate column k from the later columns, interchanging rows as we go.
        for (int j = k + 1; j <= n; ++j) {
            const double t = a(l, j);
            if (l != k) {
                a(l, j) = a(k, j);
                a(k, j) = t;
            }
            addMultiple(below, t, &a(k + 1, k), &a(k + 1, j));
        }
    }
    if (n >= 1) {
        ipvt(n) = n;
        if (a(n, n) == 0.0) info = n;
    }
}

/// a     in: the factors from DGEFA; out: the inverse when job mod 10 is non-zero
/// ipvt  in: the pivots from DGEFA;  det out (2) when job / 10 is non-zero;  work scratch (n)
/// job   11 determinant and inverse, 1 inverse only, 10 determinant only
void DGEDI(MatView a, int n, BasicVecView<const int> ipvt, VecView det, VecView work, int job) {
    if (job / 10 != 0) {
        // Determinant as det(1) x 10**det(2) with 1 <= |det(1)| < 10.
        const double ten = 10.0;
        det(1) = 1.0;
        det(2) = 0.0;
        for (int i = 1; i <= n; ++i) {
            if (ipvt(i) != i) det(1) = -det(1);
            det(1) = a(i, i) * det(1);
            if (det(1) == 0.0) break;
            // Deliberate: an overflowing (or NaN) product ends the loop as well; scaling an
            // infinity by ten would never bring it below ten.
            if (!std::isfinite(det(1))) break;
            while (std::fabs(det(1)) < 1.0) {
                det(1) = ten * det(1);
                det(2) = det(2) - 1.0;
            }
            while (std::fabs(det(1)) >= ten) {
                det(1) = det(1) / ten;
                det(2) = det(2) + 1.0;
            }
        }
    }
    if (job % 10 == 0) return;

    // The inverse of U, in place.
    for (int k = 1; k <= n; ++k) {
        a(k, k) = 1.0 / a(k, k);
        const double t = -a(k, k);
        const int above = k - 1;
        scale(above, t, &a(1, k));
        for (int j = k + 1; j <= n; ++j) {
            const double tj = a(k, j);
            a(k, j) = 0.0;
            addMultiple(k, tj, &a(1, k), &a(1, j));
        }
    }
    // Times the inverse of L, undoing the interchanges column by column.
    for (int k = n - 1; k >= 1; --k) {
        for (int i = k + 1; i <= n; ++i) {
            work(i) = a(i, k);
            a(i, k) = 0.0;
        }
        for (int j = k + 1; j <= n; ++j) {
            const double t = work(j);
            addMultiple(n, t, &a(1, j), &a(1, k));
        }
        const int l = ipvt(k);
        if (l != k) swapColumns(n, &a(1, k), &a(1, l));
    }
}

}  // namespace quorb
