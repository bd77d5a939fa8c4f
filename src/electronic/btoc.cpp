// BTOC: the coupling B between the one-centre density components of the molecule and the
// surface segments (the potential of each component's monopole, dipole and quadrupole at each
// segment), and its contraction with the inverse of A into the response matrix C of the
// solvent terms, C = -f(eps) x 7.20018936 x B A^-1 B^T (eV).
// Writes SOLV (the B and C parts of responseArea). Reads MOLKST, MULTIP, SOLV, SOLVI.
#include <cmath>

#include "common/constants.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"

namespace quorb {

namespace {

constexpr int MAX_B_ELEMENTS = MAX_DENSITY_COMPONENTS * MAX_SEGMENTS;

struct BtocState {
    // per call
    Mat<double, 3, MAX_SEGMENTS> S;     // segment positions, Angstrom
    Vec<double, MAX_B_ELEMENTS> T;      // A^-1 B^T, laid out as B (component fastest)
};
BtocState state;

void fillB(ConstMatView coordinates);
void contract();

}  // namespace

void BTOC(ConstMatView coordinates) {
    segmentPositions(coordinates, state.S);
    fillB(coordinates);
    contract();
}

void segmentPositions(ConstMatView coordinates, Mat<double, 3, MAX_SEGMENTS>& S) {
    const SolvRecord& solv = SOLV;
    const SolviRecord& solvi = SOLVI;
    // Choice: the positions are formed apart, so the directions of the record stay as CONSTS
    // left them rather than pass through the positions and back at every use.
    for (int k = 1; k <= solv.segmentCount; ++k) {
        const int ia = solvi.segmentAtom(k);
        const double rho = solv.solventRadius(ia) - solv.segmentShift;
        for (int c = 1; c <= 3; ++c) S(c, k) = coordinates(c, ia) + rho * solv.segmentPosition(c, k);
    }
}

namespace {

// B (e/Angstrom per unit component): for each atom its components in the order of its density
// block (ss, xs, xx, ys, yx, yy, zs, zx, zy, zz), one for an atom with at most one orbital.
void fillB(ConstMatView coordinates) {
    const MolkstRecord& mol = MOLKST;
    const MultipRecord& mp = MULTIP;
    SolvRecord& solv = SOLV;
    const BtocState& s = state;
    Vec<int, MAX_ATOMS + 1> firstComponent;
    componentLayout(mol.realAtomCount, mol.firstOrbital, mol.lastOrbital, firstComponent);
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int l = firstComponent(ia);
        const bool sp = firstComponent(ia + 1) - l == 10;
        const int el = mol.realAtomElement(ia);
        const double dd = mp.DD(el) * 2.0 * BOHR_ANGSTROM_FIELD;
        const double qq = mp.QQ(el) * BOHR_ANGSTROM_FIELD;
        const double qq2 = qq * qq;
        for (int k = 1; k <= solv.segmentCount; ++k) {
            const double x = s.S(1, k) - coordinates(1, ia), y = s.S(2, k) - coordinates(2, ia),
                         z = s.S(3, k) - coordinates(3, ia);
            const double d = 1.0 / std::sqrt(x * x + y * y + z * z);
            solv.B(l, k) = d;
            if (!sp) continue;
            const double d3 = d * d * d, d5 = d3 * d * d;
            const double diagonal = d - qq2 * d3;
            solv.B(l + 1, k) = dd * x * d3;
            solv.B(l + 2, k) = 3.0 * qq2 * x * x * d5 + diagonal;
            solv.B(l + 3, k) = dd * y * d3;
            solv.B(l + 4, k) = 6.0 * qq2 * x * y * d5;
            solv.B(l + 5, k) = 3.0 * qq2 * y * y * d5 + diagonal;
            solv.B(l + 6, k) = dd * z * d3;
            solv.B(l + 7, k) = 6.0 * qq2 * x * z * d5;
            solv.B(l + 8, k) = 6.0 * qq2 * y * z * d5;
            solv.B(l + 9, k) = 3.0 * qq2 * z * z * d5 + diagonal;
        }
    }
}

// C = -f x 7.20018936 x B A^-1 B^T, packed. T = A^-1 B^T is formed for all components at once
// from the packed inverse (each element used for both of its places), then C row by row.
void contract() {
    SolvRecord& solv = SOLV;
    BtocState& s = state;
    const int nps = solv.segmentCount;
    const int nden = solv.densityComponentCount;
    const double* B = solv.responseArea.ptr() + solv.packedInverseSize;  // B(l, k) at B[(k-1) nden + l-1]
    const double* Ainv = solv.responseArea.ptr();
    double* __restrict T = s.T.ptr();
    for (int e = 0; e < nden * nps; ++e) T[e] = 0.0;
    int ij = 0;
    for (int i = 1; i <= nps; ++i) {
        double* __restrict Ti = T + (i - 1) * nden;
        const double* __restrict Bi = B + (i - 1) * nden;
        for (int j = 1; j < i; ++j) {
            const double a = Ainv[ij++];
            double* __restrict Tj = T + (j - 1) * nden;
            const double* __restrict Bj = B + (j - 1) * nden;
            for (int l = 0; l < nden; ++l) {
                Ti[l] += a * Bj[l];
                Tj[l] += a * Bi[l];
            }
        }
        const double a = Ainv[ij++];
        for (int l = 0; l < nden; ++l) Ti[l] += a * Bi[l];
    }

    const double factor = -solv.dielectricFactor * SOLVENT_HALF_COULOMB_EV_ANGSTROM;
    double* C = solv.responseArea.ptr() + solv.responseStart();
    const int L = nden * (nden + 1) / 2;
    for (int e = 0; e < L; ++e) C[e] = 0.0;
    for (int k = 1; k <= nps; ++k) {
        const double* Tk = T + (k - 1) * nden;
        const double* Bk = B + (k - 1) * nden;
        double* row = C;
        for (int l = 0; l < nden; ++l) {
            const double t = Tk[l];
            for (int m = 0; m <= l; ++m) row[m] += t * Bk[m];
            row += l + 1;
        }
    }
    for (int e = 0; e < L; ++e) C[e] *= factor;
}

}  // namespace
}  // namespace quorb
