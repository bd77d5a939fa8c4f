// SYMPOP and SYMH: the symmetry short cut of the force matrix. At the first line of an atom that
// an operation of the group carries an earlier atom onto, the atom's three lines and its dipole
// derivatives are filled from that earlier atom instead of being computed.
// Writes the caller's force matrix and dipole derivatives. Reads SYMOPS, MOLKST.
#include "common/arrays.hpp"
#include "common/molecule.hpp"
#include "paths/vibrations.hpp"

namespace quorb {

namespace {

// Element (r, c) of the full symmetric matrix held packed.
double full(ConstPackedView F, int r, int c) { return F(packedIndexAny(r, c)); }

}  // namespace

void SYMPOP(PackedView F, int atom, int& skipCount, MatView dipoleDerivatives) {
    const SymopsRecord& ops = SYMOPS;
    skipCount = 0;
    for (int k = 1; k <= ops.operationCount; ++k) {
        if (ops.atomPermutation(atom, k) >= atom) continue;
        SYMH(F, dipoleDerivatives, atom, k);
        skipCount = 3;
        return;
    }
}

// The lines of atoms 1 .. A-1 are done when this runs: a block of an earlier pair holds both
// contributions, a block with a later atom only that of the earlier atom's lines.
void SYMH(PackedView F, MatView dipoleDerivatives, int atom, int operation) {
    const SymopsRecord& ops = SYMOPS;
    const int N = MOLKST.realAtomCount;
    const int A = atom;
    const Mat33& R = ops.operationMatrix(operation);
    const int J = ops.atomPermutation(A, operation);
    const auto row = [](int a, int c) { return 3 * (a - 1) + c; };
    Mat33 X, Y;

    // 1. Blocks (L, A) of the later atoms, with one contribution.
    for (int L = N; L >= A + 1; --L) {
        const int M = ops.atomPermutation(L, operation);
        const double factor = M < A ? 0.5 : 1.0;
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) X(a, b) = factor * full(F, row(M, a), row(J, b));
        MAT33(R, X, Y);
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) F(packedIndex(row(L, a), row(A, b))) = Y(a, b);
    }

    // 2. The diagonal block, at half weight until step 4.
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) X(a, b) = 0.5 * full(F, row(J, a), row(J, b));
    MAT33(R, X, Y);
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= a; ++b) F(packedIndex(row(A, a), row(A, b))) = Y(a, b);

    // 3. The dipole derivatives of the atom's coordinates.
    for (int c = 1; c <= 3; ++c)
        for (int e = 1; e <= 3; ++e) X(c, e) = dipoleDerivatives(c, row(J, e));
    MAT33(R, X, Y);
    for (int c = 1; c <= 3; ++c)
        for (int e = 1; e <= 3; ++e) dipoleDerivatives(c, row(A, e)) = Y(c, e);

    // 4. The atom's rows stand for both contributions.
    for (int r = row(A, 1); r <= row(A, 3); ++r)
        for (int c = 1; c <= r; ++c) F(packedIndex(r, c)) *= 2.0;
}

}  // namespace quorb
