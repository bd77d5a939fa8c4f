// IJKL: the two-electron integrals over the active M.O.s of the C.I., transformed from the
// semi-empirical integrals (one-centre parameters and the pair list of WMATRX) through pair
// densities and partial integrals (PARTXY, FORMXY), without four-index atomic integrals.
// MECIP: the density change of the C.I. state, added to the total density.
// Writes XYIJKL (IJKL), DENSTY.totalDensity (MECIP). Reads MOLKST, MOLMEC, TWOELE, WMATRX,
// NUMCAL and, for MECIP, CIBITS, BASEOC, MICROS, NALMAT, CIVECT.
#include <cmath>
#include <cstdlib>

#include "common/ci.hpp"
#include "common/format.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/ci_records.hpp"
#include "electronic/electronic.hpp"

namespace quorb {

namespace {

// A pair density holds, atom by atom, the lower triangle of the atom's own block by rows:
// 1, 10 or 45 products for 1, 4 or 9 orbitals. Within 150 orbitals that is at most
// 16 x 45 + 10 + 1 values; the store leaves room to spare.
constexpr int PAIR_DENSITY_LENGTH = 1500;

struct State {
    // per job
    JobMark job;
    bool mindo = false;
    Vec<int, MAX_ATOMS> blockStart;  // first product of each atom's block
    Vec<int, MAX_ATOMS> blockSize;   // products of the atom's own block (0, 1, 10, 45)
    Vec<int, MAX_ATOMS> spSize;      // products of the s-p part that two-centre integrals use
    int length = 0;
    // work of one call of IJKL
    Vec<double, PAIR_DENSITY_LENGTH> activePair, partial, otherPair;
};
State state;

void prepareJob();
void formPairDensity(ConstMatView c, int i, int j, VecView p);
bool isDiagonal(int product);  // position of a product within an atom block, 1-based
double weight(int product) { return isDiagonal(product) ? 1.0 : 2.0; }
void oneCentre(int el, int orbitals, ConstVecView p, VecView q);

}  // namespace

void IJKL(ConstMatView activeCoefficients, ConstMatView coefficients, int core, int active, VecView W) {
    const MolkstRecord& mol = MOLKST;
    XyijklRecord& xy = XYIJKL;
    if (state.job.firstInJob()) prepareJob();
    const int n = mol.systemOrbitalCount;
    const int a = active;
    const int c = core;
    QUORB_BOUNDS(a <= MAX_ACTIVE_ORBITALS);
    // The active columns are read through the whole matrix (columns c + 1 .. c + a).
    (void)activeCoefficients;
    const int L = state.length;
    const VecView pij(state.activePair.data, L), q(state.partial.data, L), pkl(state.otherPair.data, L);
    auto w = [&](int k, int l, int p) -> double& { return W(k + n * (l - 1) + n * a * (p - 1)); };

    // Half-transformed list: one pair density and its partial integrals per active pair.
    for (int i = 1; i <= a; ++i) {
        for (int j = 1; j <= i; ++j) {
            const int p = packedIndex(i, j);
            formPairDensity(coefficients, c + i, c + j, pij);
            PARTXY(pij, q);
            for (int k = 1; k <= n; ++k) {
                for (int l = 1; l <= a; ++l) {
                    formPairDensity(coefficients, k, c + l, pkl);
                    double sum = 0.0;
                    for (int m = 1; m <= L; ++m) sum += q(m) * pkl(m);
                    w(k, l, p) = sum;
                }
            }
        }
    }

    // The integrals over the active M.O.s, in all eight equivalent positions.
    for (int i = 1; i <= a; ++i)
        for (int j = 1; j <= i; ++j)
            for (int k = 1; k <= a; ++k)
                for (int l = 1; l <= a; ++l) {
                    const double v = w(c + k, l, packedIndex(i, j));
                    xy(i, j, k, l) = v;
                    xy(j, i, k, l) = v;
                    xy(i, j, l, k) = v;
                    xy(j, i, l, k) = v;
                    xy(k, l, i, j) = v;
                    xy(l, k, i, j) = v;
                    xy(k, l, j, i) = v;
                    xy(l, k, j, i) = v;
                }
}

void PARTXY(ConstVecView pairDensity, VecView partial) {
    const MolkstRecord& mol = MOLKST;
    const WmatrxRecord& wm = WMATRX;
    if (state.job.firstInJob()) prepareJob();
    // One-centre part (written, not added).
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int start = state.blockStart(ia);
        if (state.blockSize(ia) == 0) continue;
        oneCentre(mol.realAtomElement(ia), mol.lastOrbital(ia) - mol.firstOrbital(ia) + 1,
                  pairDensity.from(start), partial.from(start));
    }
    // Two-centre part, pair by pair in the order of the integral list.
    int position = 1;
    const ConstVecView list(wm.twoElectronIntegrals.data, MAX_TWO_ELECTRON_INTEGRALS);
    for (int ia = 2; ia <= mol.realAtomCount; ++ia) {
        for (int ib = 1; ib < ia; ++ib) {
            const int sa = state.spSize(ia), sb = state.spSize(ib);
            // Atoms without orbitals have no block in the list (MINDO/3 keeps one value per pair).
            if (!state.mindo && (sa == 0 || sb == 0)) continue;
            FORMXY(list, position, partial.from(state.blockStart(ia)), partial.from(state.blockStart(ib)),
                   pairDensity.from(state.blockStart(ia)), sa, pairDensity.from(state.blockStart(ib)), sb);
        }
    }
}

void FORMXY(ConstVecView list, int& position, VecView qA, VecView qB, ConstVecView pA, int sizeA,
            ConstVecView pB, int sizeB) {
    if (state.job.firstInJob()) prepareJob();
    if (state.mindo) {
        // One integral per pair, between every orbital of A and every orbital of B.
        const double w = list(position);
        double sumA = 0.0, sumB = 0.0;
        for (int k = 1; k <= sizeA; ++k)
            if (isDiagonal(k)) sumA += pA(k);
        for (int k = 1; k <= sizeB; ++k)
            if (isDiagonal(k)) sumB += pB(k);
        for (int k = 1; k <= sizeA; ++k)
            if (isDiagonal(k)) qA(k) += 0.25 * w * sumB;
        for (int k = 1; k <= sizeB; ++k)
            if (isDiagonal(k)) qB(k) += 0.25 * w * sumA;
        position += 1;
        return;
    }
    for (int kl = 1; kl <= sizeA; ++kl) {
        const double dkl = weight(kl);
        double sum = 0.0;
        for (int mn = 1; mn <= sizeB; ++mn) {
            const double v = list(position + (kl - 1) * sizeB + mn - 1) * 0.25 * dkl * weight(mn);
            sum += v * pB(mn);
            qB(mn) += v * pA(kl);
        }
        qA(kl) += sum;
    }
    position += sizeA * sizeB;
}

void MECIP(ConstMatView coefficients, int n, MatView work1, MatView work2) {
    const CibitsRecord& ci = CIBITS;
    const BaseocRecord& base = BASEOC;
    const MicrosRecord& mic = MICROS;
    const NalmatRecord& nal = NALMAT;
    const CivectRecord& vec = CIVECT;
    DenstyRecord& den = DENSTY;
    const int a = ci.activeOrbitalCount;
    const int c = ci.coreOrbitalCount;
    MatView D = work1;
    MatView T = work2;
    auto na = [&](int I, int i) { return mic.alphaOccupation(i, I); };
    auto nb = [&](int I, int i) { return mic.betaOccupation(i, I); };
    auto both = [&](int I, int r) { return na(I, r) + nb(I, r); };

    // Density change over the active M.O.s: the state's occupations less the reference's.
    for (int i = 1; i <= a; ++i) {
        for (int j = 1; j <= a; ++j) D(i, j) = 0.0;
        D(i, i) = -2.0 * base.activeOccupancy(i);
    }
    for (int I = 1; I <= ci.configurationCount; ++I) {
        for (int J = 1; J <= I; ++J) {
            if (nal.alphaElectronsInConfiguration(I) != nal.alphaElectronsInConfiguration(J)) continue;
            int da = 0, db = 0, betaI = 0, betaJ = 0;
            for (int k = 1; k <= a; ++k) {
                da += std::abs(na(I, k) - na(J, k));
                db += std::abs(nb(I, k) - nb(J, k));
                betaI += nb(I, k);
                betaJ += nb(J, k);
            }
            if (da + db > 2) continue;
            // Deliberate: microstates read from the deck may differ in their beta electron count;
            // as in the C.I. matrix, such a pair does not couple, so it adds nothing here.
            if (betaI != betaJ) continue;
            const double cc = vec.stateVector(I) * vec.stateVector(J);
            if (da == 2 || db == 2) {
                int i = 0, m = 0;
                for (int k = 1; k <= a; ++k) {
                    const bool differs = (da == 2) ? na(I, k) != na(J, k) : nb(I, k) != nb(J, k);
                    if (!differs) continue;
                    if (i == 0) i = k;
                    else m = k;
                }
                int count = (da == 2) ? nb(I, i) : na(I, m);
                for (int r = i + 1; r < m; ++r) count += both(I, r);
                D(m, i) += (count % 2 == 0) ? cc : -cc;
            } else if (I == J) {
                // Deliberate: a microstate read twice from the deck is a second, orthogonal
                // configuration (the C.I. matrix gives the pair no element), so the pair adds no
                // cross term; each configuration adds its own weight once.
                for (int i = 1; i <= a; ++i) D(i, i) += cc * both(I, i);
            }
        }
    }
    for (int i = 1; i <= a; ++i)
        for (int m = i + 1; m <= a; ++m) D(i, m) = D(m, i);

    for (int mu = 1; mu <= n; ++mu)
        for (int m = 1; m <= a; ++m) {
            double sum = 0.0;
            for (int k = 1; k <= a; ++k) sum += coefficients(mu, c + k) * D(k, m);
            T(mu, m) = sum;
        }
    for (int mu = 1; mu <= n; ++mu)
        for (int nu = 1; nu <= mu; ++nu) {
            double sum = 0.0;
            for (int m = 1; m <= a; ++m) sum += T(mu, m) * coefficients(nu, c + m);
            den.totalDensity(packedIndex(mu, nu)) += sum;
        }
}

namespace {

void prepareJob() {
    const MolkstRecord& mol = MOLKST;
    state.mindo = keyword("MINDO");
    int start = 1;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int m = mol.lastOrbital(ia) - mol.firstOrbital(ia) + 1;
        if (m != 0 && m != 1 && m != 4 && m != 9)
            stopWithLines({"", X(10) + "C.I. IS NOT AVAILABLE FOR ATOMS WITH" + I(m, 2) + " ORBITALS"});
        state.blockStart(ia) = start;
        state.blockSize(ia) = m * (m + 1) / 2;
        state.spSize(ia) = m == 0 ? 0 : (m == 1 ? 1 : 10);
        start += state.blockSize(ia);
    }
    state.length = start - 1;
    QUORB_BOUNDS(state.length <= PAIR_DENSITY_LENGTH);
}

// Pair density of M.O.s i and j: C(mu,i)C(nu,j) + C(mu,j)C(nu,i) over each atom's own block.
void formPairDensity(ConstMatView c, int i, int j, VecView p) {
    const MolkstRecord& mol = MOLKST;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int first = mol.firstOrbital(ia), last = mol.lastOrbital(ia);
        int k = state.blockStart(ia);
        for (int mu = first; mu <= last; ++mu)
            for (int nu = first; nu <= mu; ++nu) p(k++) = c(mu, i) * c(nu, j) + c(mu, j) * c(nu, i);
    }
}

// Products 1, 3, 6, 10, 15, ... are the diagonal ones of a block.
bool isDiagonal(int product) {
    const int r = static_cast<int>((std::sqrt(8.0 * product + 1.0) - 1.0) / 2.0 + 1.0e-9);
    return r * (r + 1) / 2 == product;
}

// One-centre partial integrals of one atom block. The d orbitals of an atom carry the Coulomb
// terms (ss|dd) = GSD, (pp|dd) = GPD and (dd|d'd') = GDD that the Fock matrix gives them.
void oneCentre(int el, int orbitals, ConstVecView p, VecView q) {
    const TwoeleRecord& g = TWOELE;
    const int size = orbitals * (orbitals + 1) / 2;
    for (int k = 1; k <= size; ++k) q(k) = 0.0;
    q(1) = 0.25 * g.GSS(el) * p(1);
    if (orbitals == 1) return;
    constexpr int sp[3] = {2, 4, 7};   // s-px, s-py, s-pz
    constexpr int pp[3] = {3, 6, 10};  // px-px, py-py, pz-pz
    constexpr int off[3] = {5, 8, 9};  // py-px, pz-px, pz-py
    for (int k = 0; k < 3; ++k) {
        q(sp[k]) = g.HSP(el) * p(sp[k]);
        q(off[k]) = 0.5 * (g.GPP(el) - g.GP2(el)) * p(off[k]);
        q(pp[k]) = 0.25 * g.GPP(el) * p(pp[k]);
    }
    q(1) += 0.25 * g.GSP(el) * (p(3) + p(6) + p(10));
    for (int k = 0; k < 3; ++k) {
        const double others = p(3) + p(6) + p(10) - p(pp[k]);
        q(pp[k]) += 0.25 * g.GSP(el) * p(1) + 0.25 * g.GP2(el) * others;
    }
    if (orbitals < 9) return;
    double dSum = 0.0, pSum = p(3) + p(6) + p(10);
    for (int d = 5; d <= 9; ++d) dSum += p(d * (d + 1) / 2);
    q(1) += 0.25 * g.GSD(el) * dSum;
    for (int k = 0; k < 3; ++k) q(pp[k]) += 0.25 * g.GPD(el) * dSum;
    for (int d = 5; d <= 9; ++d)
        q(d * (d + 1) / 2) = 0.25 * (g.GSD(el) * p(1) + g.GPD(el) * pSum + g.GDD(el) * dSum);
}

}  // namespace

}  // namespace quorb
