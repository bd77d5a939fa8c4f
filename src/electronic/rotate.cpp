// Two-electron integrals, electron-core attraction and core-core repulsion of one atom pair:
// ROTATE takes the local integrals of REPP (or the MINDO/3 gamma), rotates them into the
// molecular frame, forms the attraction blocks and the pair's core-core repulsion, and with
// "ANALYT" keeps the local integrals of every pair in the integral scratch file (held in memory)
// for the analytic derivatives; attractionAndRepulsion gives the attraction and core-core terms
// alone.
// Writes ROTDUM, ROTDU2, IDEAS (AM1 boron terms). Reads NUMCAL, KEYWRD, MOLMEC, NATORB, CORE,
// ALPHA, TWOEL3, ALPHA3, ALPTM.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"
#include "electronic/partab.hpp"

namespace quorb {

namespace {

constexpr int BORON = 5;
constexpr int CHROMIUM = 24;

// Boron's Gaussian core-core terms in AM1, chosen by the partner: FN1, FN2, FN3 of terms 1..3.
struct BoronSet {
    double fn1[3], fn2[3], fn3[3];
};
constexpr BoronSet BORON_SETS[4] = {
    {{0.182613, 0.118587, -0.07328}, {6.0, 6.0, 5.0}, {0.727592, 1.466639, 1.570975}},  // others
    {{0.412253, -0.149917, 0.0}, {10.0, 6.0, 0.0}, {0.832586, 1.18622, 0.0}},          // hydrogen
    {{0.261751, 0.050275, 0.0}, {8.0, 5.0, 0.0}, {1.063995, 1.936492, 0.0}},           // carbon
    {{0.359244, 0.074729, 0.0}, {9.0, 9.0, 0.0}, {0.819351, 1.574414, 0.0}},           // halogens
};

// The integral scratch file of the analytic derivatives: one record of 22 local integrals per
// pair, in call order. A write after a rewind starts the file anew from that point.
struct IntegralScratch {
    std::vector<std::array<double, 22>> records;
    size_t next = 0;
    void rewind() { next = 0; }
    void write(ConstVecView ri) {
        records.resize(next);
        std::array<double, 22> r{};
        for (int k = 1; k <= 22; ++k) r[k - 1] = ri(k);
        records.push_back(r);
        ++next;
    }
    bool read(VecView ri) {
        if (next >= records.size()) return false;
        for (int k = 1; k <= 22; ++k) ri(k) = records[next][k - 1];
        ++next;
        return true;
    }
};

struct RotateState {
    JobMark job;  // per job
    bool analytic = false;
    IntegralScratch scratch;  // kept across jobs, emptied at the set-up of a job with "ANALYT"
    Vec<double, 22> ri;
    double L[4][4][4][4];     // local integrals (ab|ce), a b of atom i, c e of atom j: s o p q
    double half[10][4][4];    // products of atom i transformed, c e still local
};
RotateState state;

void prepareJob() {
    state.analytic = keyword("ANALYT");
    if (state.analytic) {
        state.scratch.records.clear();
        state.scratch.rewind();
    }
}

// The molecular products of an atom in list order: (s,s), (px,s), (px,px), (py,s), ... (pz,pz).
constexpr int PRODUCT_FIRST[10] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3};
constexpr int PRODUCT_SECOND[10] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3};

// Fills the local integral tensor from the 22 values: each value with p and q exchanged and with
// the two orbitals of either product exchanged; every other combination is zero.
void buildLocalTensor(ConstVecView ri) {
    enum { s = 0, o = 1, p = 2, q = 3 };
    std::fill(&state.L[0][0][0][0], &state.L[0][0][0][0] + 256, 0.0);
    auto put = [](int a, int b, int c, int e, double v) {
        const int swap[4] = {s, o, q, p};
        for (int variant = 0; variant < 2; ++variant) {
            const int A = variant ? swap[a] : a, B = variant ? swap[b] : b;
            const int Cc = variant ? swap[c] : c, E = variant ? swap[e] : e;
            state.L[A][B][Cc][E] = v;
            state.L[B][A][Cc][E] = v;
            state.L[A][B][E][Cc] = v;
            state.L[B][A][E][Cc] = v;
        }
    };
    put(s, s, s, s, ri(1));
    put(s, o, s, s, ri(2));
    put(o, o, s, s, ri(3));
    put(p, p, s, s, ri(4));
    put(s, s, s, o, ri(5));
    put(s, o, s, o, ri(6));
    put(s, p, s, p, ri(7));
    put(o, o, s, o, ri(8));
    put(p, p, s, o, ri(9));
    put(p, o, s, p, ri(10));
    put(s, s, o, o, ri(11));
    put(s, s, p, p, ri(12));
    put(s, o, o, o, ri(13));
    put(s, o, p, p, ri(14));
    put(s, p, o, p, ri(15));
    put(o, o, o, o, ri(16));
    put(p, p, o, o, ri(17));
    put(o, o, p, p, ri(18));
    put(p, p, p, p, ri(19));
    put(p, o, p, o, ri(20));
    put(p, p, q, q, ri(21));
    put(p, q, p, q, ri(22));
}

// Core-core repulsion of a MINDO/3 pair (Angstrom, COULOMB_EV_ANGSTROM).
double mindoRepulsion(int ni, int nj, double R, double gamma) {
    const bool orbI = NATORB.orbitalCount(ni) > 0;
    const bool orbJ = NATORB.orbitalCount(nj) > 0;
    const int pair = mindoPairIndex(ni, nj);
    double f;
    if (pair > 0) {
        f = (pair == 22 || pair == 29) ? ALPHA3.pairAlpha(pair) * std::exp(-R)
                                       : std::exp(-ALPHA3.pairAlpha(pair) * R);
    } else {
        f = 0.0;
        if (!orbI) f += std::exp(-ALPHA.ALP(ni) * R);
        if (!orbJ) f += std::exp(-ALPHA.ALP(nj) * R);
    }
    if (R >= 1.0 || (orbI && orbJ)) {
        const double zz = CORE.coreCharge(ni) * CORE.coreCharge(nj);
        return zz * gamma + std::fabs((COULOMB_EV_ANGSTROM / R - gamma) * zz * f);
    }
    return 0.0;
}

// Core-core repulsion of an MNDO, AM1 or PM3 pair at RIJ (Angstrom); g = (ss|ss) at RIJ.
double multipoleRepulsion(int ni, int nj, double rij, double g) {
    const AlphaRecord& alp = ALPHA;
    const bool orbI = NATORB.orbitalCount(ni) > 0;
    const bool orbJ = NATORB.orbitalCount(nj) > 0;
    if (rij < 1.0 && (!orbI || !orbJ)) return 0.0;

    double f = std::exp(-alp.ALP(ni) * rij) + std::exp(-alp.ALP(nj) * rij);
    // Deliberate: the metal-pair exponent table is never filled, so two chromium atoms get f = 2.
    if (ni == CHROMIUM && nj == CHROMIUM) f = 2.0 * std::exp(-ALPTM.metalPairAlp(CHROMIUM) * rij);
    if (ni + nj == 8 || ni + nj == 9) {
        if (ni == 7 || ni == 8) f += (rij - 1.0) * std::exp(-alp.ALP(ni) * rij);
        if (nj == 7 || nj == 8) f += (rij - 1.0) * std::exp(-alp.ALP(nj) * rij);
    }
    const double zz = CORE.coreCharge(ni) * CORE.coreCharge(nj);
    const double E = zz * g;
    double repulsion = E + std::fabs(f * E);

    const int method = MOLMEC.methodCode;
    IdeasRecord& ideas = IDEAS;
    if (method == METHOD_AM1 && (ni == BORON || nj == BORON)) {
        const int sum = ni + nj;
        const int set = sum == 6 ? 1 : sum == 11 ? 2 : (sum == 14 || sum == 22 || sum == 40 || sum == 58) ? 3 : 0;
        for (int k = 1; k <= 3; ++k) {
            ideas.FN1(BORON, k) = BORON_SETS[set].fn1[k - 1];
            ideas.FN2(BORON, k) = BORON_SETS[set].fn2[k - 1];
            ideas.FN3(BORON, k) = BORON_SETS[set].fn3[k - 1];
        }
    }
    if (method == METHOD_AM1 || method == METHOD_PM3) {
        for (const int el : {ni, nj}) {
            for (int k = 1; k <= 10; ++k) {
                if (ideas.FN1(el, k) == 0.0) continue;
                const double d = rij - ideas.FN3(el, k);
                const double x = ideas.FN2(el, k) * d * d;
                if (x <= 25.0) repulsion += zz / rij * ideas.FN1(el, k) * std::exp(-x);
            }
        }
    }
    return repulsion;
}

}  // namespace

void ROTATE(int ni, int nj, ConstVecView xi, ConstVecView xj, VecView w, int& kr, VecView e1b,
            VecView e2b, double& enuc, double cutoff) {
    if (state.job.firstInJob()) prepareJob();
    Rotdu2Record& frame = ROTDU2;
    RotdumRecord& rd = ROTDUM;

    for (int k = 1; k <= 10; ++k) {
        e1b(k) = 0.0;
        e2b(k) = 0.0;
    }
    enuc = 0.0;
    double d[3];
    for (int a = 0; a < 3; ++a) d[a] = xi(a + 1) - xj(a + 1);
    const double R2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (R2 < 2.0E-5) return;  // coincident atoms

    const int norbI = NATORB.orbitalCount(ni);
    const int norbJ = NATORB.orbitalCount(nj);
    const double R = std::sqrt(R2);

    if (MOLMEC.methodCode == METHOD_MINDO3) {
        const double fi = TWOEL3.oneCentreRepulsion(ni);
        const double fj = TWOEL3.oneCentreRepulsion(nj);
        // Deliberate: an element without a one-centre repulsion gives gamma = 0, the limit of
        // the formula, instead of a division by zero.
        double gamma = 0.0;
        if (fi > 0.0 && fj > 0.0) {
            const double rho = 7.1995 / fi + 7.1995 / fj;
            gamma = COULOMB_EV_ANGSTROM / std::sqrt(R2 + rho * rho);
        }
        w(1) = gamma;
        kr += 1;
        const double zi = CORE.coreCharge(ni), zj = CORE.coreCharge(nj);
        for (const int k : {1, 3, 6, 10}) {
            e1b(k) = -gamma * zj;
            e2b(k) = -gamma * zi;
        }
        enuc = mindoRepulsion(ni, nj, R, gamma);
        return;
    }

    // Local integrals at the distance limited by the cut-off.
    const double rij = std::min(R, cutoff);
    Vec<double, 22>& ri = state.ri;
    REPP(ni, nj, rij, ri, rd.pairCoreTerms);
    if (state.analytic) state.scratch.write(ri);

    // Local frame: X from atom j to atom i, Y and Z across the pair axis.
    double X[3] = {d[0] / R, d[1] / R, d[2] / R};
    double Y[3], Z[3];
    if (std::fabs(X[2]) <= 0.99999999) {
        const double A = std::sqrt(1.0 - X[2] * X[2]);
        const double s = X[0] >= 0.0 ? 1.0 : -1.0;
        Y[0] = -s * X[1] / A;
        Y[1] = std::fabs(X[0]) / A;
        Y[2] = 0.0;
        Z[0] = -X[2] * X[0] / A;
        Z[1] = -X[2] * X[1] / A;
        Z[2] = A;
    } else {
        X[2] = X[2] >= 0.0 ? 1.0 : -1.0;
        Y[0] = 0.0;
        Y[1] = 1.0;
        Y[2] = 0.0;
        Z[0] = 1.0;
        Z[1] = 0.0;
        Z[2] = 0.0;
    }
    for (int a = 1; a <= 3; ++a) {
        frame.pairAxisX(a) = X[a - 1];
        frame.pairAxisY(a) = Y[a - 1];
        frame.pairAxisZ(a) = Z[a - 1];
    }
    // T[mu][a]: local component a (s, o, p, q) of molecular orbital mu (s, px, py, pz).
    double T[4][4] = {{1.0, 0.0, 0.0, 0.0}};
    for (int mu = 1; mu <= 3; ++mu) {
        T[mu][0] = 0.0;
        T[mu][1] = X[mu - 1];
        T[mu][2] = Y[mu - 1];
        T[mu][3] = Z[mu - 1];
    }

    const bool pi = hasPOrbitals(ni);
    const bool pj = hasPOrbitals(nj);
    const int nProdI = pi ? 10 : 1;
    const int nProdJ = pj ? 10 : 1;

    // Two-electron block: the products of atom i outer, those of atom j inner.
    if (norbI > 0 && norbJ > 0) {
        buildLocalTensor(ri);
        for (int ij = 0; ij < nProdI; ++ij) {
            const int mu = PRODUCT_FIRST[ij], nu = PRODUCT_SECOND[ij];
            for (int c = 0; c < 4; ++c)
                for (int e = 0; e < 4; ++e) {
                    double sum = 0.0;
                    for (int a = 0; a < 4; ++a) {
                        if (T[mu][a] == 0.0) continue;
                        for (int b = 0; b < 4; ++b) sum += T[mu][a] * T[nu][b] * state.L[a][b][c][e];
                    }
                    state.half[ij][c][e] = sum;
                }
        }
        int k = 0;
        for (int ij = 0; ij < nProdI; ++ij) {
            for (int kl = 0; kl < nProdJ; ++kl) {
                const int la = PRODUCT_FIRST[kl], si = PRODUCT_SECOND[kl];
                double sum = 0.0;
                for (int c = 0; c < 4; ++c) {
                    if (T[la][c] == 0.0) continue;
                    for (int e = 0; e < 4; ++e) sum += T[la][c] * T[si][e] * state.half[ij][c][e];
                }
                w(++k) = sum;
            }
        }
        kr += k;
    }

    // Attraction blocks: local core terms (ss), (so), (oo), (pp) = (qq) rotated like the products.
    auto attraction = [&](int column, int nProd, VecView eb) {
        const double ss = rd.pairCoreTerms(1, column), so = rd.pairCoreTerms(2, column);
        const double oo = rd.pairCoreTerms(3, column), pp = rd.pairCoreTerms(4, column);
        const double K[4][4] = {{ss, so, 0.0, 0.0}, {so, oo, 0.0, 0.0}, {0.0, 0.0, pp, 0.0}, {0.0, 0.0, 0.0, pp}};
        for (int ij = 0; ij < nProd; ++ij) {
            const int mu = PRODUCT_FIRST[ij], nu = PRODUCT_SECOND[ij];
            double sum = 0.0;
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b) sum += T[mu][a] * T[nu][b] * K[a][b];
            eb(ij + 1) = -sum;
        }
    };
    attraction(1, nProdI, e1b);
    attraction(2, nProdJ, e2b);

    enuc = multipoleRepulsion(ni, nj, rij, ri(1));
}

void attractionAndRepulsion(int ni, int nj, ConstVecView xi, ConstVecView xj, VecView e1b,
                            VecView e2b, double& enuc, double cutoff) {
    if (state.job.firstInJob()) prepareJob();
    Vec<double, 100> pairIntegrals;
    int kr = 1;
    const bool analytic = state.analytic;
    state.analytic = false;
    ROTATE(ni, nj, xi, xj, pairIntegrals, kr, e1b, e2b, enuc, cutoff);
    state.analytic = analytic;
}

void rewindIntegralScratch() { state.scratch.rewind(); }

bool readIntegralScratch(VecView localIntegrals) { return state.scratch.read(localIntegrals); }

}  // namespace quorb
