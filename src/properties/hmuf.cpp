// HMUF and the matrix routines the response solvers share: the dipole matrix, HPLUSF, TRANSF,
// AVAL, COPYM, ZEROM, the block products and the resonance message.
// Writes the listing (the resonance message). Reads MULTIP.
#include <algorithm>
#include <string>
#include <utility>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "properties/response.hpp"

namespace quorb {

namespace {

// The intermediate product of TRANSF and the transposed factor of the block products.
struct TransfState {
    // The two stores are separate because TRANSF keeps A C in product while addTransposedProduct
    // fills factor. Each block product with a transposed operand overwrites factor, so nothing in
    // it outlives the call.
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> product, factor;
};
TransfState state;

// C(r, c) += s x sum over k of A(r, k) B(k, c): two columns of C at a time gain columns of A,
// four inner indices at a time, so that each pass loads a stretch of A once for both.
void columnProducts(ConstMatView A, ConstMatView B, MatView C, Range rows, Range inner, Range cols, double s) {
    const auto b = [&B](int k, int c) { return B(k, c); };
    // Column pointers count from zero, so rows 5..6 give r0 = 4 and nr = 2.
    const int r0 = rows.first - 1, nr = rows.last - rows.first + 1;
    // An empty block, such as the occupied rows 1..0 when nOccupied is 0, adds nothing. Empty
    // inner or column ranges need no test, since their loops never start.
    if (nr <= 0) return;
    int c = cols.first;
    for (; c + 1 <= cols.last; c += 2) {
        double* out0 = C.column(c) + r0;
        double* out1 = C.column(c + 1) + r0;
        int k = inner.first;
        for (; k + 3 <= inner.last; k += 4) {
            // The scale s goes into the coefficients here, outside the row loop. C must not share
            // storage with A or B, since both are still read while its columns grow.
            const double b00 = s * b(k, c), b10 = s * b(k + 1, c), b20 = s * b(k + 2, c), b30 = s * b(k + 3, c);
            const double b01 = s * b(k, c + 1), b11 = s * b(k + 1, c + 1), b21 = s * b(k + 2, c + 1),
                         b31 = s * b(k + 3, c + 1);
            const double* a0 = A.column(k) + r0;
            const double* a1 = A.column(k + 1) + r0;
            const double* a2 = A.column(k + 2) + r0;
            const double* a3 = A.column(k + 3) + r0;
            for (int r = 0; r < nr; ++r) {
                const double x0 = a0[r], x1 = a1[r], x2 = a2[r], x3 = a3[r];
                out0[r] += x0 * b00 + x1 * b10 + x2 * b20 + x3 * b30;
                out1[r] += x0 * b01 + x1 * b11 + x2 * b21 + x3 * b31;
            }
        }
        // Takes the one to three inner indices left by the fours: of 1..10, the loop above uses
        // 1..8 and this one 9 and 10.
        for (; k <= inner.last; ++k) {
            const double bk0 = s * b(k, c), bk1 = s * b(k, c + 1);
            const double* a = A.column(k) + r0;
            for (int r = 0; r < nr; ++r) {
                out0[r] += a[r] * bk0;
                out1[r] += a[r] * bk1;
            }
        }
    }
    // Runs only for an odd number of columns, for the last one: of columns 1..5, column 5.
    for (; c <= cols.last; ++c) {
        double* out = C.column(c) + r0;
        for (int k = inner.first; k <= inner.last; ++k) {
            const double bk = s * b(k, c);
            const double* a = A.column(k) + r0;
            for (int r = 0; r < nr; ++r) out[r] += a[r] * bk;
        }
    }
}

}  // namespace

// Dipole matrix for one direction (1, 2 or 3), with coordinates converted from angstrom to bohr.
// Elements between different atoms stay zero.
void HMUF(MatView H, int direction, ConstMatView coordinates, ConstIntView first, ConstIntView last,
          ConstIntView elements, int N, int atomCount) {
    const MultipRecord& mp = MULTIP;
    ZEROM(H, N);
    for (int ia = 1; ia <= atomCount; ++ia) {
        const double position = coordinates(direction, ia) * BOHR_PER_ANGSTROM_RESPONSE;
        for (int m = first(ia); m <= last(ia); ++m) H(m, m) = position;
        // An atom with a single orbital has no p partner. Otherwise the p orbital lies direction
        // places after the s: with first = 5 and direction = 2, the pair is (5, 7).
        if (last(ia) > first(ia)) {
            const int s = first(ia), p = first(ia) + direction;
            H(s, p) = H(p, s) = mp.DD(elements(ia));
        }
    }
}

// Converts F from eV to hartree in place and adds H, which must already be in atomic units. A
// second call on the same F would divide it again.
void HPLUSF(MatView F, ConstMatView H, int N) {
    for (int j = 1; j <= N; ++j) {
        double* f = F.column(j);
        const double* h = H.column(j);
        for (int i = 0; i < N; ++i) f[i] = f[i] / EV_PER_HARTREE_RESPONSE + h[i];
    }
}

// Forms B = C^T A C. With nOccupied = 0 the mixed blocks are empty, so the first call only builds
// AC and the second fills the whole of B as one block.
void TRANSF(ConstMatView A, MatView B, ConstMatView C, int N) {
    MatView AC(state.product.data, N, N);
    transformMixedBlocks(A, AC, B, C, N, 0);
    transformOtherBlocks(AC, B, C, N, 0);
}

// Forms AC = A C in full, then only the occupied-empty and empty-occupied blocks of C^T AC. For N
// = 6 and nOccupied = 4 these are rows 1..4 by columns 5..6 and the reverse; the rest of B is
// untouched.
void transformMixedBlocks(ConstMatView A, MatView AC, MatView B, ConstMatView C, int N, int nOccupied) {
    const Range occupied{1, nOccupied}, empty{nOccupied + 1, N}, all{1, N};
    ZEROM(AC, N);
    addProduct(A, C, AC, all, all, all, 1.0);
    for (const auto& [rows, cols] : {std::pair{occupied, empty}, std::pair{empty, occupied}}) {
        // The product routines add to their target, so the block is cleared first.
        for (int c = cols.first; c <= cols.last; ++c)
            for (int r = rows.first; r <= rows.last; ++r) B(r, c) = 0.0;
        addTransposedProduct(C, AC, B, rows, all, cols, 1.0);
    }
}

// Completes B with the occupied-occupied and empty-empty blocks. It needs the AC left by
// transformMixedBlocks and the same nOccupied, or the four blocks would not tile B.
void transformOtherBlocks(ConstMatView AC, MatView B, ConstMatView C, int N, int nOccupied) {
    const Range occupied{1, nOccupied}, empty{nOccupied + 1, N}, all{1, N};
    for (const Range& block : {occupied, empty}) {
        for (int c = block.first; c <= block.last; ++c)
            for (int r = block.first; r <= block.last; ++r) B(r, c) = 0.0;
        addTransposedProduct(C, AC, B, block, all, block, 1.0);
    }
}

// Minus the trace of A B. If B(1,2) = 1 is the only nonzero element of B and A(2,1) = 3, the
// result is -3.
double AVAL(ConstMatView A, ConstMatView B, int N) { return -transposedElementwiseSum(A, B, N, N); }

// Copies column by column, so A and B may have different leading dimensions; anything in B beyond
// N by N is kept.
void COPYM(ConstMatView A, MatView B, int N) {
    for (int j = 1; j <= N; ++j) std::copy(A.column(j), A.column(j) + N, B.column(j));
}

void ZEROM(MatView A, int N) {
    for (int j = 1; j <= N; ++j) std::fill(A.column(j), A.column(j) + N, 0.0);
}

// Adds s A B to the chosen block of C; a caller wanting the bare product clears that block first.
void addProduct(ConstMatView A, ConstMatView B, MatView C, Range rows, Range inner, Range cols, double s) {
    columnProducts(A, B, C, rows, inner, cols, s);
}

// The transposed factor is copied first, so that every product runs as sums of columns.
void addTransposedProduct(ConstMatView A, ConstMatView B, MatView C, Range rows, Range inner, Range cols,
                          double s) {
    // Rows of AT are columns of A, so the highest one must fit the leading dimension given to AT.
    QUORB_BOUNDS(rows.last <= A.ld);
    MatView AT(state.factor.data, A.ld, A.ld);
    // Only the elements the product reads are copied; the others may hold values of an earlier
    // call.
    for (int k = inner.first; k <= inner.last; ++k)
        for (int r = rows.first; r <= rows.last; ++r) AT(r, k) = A(k, r);
    columnProducts(AT, B, C, rows, inner, cols, s);
}

// Adds s A B^T: the sum over k of A(r, k) B(c, k).
void addProductTransposed(ConstMatView A, ConstMatView B, MatView C, Range rows, Range inner, Range cols,
                          double s) {
    QUORB_BOUNDS(inner.last <= B.ld);
    MatView BT(state.factor.data, B.ld, B.ld);
    for (int c = cols.first; c <= cols.last; ++c)
        for (int k = inner.first; k <= inner.last; ++k) BT(k, c) = B(c, k);
    columnProducts(A, BT, C, rows, inner, cols, s);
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

// Sums A(r, c) B(c, r), so B must have at least cols rows and rows columns. Row r of A is paired
// with column r of B.
double transposedElementwiseSum(ConstMatView A, ConstMatView B, int rows, int cols) {
    double sum = 0.0;
    for (int r = 1; r <= rows; ++r) {
        const double* b = B.column(r);
        for (int c = 1; c <= cols; ++c) sum += A(r, c) * b[c - 1];
    }
    return sum;
}

// Only prints, with w in eV: the caller tests the denominators and must end the calculation
// itself.
void writeResonance(double w) {
    TextFile& out = listing();
    out.line("");
    out.line(" THE FREQUENCY OF" + F(w, 10, 5) + " EV MEETS AN EXCITATION ENERGY OF THE MOLECULE");
    out.line(" (AN ENERGY DENOMINATOR BELOW 1.0E-6 EV): THE POLARIZABILITY CALCULATION ENDS HERE");
}

}  // namespace quorb
