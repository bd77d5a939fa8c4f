// CDIAG: all eigenvalues, ascending, of a complex Hermitian matrix in single precision, with the
// eigenvectors of its tridiagonal form (or, on request, of the matrix itself). The steps: ME08A
// reduces the matrix to Hermitian tridiagonal form by unitary reflections (FM06BS and ME08B are
// its inner product and column update), EC08C removes the complex phases of the tridiagonal
// matrix, EA08C solves the real tridiagonal matrix (EA09C gives it a first set of eigenvalues),
// and SORT orders the result. Owns the solver's private work area. Writes no record.
#include <cmath>
#include <string>
#include <utility>

#include "common/format.hpp"
#include "common/limits.hpp"
#include "common/stop.hpp"
#include "numeric/numeric.hpp"

namespace quorb {

namespace {

// The private work area, sized for the largest basis; CDIAG refuses larger orders. All arrays
// are 1-based (element 0 unused).
struct CdiagWork {
    ComplexF d[MAX_ORBITALS + 1];      // diagonal of the tridiagonal form
    ComplexF e[MAX_ORBITALS + 1];      // e(i) = element (i, i-1) of the tridiagonal form
    ComplexF p[MAX_ORBITALS + 1];      // scratch of the reduction
    float h[MAX_ORBITALS + 1];         // normaliser of reflection k, 0 when the step made none
    float realD[MAX_ORBITALS + 1];     // the real tridiagonal matrix of EC08C
    float realE[MAX_ORBITALS + 1];
    float first[MAX_ORBITALS + 1];     // EA09C's first set of eigenvalues
    float dd[MAX_ORBITALS + 1];        // working diagonal and off-diagonal of the sweeps
    float ee[MAX_ORBITALS + 1];
    float sweepE[MAX_ORBITALS + 1];    // EA09C's working off-diagonal
};
CdiagWork work;

// A real n x n matrix laid over complex storage: leading dimension in floats.
struct RealMat {
    float* p;
    int ld;
    float& operator()(int i, int j) const { return p[static_cast<std::ptrdiff_t>(j - 1) * ld + (i - 1)]; }
};

ComplexF FM06BS(int n, const ComplexF* x, int incx, const ComplexF* y, int incy);
void ME08A(ComplexMatView a, ComplexF* d, ComplexF* e, int n, ComplexF* p);
void ME08B(ComplexF* column, const ComplexF* u, const ComplexF* q, int count, ComplexF uj, ComplexF qj);
void EC08C(const ComplexF* d, const ComplexF* e, FloatVecView values, ComplexMatView vectors, int n);
void EA08C(const float* d, const float* e, FloatVecView values, RealMat z, int n);
void EA09C(const float* d, const float* e, float* values, int n);
float wilkinsonShift(const float* d, const float* e, int m);
void qrSweep(float* d, float* e, int l, int m, float shift, const RealMat* z, int n);
void carryBack(ComplexMatView a, ComplexMatView vectors, int n);
void SORT(FloatVecView values, ComplexMatView vectors, int n);

}  // namespace

/// a              in: lower triangle of the Hermitian matrix (leading dimension a.ld); out: the
///                reflections below the diagonal and the input diagonal
/// values         out: n eigenvalues, ascending
/// vectors        out (n x n, leading dimension vectors.ld; also work): column k belongs to
///                values(k); eigenvectors of the tridiagonal form, or of a when backTransform != 0
/// n              in: order, at most MAX_ORBITALS
void CDIAG(ComplexMatView a, FloatVecView values, ComplexMatView vectors, int n, int backTransform) {
    if (n < 1) return;
    if (n > MAX_ORBITALS)
        stopWithLines({"", " ORDER OF MATRIX IN CDIAG, N =" + I(n, 5) + ", EXCEEDS" + I(MAX_ORBITALS, 4)});
    ME08A(a, work.d, work.e, n, work.p);
    EC08C(work.d, work.e, values, vectors, n);
    if (backTransform != 0 && n >= 3) carryBack(a, vectors, n);
    SORT(values, vectors, n);
}

namespace {

// Sum of x(k) times the conjugate of y(k).
ComplexF FM06BS(int n, const ComplexF* x, int incx, const ComplexF* y, int incy) {
    ComplexF sum(0.0f, 0.0f);
    for (int k = 0; k < n; ++k) sum += x[k * incx] * std::conj(y[k * incy]);
    return sum;
}

// Reduction to Hermitian tridiagonal form by the reflections I - u u^H / h, column by column.
void ME08A(ComplexMatView a, ComplexF* d, ComplexF* e, int n, ComplexF* p) {
    // Keep the diagonal and complete the matrix to its Hermitian whole.
    for (int i = 1; i <= n; ++i) {
        d[i] = a(i, i);
        for (int k = 1; k <= i; ++k) a(k, i) = std::conj(a(i, k));
    }
    for (int k = 1; k <= n - 2; ++k) {
        const int count = n - k;  // rows k+1 .. n of the trailing block
        ComplexF* u = &a(k + 1, k);
        float sigma = 0.0f;
        for (int i = 0; i < count; ++i) sigma += std::norm(u[i]);
        const ComplexF alpha = u[0];
        const float size = std::abs(alpha);
        const float root = std::sqrt(sigma);
        e[k + 1] = size > 0.0f ? -root * (alpha / size) : ComplexF(-root, 0.0f);
        work.h[k] = 0.0f;
        if (!(sigma > 1e-15f)) continue;
        const float h = sigma + size * root;
        work.h[k] = h;
        u[0] = alpha - e[k + 1];
        // p = A u / h over the trailing block: row i of the block times u, the block's row read
        // as the conjugate of its column (the block is kept Hermitian).
        for (int i = 1; i <= count; ++i) {
            const ComplexF* column = &a(k + 1, k + i);
            p[i] = std::conj(FM06BS(count, column, 1, u, 1)) / h;
        }
        // K = (u^H p) / 2h is real; q = p - K u.
        const float K = std::real(FM06BS(count, p + 1, 1, u, 1)) / (2.0f * h);
        for (int i = 1; i <= count; ++i) p[i] -= K * u[i - 1];
        // The block becomes A - u q^H - q u^H, column by column.
        for (int j = 1; j <= count; ++j) ME08B(&a(k + 1, k + j), u, p + 1, count, u[j - 1], p[j]);
    }
    if (n >= 2) e[n] = a(n, n - 1);
    // d takes the tridiagonal diagonal, a gets its input diagonal back.
    for (int i = 2; i <= n; ++i) std::swap(d[i], a(i, i));
}

// Column j of the block minus u conj(q(j)) minus q conj(u(j)).
void ME08B(ComplexF* column, const ComplexF* u, const ComplexF* q, int count, ComplexF uj, ComplexF qj) {
    const ComplexF cq = std::conj(qj);
    const ComplexF cu = std::conj(uj);
    for (int i = 0; i < count; ++i) column[i] -= u[i] * cq + q[i] * cu;
}

// The tridiagonal form is D R D^H with R real (off-diagonal |e|) and D a diagonal of phases:
// solve R, then give row i of every vector its phase.
void EC08C(const ComplexF* d, const ComplexF* e, FloatVecView values, ComplexMatView vectors, int n) {
    float* realD = work.realD;
    float* realE = work.realE;
    for (int i = 1; i <= n; ++i) {
        realD[i] = std::real(d[i]);
        realE[i] = i >= 2 ? std::abs(e[i]) : 0.0f;
    }
    // The real vectors first occupy the complex storage, seen as floats with twice the leading
    // dimension; each column is then spread into complex form from its end.
    RealMat z{reinterpret_cast<float*>(vectors.ptr()), 2 * vectors.ld};
    EA08C(realD, realE, values, z, n);
    // Choice: with e(i) the element (i, i-1) of the tridiagonal form, the phase of row i is
    // phi(i) = phi(i-1) e(i) / |e(i)|, so that phi v is an eigenvector of that form.
    for (int k = 1; k <= n; ++k) {
        for (int i = n; i >= 1; --i) vectors(i, k) = ComplexF(z(i, k), 0.0f);
    }
    ComplexF phase(1.0f, 0.0f);
    for (int i = 2; i <= n; ++i) {
        const float size = std::abs(e[i]);
        phase = size != 0.0f ? phase * (e[i] / size) : ComplexF(1.0f, 0.0f);
        for (int k = 1; k <= n; ++k) vectors(i, k) *= phase;
    }
}

// Eigenvalues and eigenvectors of the real tridiagonal matrix (d(1..n), e(2..n)) by QR sweeps,
// shifted first by the nearest value of EA09C's first set, then by the Wilkinson shift; each value
// is finally the Rayleigh quotient of its vector.
void EA08C(const float* d, const float* e, FloatVecView values, RealMat z, int n) {
    const float eps = static_cast<float>(n) * 1e-6f;
    float* first = work.first;
    float* dd = work.dd;
    float* ee = work.ee;
    EA09C(d, e, first, n);
    for (int i = 1; i <= n; ++i) {
        dd[i] = d[i];
        ee[i] = i >= 2 ? e[i] : 0.0f;
        for (int r = 1; r <= n; ++r) z(r, i) = 0.0f;
        z(i, i) = 1.0f;
    }
    for (int m = n; m >= 2; --m) {
        int sweeps = 0;
        for (;;) {
            const float s = wilkinsonShift(dd, ee, m);
            // The unused first-set value nearest to s goes to position m.
            int nearest = m;
            for (int j = 1; j <= m; ++j)
                if (std::fabs(first[j] - s) < std::fabs(first[nearest] - s)) nearest = j;
            std::swap(first[nearest], first[m]);
            int l = m;
            while (l >= 2 && !(std::fabs(ee[l]) <= eps * (std::fabs(dd[l - 1]) + std::fabs(dd[l])))) --l;
            if (l == m) break;
            if (++sweeps > 20) stopWithLines({"1CYCLE DETECTED IN SUBROUTINE EA08 -STOPPING NOW"});
            qrSweep(dd, ee, l, m, sweeps <= 2 ? first[m] : s, &z, n);
        }
    }
    // Rayleigh quotients with the matrix as passed in.
    for (int k = 1; k <= n; ++k) {
        float num = 0.0f;
        float den = 0.0f;
        for (int i = 1; i <= n; ++i) {
            const float v = z(i, k);
            num += d[i] * v * v;
            if (i >= 2) num += 2.0f * e[i] * z(i - 1, k) * v;
            den += v * v;
        }
        values(k) = num / den;
    }
}

// Eigenvalues only of the real tridiagonal matrix, by Wilkinson-shifted QR sweeps; at most 10 n
// sweeps in all.
void EA09C(const float* d, const float* e, float* values, int n) {
    const float eps = static_cast<float>(n) * 1e-6f;
    float* ee = work.sweepE;
    for (int i = 1; i <= n; ++i) {
        values[i] = d[i];
        ee[i] = i >= 2 ? e[i] : 0.0f;
    }
    int sweeps = 0;
    int m = n;
    while (m > 1) {
        int l = m;
        while (l >= 2 && !(std::fabs(ee[l]) <= eps * (std::fabs(values[l - 1]) + std::fabs(values[l])))) --l;
        if (l == m) {
            --m;
            continue;
        }
        if (++sweeps > 10 * n) stopWithLines({"1LOOPING DETECTED IN EA09-STOPPING NOW "});
        qrSweep(values, ee, l, m, wilkinsonShift(values, ee, m), nullptr, n);
    }
}

// The eigenvalue of the trailing 2 x 2 block (rows m-1, m) nearer to d(m).
float wilkinsonShift(const float* d, const float* e, int m) {
    const float e2 = e[m] * e[m];
    if (e2 == 0.0f) return d[m];
    const float g = 0.5f * (d[m] - d[m - 1]);
    const float root = std::sqrt(g * g + e2);
    return d[m] + e2 / (g + (g < 0.0f ? -root : root));
}

// One implicit QR sweep with the given shift over rows l .. m, chasing the bulge down with plane
// rotations; the rotations are applied to the columns of z when given.
void qrSweep(float* d, float* e, int l, int m, float shift, const RealMat* z, int n) {
    float x = d[l] - shift;
    float y = e[l + 1];
    for (int k = l; k <= m - 1; ++k) {
        const float r = std::sqrt(x * x + y * y);
        const float c = r != 0.0f ? x / r : 1.0f;
        const float s = r != 0.0f ? y / r : 0.0f;
        if (k > l) e[k] = r;
        const float dk = d[k];
        const float dk1 = d[k + 1];
        const float ek1 = e[k + 1];
        d[k] = c * c * dk + 2.0f * c * s * ek1 + s * s * dk1;
        d[k + 1] = s * s * dk - 2.0f * c * s * ek1 + c * c * dk1;
        e[k + 1] = c * s * (dk1 - dk) + (c * c - s * s) * ek1;
        if (k < m - 1) {
            x = e[k + 1];
            y = s * e[k + 2];
            e[k + 2] = c * e[k + 2];
        }
        if (z) {
            float* zk = &(*z)(1, k);
            float* zk1 = &(*z)(1, k + 1);
            for (int i = 0; i < n; ++i) {
                const float a = zk[i];
                const float b = zk1[i];
                zk[i] = c * a + s * b;
                zk1[i] = c * b - s * a;
            }
        }
    }
}

// Eigenvectors of the tridiagonal form carried back to the basis of a: the reflections applied
// to every vector, the last reflection first.
void carryBack(ComplexMatView a, ComplexMatView vectors, int n) {
    for (int k = n - 2; k >= 1; --k) {
        const float h = work.h[k];
        if (h == 0.0f) continue;
        const int count = n - k;
        const ComplexF* u = &a(k + 1, k);
        for (int j = 1; j <= n; ++j) {
            ComplexF* x = &vectors(k + 1, j);
            const ComplexF t = FM06BS(count, x, 1, u, 1) / h;  // u^H x / h
            for (int i = 0; i < count; ++i) x[i] -= t * u[i];
        }
    }
}

// Selection sort: the smallest remaining value (the first of equal ones) and its vector go to
// position i.
void SORT(FloatVecView values, ComplexMatView vectors, int n) {
    for (int i = 1; i <= n; ++i) {
        // Choice: the search starts from values(i) itself rather than from 1e9, which gives the
        // same order for every value below 1e9 and a defined one above it.
        int pos = i;
        for (int j = i + 1; j <= n; ++j)
            if (values(j) < values(pos)) pos = j;
        if (pos == i) continue;
        for (int r = 1; r <= n; ++r) std::swap(vectors(r, i), vectors(r, pos));
        std::swap(values(i), values(pos));
    }
}

}  // namespace

}  // namespace quorb
