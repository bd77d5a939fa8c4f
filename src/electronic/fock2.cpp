// FOCK2: the two-centre two-electron terms of a Fock matrix, from the two-electron list of the
// core Hamiltonian; JAB and KAB: the Coulomb and exchange terms of one pair of s-p atoms.
// A polymer takes its Coulomb terms from the image-sum list and its exchange terms from the
// nearest-image list, over the pairs j <= i (an atom with its own images included).
// Owns WORK4. Reads MOLMEC, MOLKST, ISEPS, EULER, NUMCAL. Writes WORK4 only (and the Fock matrix it is given).
#include <cstring>

#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/scf_records.hpp"
#include "numeric/lanes.hpp"

namespace quorb {
namespace {

// Products of an atom's s and p orbitals in list order: (s,s), (px,s), (px,px), (py,s), (py,px),
// (py,py), (pz,s), (pz,px), (pz,py), (pz,pz); local orbitals 1..4 (s, px, py, pz).
constexpr int productRow[11] = {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4};
constexpr int productCol[11] = {0, 1, 1, 2, 1, 2, 3, 1, 2, 3, 4};
// Weight of a product in a Coulomb sum: 1 for an orbital with itself, 2 otherwise.
constexpr double productWeight[11] = {0, 1, 2, 1, 2, 2, 1, 2, 2, 2, 1};
// Position of a product's element in an atom's 4 x 4 block, stored by row.
constexpr int productBlockAt[11] = {0, 1, 5, 6, 9, 10, 11, 13, 14, 15, 16};
// Product number of two local orbitals in either order.
constexpr int productOf[5][5] = {
    {0, 0, 0, 0, 0}, {0, 1, 2, 4, 7}, {0, 2, 3, 5, 8}, {0, 4, 5, 6, 9}, {0, 7, 8, 9, 10}};

// Triangular offsets k(k-1)/2, so a packed position is a table look-up plus an addition.
struct Offsets {
    int below[MAX_ORBITALS + 2]{};
    constexpr Offsets() {
        for (int k = 1; k <= MAX_ORBITALS + 1; ++k) below[k] = k * (k - 1) / 2;
    }
};
constexpr Offsets offsets{};

inline int packed(int i, int j) { return offsets.below[i] + j; }  // i >= j

struct Fock2State {
    // per job
    JobMark job;
    bool polymer = false;
};
Fock2State state;

void prepareJob() {
    state.polymer = EULER.translationCount != 0;
}

// KAB's sums. Row p of the integrals (product p of atom A) as four columns: column s holds the
// integrals with the products (l, s) of atom B, l = 1..4 side by side; element (m, l) between
// the atoms takes the sum over n, then s, of PS(n, s) (m n|l s).
LANE_BODY void exchangeBlockBody(int ia, int ja, const double* __restrict ps, const double* __restrict x,
                                 double* __restrict F) {
    WideLanes columns[10][4];
#pragma GCC unroll 10
    for (int p = 0; p < 10; ++p)
#pragma GCC unroll 4
        for (int s = 0; s < 4; ++s)
            columns[p][s] = WideLanes{x[10 * p + productOf[1][s + 1] - 1], x[10 * p + productOf[2][s + 1] - 1],
                                      x[10 * p + productOf[3][s + 1] - 1], x[10 * p + productOf[4][s + 1] - 1]};
#pragma GCC unroll 4
    for (int m = 1; m <= 4; ++m) {
        WideLanes sum = {0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 4
        for (int n = 1; n <= 4; ++n) {
            const WideLanes* block = columns[productOf[m][n] - 1];
#pragma GCC unroll 4
            for (int s = 1; s <= 4; ++s) sum += ps[4 * (n - 1) + s - 1] * block[s - 1];
        }
        double* row = F + offsets.below[ia + m - 1] + ja - 1;
        for (int l = 0; l < 4; ++l) row[l] -= sum[l];
    }
}
WIDE_TARGET void exchangeBlockWide(int ia, int ja, const double* ps, const double* x, double* F) {
    exchangeBlockBody(ia, ja, ps, x, F);
}
void exchangeBlockPortable(int ia, int ja, const double* ps, const double* x, double* F) {
    exchangeBlockBody(ia, ja, ps, x, F);
}

void mindoPairs(PackedView F, ConstPackedView PT, ConstPackedView PS, ConstVecView W,
                int atomCount, ConstIntView first, ConstIntView last);
void gatherAtomBlocks(ConstPackedView PT, int atomCount, ConstIntView first, ConstIntView lastSp);
void generalPair(PackedView F, ConstPackedView PT, ConstPackedView PS, const double* wJ, const double* wK,
                 int fi, int ni, int fj, int nj);
void polymerPairs(PackedView F, ConstPackedView PT, ConstPackedView PS, ConstVecView WJ, ConstVecView WK,
                  int atomCount, ConstIntView first, ConstIntView lastSp, ConstIntView last);
void selfImageCoulomb(PackedView F, ConstPackedView PT, const double* wJ, int fi, int products);
void mindoPolymerPairs(PackedView F, ConstPackedView PT, ConstPackedView PS, ConstVecView WJ, ConstVecView WK,
                       int atomCount, ConstIntView first, ConstIntView last);

}  // namespace

void FOCK2(PackedView F, ConstPackedView PT, ConstPackedView PS, ConstVecView W, ConstVecView WJ,
           ConstVecView WK, int atomCount, ConstIntView element, ConstIntView first,
           ConstIntView lastSp, ConstIntView last) {
    const MolmecRecord& mec = MOLMEC;
    const IsepsRecord& iseps = ISEPS;
    Work4Record& work4 = WORK4;
    (void)element;
    if (state.job.firstInJob()) prepareJob();

    // A polymer: the solvent model refuses translation vectors, so there are no solvent terms.
    if (state.polymer) {
        polymerPairs(F, PT, PS, WJ, WK, atomCount, first, lastSp, last);
        return;
    }

    // The solvent's reaction field belongs to the Fock matrix of the whole molecule. A call for
    // fewer atoms (the pair matrices of the derivatives) leaves it out: its arrays are not the
    // molecule's, and the frozen field adds a constant to every pair energy. The field is that
    // of half the total density, for both spins.
    const bool solvent = iseps.solventActive && atomCount == MOLKST.realAtomCount;

    if (mec.methodCode == METHOD_MINDO3) {
        mindoPairs(F, PT, PS, W, atomCount, first, last);
        if (solvent) ADDFCK(F, PT, atomCount, first, last);
        return;
    }

    gatherAtomBlocks(PT, atomCount, first, lastSp);
    double blockPS[16];
    int position = 1;
    for (int ia = 2; ia <= atomCount; ++ia) {
        const int fi = first(ia);
        const int ni = lastSp(ia) - fi + 1;  // 0, 1 or 4 orbitals take part
        if (ni <= 0) continue;
        for (int ja = 1; ja < ia; ++ja) {
            const int fj = first(ja);
            const int nj = lastSp(ja) - fj + 1;
            if (nj <= 0) continue;
            const double* w = W.ptr() + (position - 1);
            if (ni == 4 && nj == 4) {
                QUORB_BOUNDS(W.n < 0 || position + 99 <= W.n);
                JAB(fi, fj, ConstVecView(work4.atomBlockDensity.column(ia), 16),
                    ConstVecView(work4.atomBlockDensity.column(ja), 16), ConstVecView(w, 100), F);
                // The same-spin density between the two atoms, row = orbital of atom ia.
                for (int m = 0; m < 4; ++m) {
                    const int row = offsets.below[fi + m] + fj;
                    for (int l = 0; l < 4; ++l) blockPS[4 * m + l] = PS.p[row + l - 1];
                }
                KAB(fi, fj, ConstVecView(blockPS, 16), ConstVecView(w, 100), F);
                position += 100;
            } else {
                const int size = (ni == 4 || nj == 4) ? 10 : 1;
                QUORB_BOUNDS(W.n < 0 || position + size - 1 <= W.n);
                generalPair(F, PT, PS, w, w, fi, ni, fj, nj);
                position += size;
            }
        }
    }

    if (solvent) ADDFCK(F, PT, atomCount, first, last);
}

void JAB(int ia, int ja, ConstVecView blockA, ConstVecView blockB, ConstVecView w, PackedView F) {
    // Weighted densities of the products of each atom, so each integral is used once per side.
    double densityA[10], densityB[10];
    for (int k = 1; k <= 10; ++k) {
        densityA[k - 1] = productWeight[k] * blockA(productBlockAt[k]);
        densityB[k - 1] = productWeight[k] * blockB(productBlockAt[k]);
    }
    // Each element of the two diagonal blocks takes one sum, in the order of the products of the
    // other atom. Two rows ab of the integrals at a time: their columns cd give the sums of atom
    // B two products side by side, and, interleaved, the sums of the two rows side by side.
    const double* __restrict x = w.ptr();
    NarrowLanes sumB[5] = {};
    double sumA[10];
#pragma GCC unroll 5
    for (int ab = 0; ab < 10; ab += 2) {
        const NarrowLanes pa0 = {densityA[ab], densityA[ab]}, pa1 = {densityA[ab + 1], densityA[ab + 1]};
        NarrowLanes sum = {0.0, 0.0};
#pragma GCC unroll 5
        for (int k = 0; k < 5; ++k) {  // columns cd = 2k, 2k + 1
            NarrowLanes row0, row1;
            std::memcpy(&row0, x + 10 * ab + 2 * k, sizeof row0);
            std::memcpy(&row1, x + 10 * (ab + 1) + 2 * k, sizeof row1);
            sumB[k] += row0 * pa0;
            sumB[k] += row1 * pa1;
            const NarrowLanes first = {row0[0], row1[0]}, second = {row0[1], row1[1]};
            sum += first * densityB[2 * k];
            sum += second * densityB[2 * k + 1];
        }
        sumA[ab] = sum[0];
        sumA[ab + 1] = sum[1];
    }
    double* __restrict f = F.p;
    for (int k = 1; k <= 10; ++k) f[packed(ia + productRow[k] - 1, ia + productCol[k] - 1) - 1] += sumA[k - 1];
    for (int k = 1; k <= 10; ++k)
        f[packed(ja + productRow[k] - 1, ja + productCol[k] - 1) - 1] += sumB[(k - 1) / 2][(k - 1) % 2];
}

void KAB(int ia, int ja, ConstVecView blockPS, ConstVecView w, PackedView F) {
    if (wideLanes())
        exchangeBlockWide(ia, ja, blockPS.ptr(), w.ptr(), F.p);
    else
        exchangeBlockPortable(ia, ja, blockPS.ptr(), w.ptr(), F.p);
}

namespace {

// MINDO/3: one value g per pair, every pair present in the list.
void mindoPairs(PackedView F, ConstPackedView PT, ConstPackedView PS, ConstVecView W,
                int atomCount, ConstIntView first, ConstIntView last) {
    int position = 0;
    for (int ia = 2; ia <= atomCount; ++ia) {
        const int fi = first(ia), li = last(ia);
        double populationI = 0.0;
        for (int m = fi; m <= li; ++m) populationI += PT.p[packed(m, m) - 1];
        for (int ja = 1; ja < ia; ++ja) {
            const int fj = first(ja), lj = last(ja);
            const double g = W(++position);
            double populationJ = 0.0;
            for (int l = fj; l <= lj; ++l) populationJ += PT.p[packed(l, l) - 1];
            for (int m = fi; m <= li; ++m) F.p[packed(m, m) - 1] += g * populationJ;
            for (int l = fj; l <= lj; ++l) F.p[packed(l, l) - 1] += g * populationI;
            for (int m = fi; m <= li; ++m) {
                const int row = offsets.below[m];
                for (int l = fj; l <= lj; ++l) F.p[row + l - 1] -= g * PS.p[row + l - 1];
            }
        }
    }
}

// The 4 x 4 total-density block of every atom with p orbitals (the s-p block of a d atom).
void gatherAtomBlocks(ConstPackedView PT, int atomCount, ConstIntView first, ConstIntView lastSp) {
    Work4Record& work4 = WORK4;
    for (int ia = 1; ia <= atomCount; ++ia) {
        const int f = first(ia);
        if (lastSp(ia) - f + 1 != 4) continue;
        double* block = work4.atomBlockDensity.column(ia);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= r; ++c) {
                const double value = PT.p[packed(f + r - 1, f + c - 1) - 1];
                block[4 * (r - 1) + c - 1] = value;
                block[4 * (c - 1) + r - 1] = value;
            }
    }
}

// A pair with an s-only atom: the same Coulomb and exchange rules walked element by element,
// the Coulomb terms from wJ and the exchange terms from wK (the same block for a molecule).
// Atom i (first orbital fi, ni = 1 or 4 orbitals) comes after atom j in the orbital order. The
// elements that every product of the s-p atom updates (the s atom's diagonal element and the row
// or column between the atoms) are kept in locals, taking their terms in the order of the
// products; each element of the s-p atom's block takes one term.

// Atom i has s only, atom j four orbitals: products cd = (c, d) of atom j.
void generalPairSP(double* __restrict F, const double* __restrict PT, const double* __restrict PS,
                   const double* __restrict wJ, const double* __restrict wK, int fi, int fj) {
    const int ii = packed(fi, fi) - 1;
    const int rowAt = offsets.below[fi] + fj - 1;  // (fi, fj) .. (fi, fj + 3)
    const double ptI = PT[ii];
    const double* psRow = PS + rowAt;
    double fii = F[ii];
    double row[4] = {F[rowAt], F[rowAt + 1], F[rowAt + 2], F[rowAt + 3]};
#pragma GCC unroll 10
    for (int cd = 1; cd <= 10; ++cd) {
        const int c = productRow[cd] - 1, d = productCol[cd] - 1;
        const int cdAt = packed(fj + c, fj + d) - 1;
        const double xJ = wJ[cd - 1];
        const double x = wK[cd - 1];
        // Coulomb
        fii += productWeight[cd] * PT[cdAt] * xJ;
        F[cdAt] += productWeight[1] * ptI * xJ;
        // Exchange
        row[c] -= psRow[d] * x;
        if (c != d) row[d] -= psRow[c] * x;
    }
    F[ii] = fii;
    for (int k = 0; k < 4; ++k) F[rowAt + k] = row[k];
}

// Atom i has four orbitals, atom j s only: products ab = (a, b) of atom i.
void generalPairPS(double* __restrict F, const double* __restrict PT, const double* __restrict PS,
                   const double* __restrict wJ, const double* __restrict wK, int fi, int fj) {
    const int jj = packed(fj, fj) - 1;
    int columnAt[4];  // (fi, fj) .. (fi + 3, fj)
    for (int k = 0; k < 4; ++k) columnAt[k] = offsets.below[fi + k] + fj - 1;
    const double ptJ = PT[jj];
    const double psColumn[4] = {PS[columnAt[0]], PS[columnAt[1]], PS[columnAt[2]], PS[columnAt[3]]};
    double fjj = F[jj];
    double column[4] = {F[columnAt[0]], F[columnAt[1]], F[columnAt[2]], F[columnAt[3]]};
#pragma GCC unroll 10
    for (int ab = 1; ab <= 10; ++ab) {
        const int a = productRow[ab] - 1, b = productCol[ab] - 1;
        const int abAt = packed(fi + a, fi + b) - 1;
        const double xJ = wJ[ab - 1];
        const double x = wK[ab - 1];
        // Coulomb
        F[abAt] += productWeight[1] * ptJ * xJ;
        fjj += productWeight[ab] * PT[abAt] * xJ;
        // Exchange
        column[a] -= psColumn[b] * x;
        if (a != b) column[b] -= psColumn[a] * x;
    }
    F[jj] = fjj;
    for (int k = 0; k < 4; ++k) F[columnAt[k]] = column[k];
}

// Both atoms s only: one integral.
void generalPairSS(double* __restrict F, const double* __restrict PT, const double* __restrict PS,
                   const double* __restrict wJ, const double* __restrict wK, int fi, int fj) {
    const int ii = packed(fi, fi) - 1, jj = packed(fj, fj) - 1, ij = packed(fi, fj) - 1;
    const double xJ = *wJ, x = *wK;
    F[ii] += productWeight[1] * PT[jj] * xJ;
    F[jj] += productWeight[1] * PT[ii] * xJ;
    F[ij] -= PS[ij] * x;
}

void generalPair(PackedView F, ConstPackedView PT, ConstPackedView PS, const double* wJ, const double* wK,
                 int fi, int ni, int fj, int nj) {
    if (ni == 4)
        generalPairPS(F.p, PT.p, PS.p, wJ, wK, fi, fj);
    else if (nj == 4)
        generalPairSP(F.p, PT.p, PS.p, wJ, wK, fi, fj);
    else
        generalPairSS(F.p, PT.p, PS.p, wJ, wK, fi, fj);
}

// A polymer: every pair j <= i in the order of the lists, the pair's position advancing by its
// block size (also for a polymer of two atoms, whose lists hold (1, 1), (2, 1), (2, 2)).
void polymerPairs(PackedView F, ConstPackedView PT, ConstPackedView PS, ConstVecView WJ, ConstVecView WK,
                  int atomCount, ConstIntView first, ConstIntView lastSp, ConstIntView last) {
    Work4Record& work4 = WORK4;
    if (MOLMEC.methodCode == METHOD_MINDO3) {
        mindoPolymerPairs(F, PT, PS, WJ, WK, atomCount, first, last);
        return;
    }
    gatherAtomBlocks(PT, atomCount, first, lastSp);
    double blockPS[16];
    int position = 1;
    for (int ia = 1; ia <= atomCount; ++ia) {
        const int fi = first(ia);
        const int ni = lastSp(ia) - fi + 1;
        if (ni <= 0) continue;
        for (int ja = 1; ja <= ia; ++ja) {
            const int fj = first(ja);
            const int nj = lastSp(ja) - fj + 1;
            if (nj <= 0) continue;
            const int size = (ni == 4 ? 10 : 1) * (nj == 4 ? 10 : 1);
            QUORB_BOUNDS((WJ.n < 0 || position + size - 1 <= WJ.n) && (WK.n < 0 || position + size - 1 <= WK.n));
            const double* wJ = WJ.ptr() + (position - 1);
            const double* wK = WK.ptr() + (position - 1);
            position += size;
            if (ja == ia) {
                selfImageCoulomb(F, PT, wJ, fi, ni == 4 ? 10 : 1);
            } else if (ni == 4 && nj == 4) {
                JAB(fi, fj, ConstVecView(work4.atomBlockDensity.column(ia), 16),
                    ConstVecView(work4.atomBlockDensity.column(ja), 16), ConstVecView(wJ, 100), F);
                for (int m = 0; m < 4; ++m) {
                    const int row = offsets.below[fi + m] + fj;
                    for (int l = 0; l < 4; ++l) blockPS[4 * m + l] = PS.p[row + l - 1];
                }
                KAB(fi, fj, ConstVecView(blockPS, 16), ConstVecView(wK, 100), F);
            } else {
                generalPair(F, PT, PS, wJ, wK, fi, ni, fj, nj);
            }
        }
    }
}

// An atom with its own images: the Coulomb terms of the image sums over the products cd not after
// ab. The energy of the images of one atom is half the sum over them, so a product paired with
// itself takes one update, not the two of a pair of different products.
void selfImageCoulomb(PackedView F, ConstPackedView PT, const double* wJ, int fi, int products) {
    for (int ab = 1; ab <= products; ++ab) {
        const int abAt = packed(fi + productRow[ab] - 1, fi + productCol[ab] - 1) - 1;
        const double* row = wJ + products * (ab - 1);
        for (int cd = 1; cd < ab; ++cd) {
            const int cdAt = packed(fi + productRow[cd] - 1, fi + productCol[cd] - 1) - 1;
            const double x = row[cd - 1];
            F.p[abAt] += productWeight[cd] * PT.p[cdAt] * x;
            F.p[cdAt] += productWeight[ab] * PT.p[abAt] * x;
        }
        F.p[abAt] += productWeight[ab] * PT.p[abAt] * row[ab - 1];
    }
}

// MINDO/3 polymer: one value per pair j <= i, the Coulomb value from the image sums and the
// exchange value from the nearest image. An atom with its own images gets the Coulomb term once:
// the energy of its images is half the sum over them.
void mindoPolymerPairs(PackedView F, ConstPackedView PT, ConstPackedView PS, ConstVecView WJ, ConstVecView WK,
                       int atomCount, ConstIntView first, ConstIntView last) {
    int position = 0;
    for (int ia = 1; ia <= atomCount; ++ia) {
        const int fi = first(ia), li = last(ia);
        double populationI = 0.0;
        for (int m = fi; m <= li; ++m) populationI += PT.p[packed(m, m) - 1];
        for (int ja = 1; ja <= ia; ++ja) {
            ++position;
            const double gJ = WJ(position);
            const double gK = WK(position);
            if (ja == ia) {
                for (int m = fi; m <= li; ++m) F.p[packed(m, m) - 1] += gJ * populationI;
                continue;
            }
            const int fj = first(ja), lj = last(ja);
            double populationJ = 0.0;
            for (int l = fj; l <= lj; ++l) populationJ += PT.p[packed(l, l) - 1];
            for (int m = fi; m <= li; ++m) F.p[packed(m, m) - 1] += gJ * populationJ;
            for (int l = fj; l <= lj; ++l) F.p[packed(l, l) - 1] += gJ * populationI;
            for (int m = fi; m <= li; ++m) {
                const int row = offsets.below[m];
                for (int l = fj; l <= lj; ++l) F.p[row + l - 1] -= gK * PS.p[row + l - 1];
            }
        }
    }
}

}  // namespace
}  // namespace quorb
