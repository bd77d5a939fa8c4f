// SYMT: averages the finished force matrix and the dipole derivatives over the operations of the
// group, so that the frequencies and modes show the symmetry exactly.
// Owns its accumulators. Writes the caller's force matrix and dipole derivatives. Reads SYMOPS,
// MOLKST.
#include "common/arrays.hpp"
#include "common/molecule.hpp"
#include "paths/vibrations.hpp"

namespace quorb {

namespace {

// The packed sum over the operations (it does not fit the Fock matrix's storage).
struct SymtState {
    Vec<double, MAX_FORCE_COORDINATES * (MAX_FORCE_COORDINATES + 1) / 2> sum;
    Mat<double, 3, MAX_FORCE_COORDINATES> dipoleSum;
};
SymtState state;

}  // namespace

void SYMT(PackedView F, MatView dipoleDerivatives) {
    const SymopsRecord& ops = SYMOPS;
    SymtState& s = state;
    const int N = MOLKST.realAtomCount;
    const int n3 = 3 * N;
    const int L = n3 * (n3 + 1) / 2;
    if (ops.operationCount < 2) return;
    const auto row = [](int a, int c) { return 3 * (a - 1) + c; };
    for (int rc = 1; rc <= L; ++rc) s.sum(rc) = 0.0;
    for (int r = 1; r <= n3; ++r)
        for (int c = 1; c <= 3; ++c) s.dipoleSum(c, r) = 0.0;

    Mat33 X, Y;
    for (int k = 1; k <= ops.operationCount; ++k) {
        const Mat33& R = ops.operationMatrix(k);
        for (int i = 1; i <= N; ++i) {
            const int v = ops.atomPermutation(i, k);
            for (int j = 1; j < i; ++j) {
                const int w = ops.atomPermutation(j, k);
                for (int a = 1; a <= 3; ++a)
                    for (int b = 1; b <= 3; ++b) X(a, b) = F(packedIndexAny(row(v, a), row(w, b)));
                MAT33(R, X, Y);
                for (int a = 1; a <= 3; ++a)
                    for (int b = 1; b <= 3; ++b) s.sum(packedIndex(row(i, a), row(j, b))) += Y(a, b);
            }
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) X(a, b) = F(packedIndexAny(row(v, a), row(v, b)));
            MAT33(R, X, Y);
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= a; ++b) s.sum(packedIndex(row(i, a), row(i, b))) += Y(a, b);
            for (int c = 1; c <= 3; ++c)
                for (int e = 1; e <= 3; ++e) X(c, e) = dipoleDerivatives(c, row(v, e));
            MAT33(R, X, Y);
            for (int c = 1; c <= 3; ++c)
                for (int e = 1; e <= 3; ++e) s.dipoleSum(c, row(i, e)) += Y(c, e);
        }
    }
    const double count = ops.operationCount;
    for (int rc = 1; rc <= L; ++rc) F(rc) = s.sum(rc) / count;
    for (int r = 1; r <= n3; ++r)
        for (int c = 1; c <= 3; ++c) dipoleDerivatives(c, r) = s.dipoleSum(c, r) / count;
}

}  // namespace quorb
