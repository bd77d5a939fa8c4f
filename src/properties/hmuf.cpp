// HMUF and the matrix routines the response solvers share: the dipole matrix, HPLUSF, TRANSF,
// AVAL, COPYM, ZEROM, the block products and the resonance message.
// Writes the listing (the resonance message). Reads MULTIP.
#include <algorithm>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "properties/response.hpp"

namespace quorb {

namespace {

// The intermediate product of TRANSF.
struct TransfState {
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> product;
};
TransfState state;

// C(r, c) += s x sum over k of A(r, k) b(k, c): each column of C gains columns of A, four inner
// indices at a time so that one pass over the column loads it once.
template <class Factor>
void columnProducts(ConstMatView A, Factor b, MatView C, Range rows, Range inner, Range cols, double s) {
    const int r0 = rows.first - 1, nr = rows.last - rows.first + 1;
    if (nr <= 0) return;
    for (int c = cols.first; c <= cols.last; ++c) {
        double* out = C.column(c) + r0;
        int k = inner.first;
        for (; k + 3 <= inner.last; k += 4) {
            const double b0 = s * b(k, c), b1 = s * b(k + 1, c), b2 = s * b(k + 2, c), b3 = s * b(k + 3, c);
            const double* a0 = A.column(k) + r0;
            const double* a1 = A.column(k + 1) + r0;
            const double* a2 = A.column(k + 2) + r0;
            const double* a3 = A.column(k + 3) + r0;
            for (int r = 0; r < nr; ++r) out[r] += a0[r] * b0 + a1[r] * b1 + a2[r] * b2 + a3[r] * b3;
        }
        for (; k <= inner.last; ++k) {
            const double bk = s * b(k, c);
            const double* a = A.column(k) + r0;
            for (int r = 0; r < nr; ++r) out[r] += a[r] * bk;
        }
    }
}

}  // namespace

void HMUF(MatView H, int direction, ConstMatView coordinates, ConstIntView first, ConstIntView last,
          ConstIntView elements, int N, int atomCount) {
    const MultipRecord& mp = MULTIP;
    ZEROM(H, N);
    for (int ia = 1; ia <= atomCount; ++ia) {
        const double position = coordinates(direction, ia) * BOHR_PER_ANGSTROM_RESPONSE;
        for (int m = first(ia); m <= last(ia); ++m) H(m, m) = position;
        if (last(ia) > first(ia)) {
            const int s = first(ia), p = first(ia) + direction;
            H(s, p) = H(p, s) = mp.DD(elements(ia));
        }
    }
}

void HPLUSF(MatView F, ConstMatView H, int N) {
    for (int j = 1; j <= N; ++j) {
        double* f = F.column(j);
        const double* h = H.column(j);
        for (int i = 0; i < N; ++i) f[i] = f[i] / EV_PER_HARTREE_RESPONSE + h[i];
    }
}

void TRANSF(ConstMatView A, MatView B, ConstMatView C, int N) {
    MatView AC(state.product.data, N, N);
    ZEROM(AC, N);
    addProduct(A, C, AC, {1, N}, {1, N}, {1, N}, 1.0);
    ZEROM(B, N);
    addTransposedProduct(C, AC, B, {1, N}, {1, N}, {1, N}, 1.0);
}

double AVAL(ConstMatView A, ConstMatView B, int N) { return -transposedElementwiseSum(A, B, N, N); }

void COPYM(ConstMatView A, MatView B, int N) {
    for (int j = 1; j <= N; ++j) std::copy(A.column(j), A.column(j) + N, B.column(j));
}

void ZEROM(MatView A, int N) {
    for (int j = 1; j <= N; ++j) std::fill(A.column(j), A.column(j) + N, 0.0);
}

void addProduct(ConstMatView A, ConstMatView B, MatView C, Range rows, Range inner, Range cols, double s) {
    columnProducts(A, [&](int k, int c) { return B(k, c); }, C, rows, inner, cols, s);
}

void addTransposedProduct(ConstMatView A, ConstMatView B, MatView C, Range rows, Range inner, Range cols,
                          double s) {
    const int k0 = inner.first - 1, nk = inner.last - inner.first + 1;
    if (nk <= 0) return;
    for (int c = cols.first; c <= cols.last; ++c) {
        const double* b = B.column(c) + k0;
        for (int r = rows.first; r <= rows.last; ++r) {
            const double* a = A.column(r) + k0;
            double sum = 0.0;
            for (int k = 0; k < nk; ++k) sum += a[k] * b[k];
            C(r, c) += s * sum;
        }
    }
}

void addProductTransposed(ConstMatView A, ConstMatView B, MatView C, Range rows, Range inner, Range cols,
                          double s) {
    columnProducts(A, [&](int k, int c) { return B(c, k); }, C, rows, inner, cols, s);
}

double elementwiseSum(ConstMatView A, ConstMatView B, int rows, int cols) {
    double sum = 0.0;
    for (int c = 1; c <= cols; ++c) {
        const double* a = A.column(c);
        const double* b = B.column(c);
        for (int r = 0; r < rows; ++r) sum += a[r] * b[r];
    }
    return sum;
}

double transposedElementwiseSum(ConstMatView A, ConstMatView B, int rows, int cols) {
    double sum = 0.0;
    for (int r = 1; r <= rows; ++r) {
        const double* b = B.column(r);
        for (int c = 1; c <= cols; ++c) sum += A(r, c) * b[c - 1];
    }
    return sum;
}

void writeResonance(double w) {
    TextFile& out = listing();
    out.line("");
    out.line(" THE FREQUENCY OF" + F(w, 10, 5) + " EV MEETS AN EXCITATION ENERGY OF THE MOLECULE");
    out.line(" (AN ENERGY DENOMINATOR BELOW 1.0E-6 EV): THE POLARIZABILITY CALCULATION ENDS HERE");
}

}  // namespace quorb
