// DERI1: the derivative of one Cartesian component of a C.I. or open-shell energy with the
// orbitals and the C.I. vector held fixed, and the right-hand side (rotationGradient) and the
// active-space list that the relaxation starts from. Its helpers: DHCORE (differences of the
// integrals of the moved atom's pairs), DFOCK2 (two-electron part of the derivative Fock
// matrix), DIJKL1 (derivative integrals over the active M.O.s), MECID (derivative C.I.
// diagonal, also used by the relaxation).
// Writes XYIJKL (derivative integrals), betaEnergies of VECTOR (orbital energy derivatives), SPQR
// (through MECIH), the work areas it is given. Reads MOLKST, DENSTY, CIBITS, MICROS, BASEOC,
// CIVECT, FOKMAT.betaFock (the scale factors), NATORB, NUMCAL, KEYWRD.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/ci.hpp"
#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "electronic/electronic.hpp"
#include "electronic/partab.hpp"
#include "numeric/numeric.hpp"
#include "optimize/relaxed_gradient.hpp"

namespace quorb {

namespace {

// Choice: the integrals are differenced over +-0.0001 Angstrom, as the Cartesian derivatives do;
// over +-0.001 the truncation error alone reaches some 1e-3 kcal/mol per Angstrom.
constexpr double FINITE_STEP = 0.0001;  // Angstrom
constexpr double NO_CUTOFF = 1.0e10;    // Angstrom: no pair is simplified
constexpr int MAX_PAIR_BLOCK = 100;     // integrals of one pair
// Sum of the s-p products of every atom: 10 per atom at most.
constexpr int MAX_PAIR_DENSITY = 10 * MAX_ATOMS;

struct Deri1State {
    // per job
    JobMark job;
    bool debug = false;
    int LINEAR = 0;
    // work of one call
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> upperTransposed;
    Vec<double, MAX_PAIR_DENSITY> pairIJ, partial, pairKL;
};
Deri1State state;

struct DhcoreState {
    Mat<double, 9, 9> plus, minus;
    Vec<double, MAX_PAIR_BLOCK> wPlus, wMinus;
    Vec<double, 10> e1Plus, e1Minus, e2Plus, e2Minus;
};
DhcoreState dhc;

struct Dfock2State {
    JobMark job;  // per job
    bool mindo = false;
    Vec<double, 16> blockI, blockJ, exchangeDensity;
    Vec<double, MAX_PAIR_BLOCK> transposed;
};
Dfock2State dfk;

void multiplyDerivativeFock(ConstMatView F, ConstMatView C, MatView FC, int n, int atom, int first, int last);
void formRotationBlocks(const RelaxedSpace& s, ConstMatView C, ConstMatView FC, VecView out);
double activeEntry(const RelaxedSpace& s, ConstMatView C, ConstMatView FC, int h, int j);
void printDeri1(int k, double gradient);

}  // namespace

void DERI1(ConstMatView C, int n, ConstMatView coordinates, int k, MatView scratch, VecView gradient,
           VecView rotationGradient, int rotationCount, VecView activeFockDerivative, VecView derivativeIntegrals,
           PackedView derivativeCore, PackedView derivativeFock) {
    const MolkstRecord& mol = MOLKST;
    const DenstyRecord& den = DENSTY;
    const FokmatRecord& fok = FOKMAT;
    const RelaxedSpace& s = relaxedSpace();
    XyijklRecord& xy = XYIJKL;
    if (state.job.firstInJob()) {
        state.debug = keyword("DERI1");
        state.LINEAR = n * (n + 1) / 2;
    }
    if (state.debug) TIMER("BEFORE DERI1");
    const int I = (k - 1) / 3 + 1;
    const int coordinate = k - 3 * (I - 1);
    const int nA = s.nActive;
    const int offset = s.activeOffset;

    // 1. Differences of the integrals, the frozen-density SCF part, the derivative Fock matrix.
    double enuc = 0.0;
    DHCORE(coordinates, derivativeCore, derivativeIntegrals, enuc, I, coordinate, FINITE_STEP);
    const double sFactor = 0.5 / FINITE_STEP;
    for (int ij = 1; ij <= state.LINEAR; ++ij) derivativeFock(ij) = derivativeCore(ij);
    DFOCK2(derivativeFock, den.totalDensity, den.alphaDensity, derivativeIntegrals, mol.realAtomCount,
           mol.firstOrbital, mol.lastSpOrbital, mol.lastOrbital, I);
    const double gScf = (HELECT(n, den.totalDensity, derivativeCore, derivativeFock) + enuc) * sFactor;
    for (int ij = 1; ij <= state.LINEAR; ++ij) derivativeFock(ij) *= sFactor;

    // 2. F'C for the M.O.s the lists need: the closed and open ones, and the active ones above;
    // F' unpacked over the derivative core Hamiltonian, which is no longer needed.
    const MatView full(derivativeCore.ptr(), n, n);
    for (int mu = 1; mu <= n; ++mu)
        for (int nu = 1; nu <= mu; ++nu) full(mu, nu) = full(nu, mu) = derivativeFock(packedIndex(mu, nu));
    multiplyDerivativeFock(full, C, scratch, n, I, 1, s.lastOpen);
    multiplyDerivativeFock(full, C, scratch, n, I, std::max(offset + 1, s.lastOpen + 1), offset + nA);

    // 3. The right-hand side in rotation order, scaled.
    formRotationBlocks(s, C, scratch, rotationGradient);
    for (int r = 1; r <= rotationCount; ++r) rotationGradient(r) *= fok.betaFock(r);
    if (state.debug) {
        listing().line(" F IN DERI1");
        std::string line;
        const int shown = std::min(rotationCount, 20);
        for (int r = 1; r <= shown; ++r) {
            line += F(rotationGradient(r), 12, 6);
            if (r % 5 == 0 || r == shown) {
                listing().line(line);
                line.clear();
            }
        }
    }

    // 4. The active-space list.
    for (int t = 1; t <= s.withinCount; ++t) activeFockDerivative(t) = activeEntry(s, C, scratch, s.entryUpper(t), s.entryLower(t));
    for (int i = 1; i <= nA; ++i)
        activeFockDerivative(s.withinCount + i) = activeEntry(s, C, scratch, offset + i, offset + i);

    // 5. Derivative integrals over the active M.O.s, normalised.
    if (nA > 0) {
        DIJKL1(ConstMatView(C.column(offset + 1), C.ld), n, I, derivativeIntegrals, state.pairIJ, state.partial,
               state.pairKL);
        for (int l = 1; l <= nA; ++l)
            for (int kk = 1; kk <= nA; ++kk)
                for (int j = 1; j <= nA; ++j)
                    for (int i = 1; i <= nA; ++i) xy(i, j, kk, l) *= sFactor;
    }

    // 6. The derivative of the C.I. energy at the fixed state vector.
    VecView eprime = VECTOR.betaEnergies;
    for (int i = 1; i <= nA; ++i) eprime(offset + i) = activeFockDerivative(s.withinCount + i);
    double GSE = 0.0;
    Vec<double, MAX_ACTIVE_ORBITALS> activeEnergies;
    const VecView diagonal(scratch.ptr(), MAX_CI_CONFIGURATIONS);
    MECID(eprime, GSE, activeEnergies, diagonal);
    if (state.debug) listing().line(" GSE:" + freeNumber(GSE));
    const double ciDerivative = ciStateEnergy(diagonal, derivativeIntegrals);

    gradient(k) = (ciDerivative + gScf) * KCAL_PER_EV;
    if (state.debug) printDeri1(k, gradient(k));
}

void DHCORE(ConstMatView coordinates, PackedView H, VecView W, double& enuc, int atom, int coordinate,
            double step) {
    const MolkstRecord& mol = MOLKST;
    const int n = mol.systemOrbitalCount;
    const int I = atom;
    for (int ij = 1; ij <= n * (n + 1) / 2; ++ij) H(ij) = 0.0;
    enuc = 0.0;
    int position = 1;
    const int elI = mol.realAtomElement(I);
    double xPlus[3], xMinus[3];
    for (int c = 1; c <= 3; ++c) xPlus[c - 1] = xMinus[c - 1] = coordinates(c, I);
    xPlus[coordinate - 1] += step;
    xMinus[coordinate - 1] -= step;
    const ConstVecView atPlus(xPlus, 3), atMinus(xMinus, 3);
    const auto products = [](int el) { return NATORB.orbitalCount(el) > 1 ? 10 : 1; };

    // Attraction of one atom's electrons by the other core: the s-p products in list order, the
    // first value on the diagonal of d orbitals.
    const auto addAttraction = [&](int ia, ConstVecView plus, ConstVecView minus) {
        const int first = mol.firstOrbital(ia), last = mol.lastOrbital(ia);
        const int spLast = std::min(mol.lastSpOrbital(ia), first + 3);
        int ij = 0;
        for (int i = first; i <= spLast; ++i)
            for (int j = first; j <= i; ++j) {
                ++ij;
                H(packedIndex(i, j)) += plus(ij) - minus(ij);
            }
        for (int i = spLast + 1; i <= last; ++i) H(packedIndex(i, i)) += plus(1) - minus(1);
    };

    for (int J = 1; J <= mol.realAtomCount; ++J) {
        if (J == I) continue;
        const int elJ = mol.realAtomElement(J);
        const ConstVecView xJ(coordinates.column(J), 3);

        // Resonance block, with the later atom first as the core Hamiltonian has it.
        const int hi = std::max(I, J), lo = std::min(I, J);
        const int elHi = mol.realAtomElement(hi), elLo = mol.realAtomElement(lo);
        H1ELEC(elHi, elLo, hi == I ? atPlus : xJ, hi == I ? xJ : atPlus, dhc.plus);
        H1ELEC(elHi, elLo, hi == I ? atMinus : xJ, hi == I ? xJ : atMinus, dhc.minus);
        const int nHi = std::min(mol.lastOrbital(hi) - mol.firstOrbital(hi) + 1, 9);
        const int nLo = std::min(mol.lastOrbital(lo) - mol.firstOrbital(lo) + 1, 9);
        for (int a = 1; a <= nHi; ++a)
            for (int b = 1; b <= nLo; ++b)
                H(packedIndex(mol.firstOrbital(hi) + a - 1, mol.firstOrbital(lo) + b - 1)) +=
                    dhc.plus(a, b) - dhc.minus(a, b);

        // Two-electron integrals with the moved atom first, attraction blocks, core-core term.
        const int size = MOLMEC.methodCode == METHOD_MINDO3 ? 1
                         : (NATORB.orbitalCount(elI) == 0 || NATORB.orbitalCount(elJ) == 0)
                             ? 0
                             : products(elI) * products(elJ);
        // A pair that stores nothing (atoms in one place) differences zeros.
        dhc.wPlus.fill(0.0);
        dhc.wMinus.fill(0.0);
        int krPlus = 1, krMinus = 1;
        double ePlus = 0.0, eMinus = 0.0;
        ROTATE(elI, elJ, atPlus, xJ, dhc.wPlus, krPlus, dhc.e1Plus, dhc.e2Plus, ePlus, NO_CUTOFF);
        ROTATE(elI, elJ, atMinus, xJ, dhc.wMinus, krMinus, dhc.e1Minus, dhc.e2Minus, eMinus, NO_CUTOFF);
        for (int q = 1; q <= size; ++q) W(position + q - 1) = dhc.wPlus(q) - dhc.wMinus(q);
        position += size;
        addAttraction(I, dhc.e1Plus, dhc.e1Minus);
        addAttraction(J, dhc.e2Plus, dhc.e2Minus);
        enuc += ePlus - eMinus;
    }
}

void DFOCK2(PackedView F, ConstPackedView PT, ConstPackedView PA, ConstVecView W, int atomCount,
            BasicVecView<const int> first, BasicVecView<const int> lastSp, BasicVecView<const int> last,
            int atom) {
    if (dfk.job.firstInJob()) dfk.mindo = keyword("MINDO");
    const int I = atom;
    const int fI = first(I), nI = lastSp(I) - fI + 1;
    int position = 1;
    // Products of an atom's s and p orbitals in list order, local orbitals 1..4, and their weight
    // in a Coulomb sum (1 for an orbital with itself, 2 otherwise).
    static constexpr int row[11] = {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4};
    static constexpr int col[11] = {0, 1, 1, 2, 1, 2, 3, 1, 2, 3, 4};
    const auto weight = [](int p) { return row[p] == col[p] ? 1.0 : 2.0; };
    const auto gatherBlock = [&](int f, Vec<double, 16>& block) {
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 4; ++c) block(4 * (r - 1) + c) = PT(packedIndexAny(f + r - 1, f + c - 1));
    };

    for (int J = 1; J <= atomCount; ++J) {
        if (J == I) continue;
        const int fJ = first(J), nJ = lastSp(J) - fJ + 1;
        if (dfk.mindo) {
            // One integral per pair, between every orbital of I and every orbital of J.
            const double g = W(position++);
            double popI = 0.0, popJ = 0.0;
            for (int m = fI; m <= last(I); ++m) popI += PT(packedIndex(m, m));
            for (int l = fJ; l <= last(J); ++l) popJ += PT(packedIndex(l, l));
            for (int m = fI; m <= last(I); ++m) F(packedIndex(m, m)) += popJ * g;
            for (int l = fJ; l <= last(J); ++l) F(packedIndex(l, l)) += popI * g;
            for (int m = fI; m <= last(I); ++m)
                for (int l = fJ; l <= last(J); ++l) F(packedIndexAny(m, l)) -= PA(packedIndexAny(m, l)) * g;
            continue;
        }
        if (nI <= 0 || nJ <= 0) continue;
        if (nI == 4 && nJ == 4) {
            // Coulomb and exchange terms through the pair routines of the Fock matrix, which take
            // the later atom as the one whose products run slowest.
            const ConstVecView w(W.ptr() + position - 1, MAX_PAIR_BLOCK);
            gatherBlock(fI, dfk.blockI);
            gatherBlock(fJ, dfk.blockJ);
            if (I > J) {
                for (int m = 1; m <= 4; ++m)
                    for (int l = 1; l <= 4; ++l) dfk.exchangeDensity(4 * (m - 1) + l) = PA(packedIndex(fI + m - 1, fJ + l - 1));
                JAB(fI, fJ, dfk.blockI, dfk.blockJ, w, F);
                KAB(fI, fJ, dfk.exchangeDensity, w, F);
            } else {
                for (int ab = 1; ab <= 10; ++ab)
                    for (int cd = 1; cd <= 10; ++cd) dfk.transposed(10 * (cd - 1) + ab) = w(10 * (ab - 1) + cd);
                for (int m = 1; m <= 4; ++m)
                    for (int l = 1; l <= 4; ++l) dfk.exchangeDensity(4 * (m - 1) + l) = PA(packedIndex(fJ + m - 1, fI + l - 1));
                JAB(fJ, fI, dfk.blockJ, dfk.blockI, dfk.transposed, F);
                KAB(fJ, fI, dfk.exchangeDensity, dfk.transposed, F);
            }
            position += MAX_PAIR_BLOCK;
            continue;
        }
        // A pair with an s-only atom: the same Coulomb and exchange terms by explicit loops.
        const int productsI = nI == 4 ? 10 : 1, productsJ = nJ == 4 ? 10 : 1;
        for (int ab = 1; ab <= productsI; ++ab) {
            const int a = fI + row[ab] - 1, b = fI + col[ab] - 1;
            const int abAt = packedIndex(a, b);
            for (int cd = 1; cd <= productsJ; ++cd) {
                const int c = fJ + row[cd] - 1, d = fJ + col[cd] - 1;
                const int cdAt = packedIndex(c, d);
                const double x = W(position + (ab - 1) * productsJ + cd - 1);
                F(abAt) += weight(cd) * PT(cdAt) * x;
                F(cdAt) += weight(ab) * PT(abAt) * x;
                F(packedIndexAny(a, c)) -= PA(packedIndexAny(b, d)) * x;
                if (c != d) F(packedIndexAny(a, d)) -= PA(packedIndexAny(b, c)) * x;
                if (a != b) {
                    F(packedIndexAny(b, c)) -= PA(packedIndexAny(a, d)) * x;
                    if (c != d) F(packedIndexAny(b, d)) -= PA(packedIndexAny(a, c)) * x;
                }
            }
        }
        position += productsI * productsJ;
    }
}

void DIJKL1(ConstMatView activeC, int n, int atom, ConstVecView W, VecView pairIJ, VecView partial, VecView pairKL) {
    const MolkstRecord& mol = MOLKST;
    XyijklRecord& xy = XYIJKL;
    (void)n;  // the view carries the leading dimension
    const int nA = CIBITS.activeOrbitalCount;
    const int I = atom;

    // The s-p products of every atom, atom by atom with the moved atom last.
    int start[MAX_ATOMS + 1] = {}, size[MAX_ATOMS + 1] = {};
    int length = 0;
    const auto place = [&](int ia) {
        const int orbitals = mol.lastSpOrbital(ia) - mol.firstOrbital(ia) + 1;
        start[ia] = length + 1;
        size[ia] = orbitals <= 0 ? 0 : orbitals == 1 ? 1 : 10;
        length += size[ia];
    };
    for (int ia = 1; ia <= mol.realAtomCount; ++ia)
        if (ia != I) place(ia);
    place(I);
    const auto formPairDensity = [&](int i, int j, VecView p) {
        for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
            const int f = mol.firstOrbital(ia);
            int t = start[ia];
            const int lastRow = f + (size[ia] == 10 ? 3 : size[ia] - 1);
            for (int mu = f; mu <= lastRow; ++mu)
                for (int nu = f; nu <= mu; ++nu)
                    p(t++) = activeC(mu, i) * activeC(nu, j) + activeC(mu, j) * activeC(nu, i);
        }
    };

    for (int i = 1; i <= nA; ++i) {
        for (int j = 1; j <= i; ++j) {
            formPairDensity(i, j, pairIJ);
            for (int t = 1; t <= length; ++t) partial(t) = 0.0;
            int position = 1;
            for (int J = 1; J <= mol.realAtomCount; ++J) {
                if (J == I) continue;
                FORMXY(W, position, partial.from(start[I]), partial.from(start[J]), pairIJ.from(start[I]), size[I],
                       pairIJ.from(start[J]), size[J]);
            }
            for (int kk = 1; kk <= i; ++kk) {
                const int lLast = kk == i ? j : kk;
                for (int l = 1; l <= lLast; ++l) {
                    formPairDensity(kk, l, pairKL);
                    double v = 0.0;
                    for (int t = 1; t <= length; ++t) v += partial(t) * pairKL(t);
                    xy.storeEquivalent(i, j, kk, l, v);
                }
            }
        }
    }
}

void MECID(ConstVecView eprime, double& GSE, VecView activeEnergies, VecView diagonalEnergies) {
    const CibitsRecord& ci = CIBITS;
    const BaseocRecord& base = BASEOC;
    const XyijklRecord& xy = XYIJKL;
    const MicrosRecord& mic = MICROS;
    const int nA = ci.activeOrbitalCount;
    const auto O = [&](int i) { return base.activeOccupancy(i); };
    GSE = 0.0;
    for (int i = 1; i <= nA; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= nA; ++j) sum += (2.0 * xy(i, i, j, j) - xy(i, j, i, j)) * O(j);
        activeEnergies(i) = eprime(ci.coreOrbitalCount + i) - sum;
        GSE += 2.0 * activeEnergies(i) * O(i) + xy(i, i, i, i) * O(i) * O(i);
        for (int j = i + 1; j <= nA; ++j) GSE += 2.0 * (2.0 * xy(i, i, j, j) - xy(i, j, i, j)) * O(i) * O(j);
    }
    const ConstVecView integrals(xy.activeIntegrals.data, ACTIVE_INTEGRAL_COUNT);
    for (int c = 1; c <= ci.configurationCount; ++c)
        diagonalEnergies(c) =
            DIAGI(ConstIntView(mic.alphaOccupation.ptr() + MAX_ACTIVE_ORBITALS * (c - 1), nA),
                  ConstIntView(mic.betaOccupation.ptr() + MAX_ACTIVE_ORBITALS * (c - 1), nA),
                  ConstVecView(activeEnergies.ptr(), nA), integrals, nA) -
            GSE;
}

double ciStateEnergy(ConstVecView diagonal, PackedView matrix) {
    const CibitsRecord& ci = CIBITS;
    const CivectRecord& vec = CIVECT;
    const int m = ci.configurationCount;
    MECIH(diagonal, matrix, ci.activeOrbitalCount, m);
    Vec<double, MAX_CI_CONFIGURATIONS> product;
    SUPDOT(product, matrix, vec.stateVector, m, 1);
    return DOT(vec.stateVector, product, m);
}

void printActiveIntegrals() {
    const RelaxedSpace& s = relaxedSpace();
    const XyijklRecord& xy = XYIJKL;
    const int nA = s.nActive, offset = s.activeOffset;
    for (int i = 1; i <= nA; ++i)
        for (int j = 1; j <= i; ++j)
            for (int k = 1; k <= i; ++k)
                for (int l = 1; l <= (k == i ? j : k); ++l)
                    listing().line(I(offset + i, 5) + I(offset + j, 5) + I(offset + k, 5) + I(offset + l, 5) +
                                   F(xy(i, j, k, l), 20, 10));
}

void transposeColumns(ConstMatView C, int n, int first, int count, VecView out) {
    for (int q = 1; q <= count; ++q) {
        const double* column = C.column(first + q - 1);
        for (int mu = 1; mu <= n; ++mu) out(q + count * (mu - 1)) = column[mu - 1];
    }
}

namespace {

// Columns first..last of F'C for the derivative Fock matrix of atom I's move (F' unpacked, leading
// dimension n): F' has elements only where a row or a column belongs to atom I, and in the
// diagonal block of every atom.
void multiplyDerivativeFock(ConstMatView F, ConstMatView C, MatView FC, int n, int atom, int first, int last) {
    const MolkstRecord& mol = MOLKST;
    const int columns = last - first + 1;
    if (columns <= 0) return;
    const int fI = mol.firstOrbital(atom), nI = mol.lastOrbital(atom) - fI + 1;
    const double* c = C.column(first);
    double* out = FC.column(first);
    // Every row from the columns of atom I; then the diagonal block of each other atom, and the
    // rows of atom I from the columns of that atom.
    if (nI > 0) blockProduct(n, columns, nI, F.column(fI), F.ld, c + fI - 1, C.ld, out, FC.ld, false);
    else
        for (int m = 0; m < columns; ++m)
            for (int mu = 0; mu < n; ++mu) out[mu + static_cast<long>(m) * FC.ld] = 0.0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int f = mol.firstOrbital(ia), nJ = mol.lastOrbital(ia) - f + 1;
        if (ia == atom || nJ <= 0) continue;
        blockProduct(nJ, columns, nJ, F.column(f) + f - 1, F.ld, c + f - 1, C.ld, out + f - 1, FC.ld, true);
        if (nI > 0) blockProduct(nI, columns, nJ, F.column(f) + fI - 1, F.ld, c + f - 1, C.ld, out + fI - 1, FC.ld, true);
    }
}

// C(:, upper)' X(:, lower) for every block of the rotation space, into out in rotation order.
void formRotationBlocks(const RelaxedSpace& s, ConstMatView C, ConstMatView FC, VecView out) {
    const int n = s.n;
    for (int b = 0; b < s.blockCount; ++b) {
        const RotationBlock& blk = s.block[b];
        transposeColumns(C, n, blk.upperFirst, blk.upperCount, state.upperTransposed);
        blockProduct(blk.upperCount, blk.lowerCount, n, state.upperTransposed.data, blk.upperCount,
                     FC.column(blk.lowerFirst), FC.ld, out.ptr() + blk.offset, blk.upperCount, false);
    }
}

// <h|F'|j> from the columns of F'C that were formed: those of the closed and open M.O.s and of
// the active M.O.s.
double activeEntry(const RelaxedSpace& s, ConstMatView C, ConstMatView FC, int h, int j) {
    const bool haveJ = j <= s.lastOpen || (j > s.activeOffset && j <= s.activeOffset + s.nActive);
    const int formed = haveJ ? j : h, other = haveJ ? h : j;
    return DOT(ConstVecView(C.column(other), s.n), ConstVecView(FC.column(formed), s.n), s.n);
}

void printDeri1(int k, double gradient) {
    TextFile& out = listing();
    const RelaxedSpace& s = relaxedSpace();
    const int nA = s.nActive, offset = s.activeOffset;
    out.line(" * * * GRADIENT COMPONENT NUMBER" + I(k, 4));
    out.line(" NON-RELAXED C.I-ACTIVE FOCK EIGENVALUES DERIVATIVES (E.V.)");
    std::string line;
    for (int i = 1; i <= nA; ++i) {
        line += F(VECTOR.betaEnergies(offset + i), 10, 4);
        if (i % 8 == 0 || i == nA) {
            out.line(line);
            line.clear();
        }
    }
    out.line(" NON-RELAXED 2-ELECTRONS DERIVATIVES (E.V.)");
    out.line("    I    J    K    L       d<I(1)J(1)|K(2)L(2)>");
    printActiveIntegrals();
    out.line(" NON-RELAXED GRADIENT COMPONENT" + F(gradient, 10, 4) + " KCAL/MOLE");
    TIMER("AFTER DERI1");
}

}  // namespace
}  // namespace quorb
