// FOCK2: the two-centre two-electron terms of a Fock matrix, from the two-electron list of the
// core Hamiltonian; JAB and KAB: the Coulomb and exchange terms of one pair of s-p atoms.
// A polymer takes its Coulomb terms from the image-sum list and its exchange terms from the
// nearest-image list, over the pairs j <= i (an atom with its own images included).
// Owns WORK4. Reads MOLMEC, MOLKST, ISEPS, EULER, NUMCAL. Writes WORK4 only (and the Fock matrix it is given).
#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/scf_records.hpp"

namespace quorb {
namespace {

// Products of an atom's s and p orbitals in list order: (s,s), (px,s), (px,px), (py,s), (py,px),
// (py,py), (pz,s), (pz,px), (pz,py), (pz,pz); local orbitals 1..4 (s, px, py, pz).
constexpr int productRow[11] = {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4};
constexpr int productCol[11] = {0, 1, 1, 2, 1, 2, 3, 1, 2, 3, 4};
// Weight of a product in a Coulomb sum: 1 for an orbital with itself, 2 otherwise.
constexpr double productWeight[11] = {0, 1, 2, 1, 2, 2, 1, 2, 2, 2, 1};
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
    double densityA[11], densityB[11], sumB[11];
    for (int k = 1; k <= 10; ++k) {
        const int at = 4 * (productRow[k] - 1) + productCol[k];
        densityA[k] = productWeight[k] * blockA(at);
        densityB[k] = productWeight[k] * blockB(at);
        sumB[k] = 0.0;
    }
    const double* x = w.ptr();
    for (int ab = 1; ab <= 10; ++ab) {
        const double* row = x + 10 * (ab - 1);
        const double pa = densityA[ab];
        double sumA = 0.0;
        for (int cd = 1; cd <= 10; ++cd) {
            sumA += row[cd - 1] * densityB[cd];
            sumB[cd] += row[cd - 1] * pa;
        }
        F.p[packed(ia + productRow[ab] - 1, ia + productCol[ab] - 1) - 1] += sumA;
    }
    for (int cd = 1; cd <= 10; ++cd)
        F.p[packed(ja + productRow[cd] - 1, ja + productCol[cd] - 1) - 1] += sumB[cd];
}

void KAB(int ia, int ja, ConstVecView blockPS, ConstVecView w, PackedView F) {
    const double* x = w.ptr();
    const double* ps = blockPS.ptr();
#pragma GCC unroll 4
    for (int m = 1; m <= 4; ++m) {
        const int row = offsets.below[ia + m - 1] + ja - 1;
#pragma GCC unroll 4
        for (int l = 1; l <= 4; ++l) {
            double sum = 0.0;
#pragma GCC unroll 4
            for (int n = 1; n <= 4; ++n) {
                const double* block = x + 10 * (productOf[m][n] - 1);  // products (m, n) of A
                const double* density = ps + 4 * (n - 1);              // PS(n, s)
#pragma GCC unroll 4
                for (int s = 1; s <= 4; ++s) sum += density[s - 1] * block[productOf[l][s] - 1];
            }
            F.p[row + l - 1] -= sum;
        }
    }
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
// product counts are constants of each kind of pair, so the loops are unrolled with the tests of
// equal orbitals decided in advance.
template <int PRODUCTS_I, int PRODUCTS_J>
void generalPairOf(double* __restrict F, const double* __restrict PT, const double* __restrict PS,
                   const double* __restrict wJ, const double* __restrict wK, int fi, int fj) {
#pragma GCC unroll 10
    for (int ab = 1; ab <= PRODUCTS_I; ++ab) {
        const int a = fi + productRow[ab] - 1, b = fi + productCol[ab] - 1;
        const int abAt = packed(a, b) - 1;
#pragma GCC unroll 10
        for (int cd = 1; cd <= PRODUCTS_J; ++cd) {
            const int c = fj + productRow[cd] - 1, d = fj + productCol[cd] - 1;
            const int cdAt = packed(c, d) - 1;
            const double xJ = *wJ++;
            const double x = *wK++;
            // Coulomb
            F[abAt] += productWeight[cd] * PT[cdAt] * xJ;
            F[cdAt] += productWeight[ab] * PT[abAt] * xJ;
            // Exchange: (mn|ls) with (m, n) = (a, b) or (b, a), (l, s) = (c, d) or (d, c).
            F[packed(a, c) - 1] -= PS[packed(b, d) - 1] * x;
            if (productRow[cd] != productCol[cd]) F[packed(a, d) - 1] -= PS[packed(b, c) - 1] * x;
            if (productRow[ab] != productCol[ab]) {
                F[packed(b, c) - 1] -= PS[packed(a, d) - 1] * x;
                if (productRow[cd] != productCol[cd]) F[packed(b, d) - 1] -= PS[packed(a, c) - 1] * x;
            }
        }
    }
}

void generalPair(PackedView F, ConstPackedView PT, ConstPackedView PS, const double* wJ, const double* wK,
                 int fi, int ni, int fj, int nj) {
    if (ni == 4)
        generalPairOf<10, 1>(F.p, PT.p, PS.p, wJ, wK, fi, fj);
    else if (nj == 4)
        generalPairOf<1, 10>(F.p, PT.p, PS.p, wJ, wK, fi, fj);
    else
        generalPairOf<1, 1>(F.p, PT.p, PS.p, wJ, wK, fi, fj);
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
