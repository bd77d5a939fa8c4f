// RSP: all eigenvalues, and on request all eigenvectors, of a real symmetric matrix held as a
// packed lower triangle, by the classical chain TRED3 (Householder reduction to tridiagonal form),
// TQLRAT (rational QL, values only) or TQL2 (implicit QL with vectors), TRBAK3 (back-
// transformation); EPSETA gives the machine precision the QL steps test against.
// Owns the solver's private state (precision values, tridiagonal work vectors). Writes no record.
#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/stop.hpp"
#include "numeric/numeric.hpp"

namespace quorb {

namespace {

constexpr int MAX_RSP_ORDER = 210;  // length of the solver's tridiagonal work vectors

struct RspState {
    // Kept across jobs: the precision values, found on the first call of the run.
    bool firstCall = true;
    double eps = 0.0;
    double eta = 0.0;
    // Scratch of one call: the sub-diagonal and its squares.
    Vec<double, MAX_RSP_ORDER> e;
    Vec<double, MAX_RSP_ORDER> e2;
    int ierr = 0;
};
RspState state;

double signOf(double magnitude, double sign) { return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude); }

}  // namespace

/// a        in, DESTROYED: packed matrix of order n, n(n+1)/2 values; out: reflections of TRED3
/// flag     in: 0 eigenvalues only, any other value also the eigenvectors
/// values   out: n eigenvalues, ascending
/// vectors  out (n x n, leading dimension vectors.ld): column k belongs to values(k); untouched
///          when flag is 0
void RSP(PackedView a, int n, int flag, VecView values, MatView vectors) {
    if (n < 1) return;
    // The work vectors bound the order; the program's callers stay far below it.
    if (n > MAX_RSP_ORDER)
        stopWithLines({"", " ORDER OF MATRIX IN RSP, N =" + I(n, 5) + ", EXCEEDS" + I(MAX_RSP_ORDER, 4)});
    if (state.firstCall) {
        EPSETA(state.eps, state.eta);
        state.firstCall = false;
    }
    VecView e(state.e);
    VecView e2(state.e2);
    TRED3(n, a, values, e, e2);
    if (flag == 0) {
        TQLRAT(n, values, e2, state.ierr, state.eps);
        return;
    }
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) vectors(i, j) = 0.0;
        vectors(j, j) = 1.0;
    }
    TQL2(n, values, e, vectors, state.ierr, state.eps);
    if (state.ierr == 0) TRBAK3(n, ConstPackedView(a.ptr(), a.n), n, vectors);
}

/// eps  out: the smallest power of two for which 1 + eps differs from 1 (2**-52 in IEEE double)
/// eta  out: the underflow threshold the search stops at (2**-127)
void EPSETA(double& eps, double& eta) {
    // volatile keeps every halving a stored double, as the tests "equals 0" / "equals 1" require.
    volatile double x = 1.0;
    for (;;) {
        if (x < 1e-38) break;
        x = x / 2.0;
        volatile double half = x / 2.0;
        if (half == 0.0) break;
    }
    eta = x;
    x = 1.0;
    for (;;) {
        if (x < 1e-17) break;
        x = x / 2.0;
        volatile double sum = 1.0 + x / 2.0;
        if (sum == 1.0) break;
    }
    eps = x;
}

/// Householder reduction of the packed matrix to tridiagonal form, last row first. Row i keeps
/// its reflection vector (scaled) in its off-diagonal places and scale x sqrt(h) on its diagonal.
void TRED3(int n, PackedView a, VecView d, VecView e, VecView e2) {
    for (int i = n; i >= 1; --i) {
        const int l = i - 1;
        int iz = i * l / 2;
        double h = 0.0;
        double scale = 0.0;
        // Copy row i's off-diagonal part into d and measure it.
        for (int k = 1; k <= l; ++k) {
            ++iz;
            d(k) = a(iz);
            scale += std::fabs(d(k));
        }
        if (l < 1 || scale == 0.0) {
            e(i) = 0.0;
            e2(i) = 0.0;
        } else {
            for (int k = 1; k <= l; ++k) {
                d(k) /= scale;
                h += d(k) * d(k);
            }
            e2(i) = scale * scale * h;
            double f = d(l);
            double g = -signOf(std::sqrt(h), f);
            e(i) = scale * g;
            h -= f * g;
            d(l) = f - g;
            a(iz) = scale * d(l);
            if (l > 1) {
                // p = A u / h, accumulated in e(1 .. l) over the packed rows of the leading block.
                int jk = 1;
                for (int j = 1; j <= l; ++j) {
                    f = d(j);
                    g = 0.0;
                    for (int k = 1; k <= j - 1; ++k) {
                        g += a(jk) * d(k);
                        e(k) += a(jk) * f;
                        ++jk;
                    }
                    e(j) = g + a(jk) * f;
                    ++jk;
                }
                f = 0.0;
                for (int j = 1; j <= l; ++j) {
                    e(j) /= h;
                    f += e(j) * d(j);
                }
                const double hh = f / (h + h);
                // q = p - K u, then A = A - u q' - q u' on the lower triangle.
                for (int j = 1; j <= l; ++j) e(j) -= hh * d(j);
                jk = 1;
                for (int j = 1; j <= l; ++j) {
                    f = d(j);
                    g = e(j);
                    for (int k = 1; k <= j; ++k) {
                        a(jk) -= f * e(k) + g * d(k);
                        ++jk;
                    }
                }
            }
        }
        d(i) = a(iz + 1);
        a(iz + 1) = scale * std::sqrt(h);
    }
}

/// Eigenvalues of the tridiagonal matrix by the rational QL method; each converged value is put in
/// its place among those found, so d ends ascending.
void TQLRAT(int n, VecView d, VecView e2, int& ierr, double eps) {
    ierr = 0;
    if (n == 1) return;
    for (int i = 2; i <= n; ++i) e2(i - 1) = e2(i);
    double f = 0.0;
    double b = 0.0;
    double c = 0.0;
    e2(n) = 0.0;
    for (int l = 1; l <= n; ++l) {
        int j = 0;
        double h = eps * (std::fabs(d(l)) + std::sqrt(e2(l)));
        if (b < h) {
            b = h;
            c = b * b;
        }
        // Look for a negligible squared sub-diagonal element. Deliberate: the search stops at n,
        // so a NaN in the matrix (every test false) cannot run past the vectors.
        int m = l;
        while (m < n && !(e2(m) <= c)) ++m;
        if (m > l) {
            for (;;) {
                if (j == 30) {
                    ierr = l;
                    return;
                }
                ++j;
                // The shift.
                const int l1 = l + 1;
                double s = std::sqrt(e2(l));
                double g = d(l);
                double p = (d(l1) - g) / (2.0 * s);
                double r = std::sqrt(p * p + 1.0);
                d(l) = s / (p + signOf(r, p));
                h = g - d(l);
                for (int i = l1; i <= n; ++i) d(i) -= h;
                f += h;
                // The rational QL transformation.
                g = d(m);
                if (g == 0.0) g = b;
                h = g;
                s = 0.0;
                for (int i = m - 1; i >= l; --i) {
                    p = g * h;
                    r = p + e2(i);
                    e2(i + 1) = s * r;
                    s = e2(i) / r;
                    d(i + 1) = h + s * (h + d(i));
                    g = d(i) - e2(i) / g;
                    if (g == 0.0) g = b;
                    h = g * p / r;
                }
                e2(l) = s * g;
                d(l) = h;
                // Guard against underflow in the convergence test.
                if (h == 0.0) break;
                if (std::fabs(e2(l)) <= std::fabs(c / h)) break;
                e2(l) = h * e2(l);
                if (e2(l) == 0.0) break;
            }
        }
        // Insert the converged value among those already ordered.
        const double p = d(l) + f;
        int i = l;
        while (i >= 2 && p < d(i - 1)) {
            d(i) = d(i - 1);
            --i;
        }
        d(i) = p;
    }
}

/// Eigenvalues and eigenvectors of the tridiagonal matrix by the QL method with implicit shifts,
/// the rotations accumulated into z; values and vectors sorted ascending at the end.
void TQL2(int n, VecView d, VecView e, MatView z, int& ierr, double eps) {
    ierr = 0;
    if (n == 1) return;
    for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
    double f = 0.0;
    double b = 0.0;
    e(n) = 0.0;
    for (int l = 1; l <= n; ++l) {
        int j = 0;
        const double h0 = eps * (std::fabs(d(l)) + std::fabs(e(l)));
        if (b < h0) b = h0;
        // Look for a small sub-diagonal element. Deliberate: the search stops at n, so a NaN in
        // the matrix cannot run past the vectors.
        int m = l;
        while (m < n && !(std::fabs(e(m)) <= b)) ++m;
        if (m > l) {
            do {
                if (j == 30) {
                    ierr = l;
                    return;
                }
                ++j;
                // The shift.
                const int l1 = l + 1;
                double g = d(l);
                double p = (d(l1) - g) / (2.0 * e(l));
                double r = std::sqrt(p * p + 1.0);
                d(l) = e(l) / (p + signOf(r, p));
                double h = g - d(l);
                for (int i = l1; i <= n; ++i) d(i) -= h;
                f += h;
                // The QL transformation, rotations applied to the columns of z.
                p = d(m);
                double c = 1.0;
                double s = 0.0;
                for (int i = m - 1; i >= l; --i) {
                    g = c * e(i);
                    h = c * p;
                    if (std::fabs(p) >= std::fabs(e(i))) {
                        c = e(i) / p;
                        r = std::sqrt(c * c + 1.0);
                        e(i + 1) = s * p * r;
                        s = c / r;
                        c = 1.0 / r;
                    } else {
                        c = p / e(i);
                        r = std::sqrt(c * c + 1.0);
                        e(i + 1) = s * e(i) * r;
                        s = 1.0 / r;
                        c = c * s;
                    }
                    p = c * d(i) - s * g;
                    d(i + 1) = h + s * (c * g + s * d(i));
                    double* zi = z.column(i);
                    double* zi1 = z.column(i + 1);
                    for (int k = 0; k < n; ++k) {
                        const double t = zi1[k];
                        zi1[k] = s * zi[k] + c * t;
                        zi[k] = c * zi[k] - s * t;
                    }
                }
                e(l) = s * p;
                d(l) = c * p;
            } while (std::fabs(e(l)) > b);
        }
        d(l) += f;
    }
    // Order the values and their vectors; equal values keep their order.
    for (int i = 1; i <= n - 1; ++i) {
        int k = i;
        double p = d(i);
        for (int j = i + 1; j <= n; ++j)
            if (d(j) < p) {
                k = j;
                p = d(j);
            }
        if (k == i) continue;
        d(k) = d(i);
        d(i) = p;
        double* zi = z.column(i);
        double* zk = z.column(k);
        for (int r = 0; r < n; ++r) std::swap(zi[r], zk[r]);
    }
}

/// Carries the first m columns of z back through the reflections TRED3 recorded in a.
void TRBAK3(int n, ConstPackedView a, int m, MatView z) {
    if (m == 0 || n == 1) return;
    for (int i = 2; i <= n; ++i) {
        const int l = i - 1;
        const int iz = i * l / 2;
        const double h = a(iz + i);
        if (h == 0.0) continue;
        const double* u = a.ptr() + iz;  // row i's stored vector, elements 1 .. l
        for (int j = 1; j <= m; ++j) {
            double* zj = z.column(j);
            double s = 0.0;
            for (int k = 0; k < l; ++k) s += u[k] * zj[k];
            // Two divisions keep s from underflowing.
            s = (s / h) / h;
            for (int k = 0; k < l; ++k) zj[k] -= s * u[k];
        }
    }
}

}  // namespace quorb
