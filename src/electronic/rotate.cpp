// Two-electron integrals, electron-core attraction and core-core repulsion of one atom pair:
// ROTATE takes the local integrals of REPP (or the MINDO/3 gamma), rotates them into the
// molecular frame of the pair (pairFrame, the one frame rule that the analytic derivatives
// differentiate), forms the attraction blocks and the pair's core-core repulsion (with the
// Gaussian terms of pairGaussianTerms), and, while the energy function's integral build has the
// integral scratch file (held in memory) open, keeps the local integrals of every pair there for
// the analytic derivatives, each record labelled with its two atoms and their distance;
// attractionAndRepulsion gives the attraction and core-core terms alone.
// Writes ROTDUM, ROTDU2, IDEAS (AM1 boron terms). Reads MOLMEC, NATORB, CORE, ALPHA, IDEAS,
// TWOEL3, ALPHA3, ALPTM.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"
#include "electronic/partab.hpp"
#include "numeric/lanes.hpp"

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

// The boron set of a pair with the given partner: hydrogen, carbon, a halogen, or any other
// element (boron included).
const BoronSet& boronSetFor(int partner) {
    switch (partner) {
        case 1: return BORON_SETS[1];
        case 6: return BORON_SETS[2];
        case 9: case 17: case 35: case 53: return BORON_SETS[3];
        default: return BORON_SETS[0];
    }
}

// The integral scratch file of the analytic derivatives: one record of 22 local integrals per
// pair of the latest integral build of an energy evaluation, in call order. Only that build
// writes (beginIntegralScratch .. endIntegralScratch), and only for the pairs it names just
// before each ROTATE call, so the other callers of ROTATE (pair energies of the finite-difference
// derivatives, the full-SCF derivatives at displaced geometries) leave the records alone.
struct IntegralScratch {
    std::vector<IntegralScratchRecord> records;
    size_t next = 0;     // reading position
    bool open = false;   // the integral build of an energy evaluation is running
    JobMark openedIn;    // the job in which it was opened; records of another job are not read
    int namedFirst = 0;  // the real atoms of the coming ROTATE call, 0 when none was named
    int namedSecond = 0;
};

// The ten products of an s-p atom i side by side, in rows padded to one AVX-512 register pair;
// a form of the kernels reads the whole groups of its width that cover the ten (5 of two lanes,
// 3 of four, 2 of eight). The padding of the products is zero and never written.
constexpr int PRODUCT_COUNT = 10;
constexpr int PRODUCT_LANES = 16;
template <class L>
constexpr int productGroups = (PRODUCT_COUNT + laneCount<L> - 1) / laneCount<L>;

struct RotateState {
    IntegralScratch scratch;  // kept across jobs, emptied by every integral build that opens it
    Vec<double, 22> ri;
    double half[16];          // an s-only atom i: its product transformed, c e (4 c + e) still local
    // T(mu, a) T(nu, b) of the products (mu, nu) in list order, by 4 a + b, then product (the
    // padding is zero): the same table serves the products of either atom.
    alignas(64) double products[16][PRODUCT_LANES];
    // An s-p atom i: the half-transformed values by 4 c + e, then product.
    alignas(64) double halfByTerm[16][PRODUCT_LANES];
};
RotateState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state.scratch = IntegralScratch{}; });

// The molecular products of an atom in list order: (s,s), (px,s), (px,px), (py,s), ... (pz,pz).
constexpr int PRODUCT_FIRST[10] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3};
constexpr int PRODUCT_SECOND[10] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3};

// The local integrals (ab|ce), a b of atom i and c e of atom j in the local orbitals s, o, p, q:
// each of the 22 values stands also with p and q exchanged and with the two orbitals of either
// product exchanged; every other combination is zero. For every (c, e) the combinations (a, b)
// that hold a value, in ascending a then b, with the number of the value (0-based); a later value
// takes the place of an earlier one on the same combination.
struct LocalTerm {
    unsigned char ab;     // 4 a + b
    unsigned char value;  // 0 .. 21
};
struct LocalPattern {
    int count[16] = {};       // by 4 c + e
    LocalTerm term[16][16] = {};
};

constexpr LocalPattern makeLocalPattern() {
    enum { s = 0, o = 1, p = 2, q = 3 };
    constexpr int VALUES[22][4] = {
        {s, s, s, s}, {s, o, s, s}, {o, o, s, s}, {p, p, s, s}, {s, s, s, o}, {s, o, s, o}, {s, p, s, p}, {o, o, s, o},
        {p, p, s, o}, {p, o, s, p}, {s, s, o, o}, {s, s, p, p}, {s, o, o, o}, {s, o, p, p}, {s, p, o, p}, {o, o, o, o},
        {p, p, o, o}, {o, o, p, p}, {p, p, p, p}, {p, o, p, o}, {p, p, q, q}, {p, q, p, q}};
    int at[4][4][4][4] = {};
    for (int i = 0; i < 256; ++i) at[i / 64][i / 16 % 4][i / 4 % 4][i % 4] = -1;
    const int swap[4] = {s, o, q, p};
    for (int v = 0; v < 22; ++v)
        for (int variant = 0; variant < 2; ++variant) {
            int x[4];
            for (int m = 0; m < 4; ++m) x[m] = variant ? swap[VALUES[v][m]] : VALUES[v][m];
            at[x[0]][x[1]][x[2]][x[3]] = v;
            at[x[1]][x[0]][x[2]][x[3]] = v;
            at[x[0]][x[1]][x[3]][x[2]] = v;
            at[x[1]][x[0]][x[3]][x[2]] = v;
        }
    LocalPattern pattern;
    for (int c = 0; c < 4; ++c)
        for (int e = 0; e < 4; ++e)
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b)
                    if (at[a][b][c][e] >= 0) {
                        int& n = pattern.count[4 * c + e];
                        pattern.term[4 * c + e][n++] =
                            LocalTerm{static_cast<unsigned char>(4 * a + b), static_cast<unsigned char>(at[a][b][c][e])};
                    }
    return pattern;
}
constexpr LocalPattern LOCAL_PATTERN = makeLocalPattern();

// The sum over the combinations of (c, e) = CE of the products tt(ab) (ab|ce), written out term by
// term in the pattern's order; tt(ab) of product ij is products[ab][ij].
template <int CE, std::size_t... TERM>
double localSum(int ij, const double* values, std::index_sequence<TERM...>) {
    double sum = 0.0;
    ((sum += state.products[LOCAL_PATTERN.term[CE][TERM].ab][ij] * values[LOCAL_PATTERN.term[CE][TERM].value]), ...);
    return sum;
}

template <int C, int E>
void halfTransformed(int ij, const double* values, double* half) {
    constexpr int CE = 4 * C + E;
    const double sum = localSum<CE>(ij, values, std::make_index_sequence<LOCAL_PATTERN.count[CE]>{});
    half[CE] = sum;
    half[4 * E + C] = sum;
}

// The products (c, e), by 4 c + e, that meet (ss|ce): (s s), (s o), (o s), (o o), (p p), (q q).
constexpr int S_PRODUCTS[6] = {0, 1, 4, 5, 10, 15};

// The values of those (c, e) alone, for the product of an s-only atom.
void halfTransformOfS(const double* values, double* half) {
    halfTransformed<0, 0>(0, values, half);
    halfTransformed<1, 0>(0, values, half);
    halfTransformed<1, 1>(0, values, half);
    halfTransformed<2, 2>(0, values, half);
    halfTransformed<3, 3>(0, values, half);
}

// The half transform of every product of an s-p atom i at once, the products side by side: for
// each (c, e), c >= e, the terms of localSum in its order, each product's sum on its own (the
// padding sums zeros).
template <class L>
LANE_BODY void addLocalTerm(const double* products, double value, L* sums) {
    constexpr int GROUPS = productGroups<L>;
    const L* p = reinterpret_cast<const L*>(products);
    for (int g = 0; g < GROUPS; ++g) sums[g] += p[g] * value;
}

template <class L, int C, int E, std::size_t... TERM>
LANE_BODY void halfTransformedSideBySide(const double* values, std::index_sequence<TERM...>) {
    constexpr int CE = 4 * C + E;
    constexpr int GROUPS = productGroups<L>;
    L sums[GROUPS] = {};
    (addLocalTerm<L>(state.products[LOCAL_PATTERN.term[CE][TERM].ab],
                     values[LOCAL_PATTERN.term[CE][TERM].value], sums),
     ...);
    L* half = reinterpret_cast<L*>(state.halfByTerm[CE]);
    L* mirror = reinterpret_cast<L*>(state.halfByTerm[4 * E + C]);
    for (int g = 0; g < GROUPS; ++g) {
        half[g] = sums[g];
        mirror[g] = sums[g];
    }
}

template <class L, int C, int E>
LANE_BODY void halfTransformedAll(const double* values) {
    halfTransformedSideBySide<L, C, E>(values, std::make_index_sequence<LOCAL_PATTERN.count[4 * C + E]>{});
}

template <class L>
LANE_BODY void halfTransformAll(const double* values) {
    halfTransformedAll<L, 0, 0>(values);
    halfTransformedAll<L, 1, 0>(values);
    halfTransformedAll<L, 1, 1>(values);
    halfTransformedAll<L, 2, 2>(values);
    halfTransformedAll<L, 3, 3>(values);
    halfTransformedAll<L, 2, 0>(values);
    halfTransformedAll<L, 2, 1>(values);
    halfTransformedAll<L, 3, 0>(values);
    halfTransformedAll<L, 3, 1>(values);
    halfTransformedAll<L, 3, 2>(values);
}

// The block of an s-p atom j: for each product of atom i its ten values, the sums over (c, e) of
// T(la, c) T(si, e) times the half-transformed values, the ten products of atom j side by side
// (each a sum of its own, in the order of c then e). Compiled for the portable instruction set,
// AVX2 and AVX-512; each value rounds alike in every form.
// With an s-only atom j (sOnlyJ) its one product (s s) has T(s, c) T(s, e) = 1 for c = e = s and
// 0 otherwise: each value is (mu nu|ss) itself, the half transform of (c, e) = (s, s) alone.
template <class L>
LANE_BODY void secondTransformBody(int nProdI, bool sOnlyJ, const double* values, double* w) {
    if (sOnlyJ) {
        halfTransformedAll<L, 0, 0>(values);
        for (int ij = 0; ij < PRODUCT_COUNT; ++ij) w[ij] = state.halfByTerm[0][ij];
        return;
    }
    if (nProdI == 1) {
        double* half = state.half;
        halfTransformOfS(values, half);
        double sum[10] = {};
        for (const int ce : S_PRODUCTS)
            for (int kl = 0; kl < 10; ++kl) sum[kl] += state.products[ce][kl] * half[ce];
        for (int kl = 0; kl < 10; ++kl) w[kl] = sum[kl];
        return;
    }
    // The products of atom i side by side, two products of atom j at a time.
    constexpr int GROUPS = productGroups<L>;
    halfTransformAll<L>(values);
    for (int kl = 0; kl < 10; kl += 2) {
        L first[GROUPS] = {}, second[GROUPS] = {};
        for (int ce = 0; ce < 16; ++ce) {
            const double a = state.products[ce][kl], b = state.products[ce][kl + 1];
            const L* half = reinterpret_cast<const L*>(state.halfByTerm[ce]);
            for (int g = 0; g < GROUPS; ++g) {
                first[g] += a * half[g];
                second[g] += b * half[g];
            }
        }
        alignas(64) double firstOut[PRODUCT_LANES], secondOut[PRODUCT_LANES];
        for (int g = 0; g < GROUPS; ++g) {
            reinterpret_cast<L*>(firstOut)[g] = first[g];
            reinterpret_cast<L*>(secondOut)[g] = second[g];
        }
        for (int ij = 0; ij < nProdI; ++ij) {
            w[10 * ij + kl] = firstOut[ij];
            w[10 * ij + kl + 1] = secondOut[ij];
        }
    }
}

WIDEST_TARGET void secondTransformWidest(int nProdI, bool sOnlyJ, const double* values, double* w) {
    secondTransformBody<WidestLanes>(nProdI, sOnlyJ, values, w);
}

WIDE_TARGET void secondTransformWide(int nProdI, bool sOnlyJ, const double* values, double* w) {
    secondTransformBody<WideLanes>(nProdI, sOnlyJ, values, w);
}

// The block of an atom pair with an s-p atom i or j (nProdI products of atom i, sOnlyJ when
// atom j has one); w out: the values of the block, nProdI ten at a time, or ten for sOnlyJ.
void secondTransform(int nProdI, bool sOnlyJ, const double* values, double* w) {
    if (widestLanes())
        secondTransformWidest(nProdI, sOnlyJ, values, w);
    else if (wideLanes())
        secondTransformWide(nProdI, sOnlyJ, values, w);
    else
        secondTransformBody<NarrowLanes>(nProdI, sOnlyJ, values, w);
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

// Core-core repulsion of an MNDO, AM1 or PM3 pair at RIJ (Angstrom); g = (ss|ss) at RIJ; orbI,
// orbJ tell whether either atom has orbitals.
double multipoleRepulsion(int ni, int nj, bool orbI, bool orbJ, double rij, double g) {
    const AlphaRecord& alp = ALPHA;
    if (rij < 1.0 && (!orbI || !orbJ)) return 0.0;

    // Each exponential once: a pair of like atoms and the N-H and O-H terms meet the same ones.
    const double expI = std::exp(-alp.ALP(ni) * rij);
    const double expJ = nj == ni ? expI : std::exp(-alp.ALP(nj) * rij);
    double f = expI + expJ;
    // Deliberate: the metal-pair exponent table is never filled, so two chromium atoms get f = 2.
    if (ni == CHROMIUM && nj == CHROMIUM) f = 2.0 * std::exp(-ALPTM.metalPairAlp(CHROMIUM) * rij);
    if (ni + nj == 8 || ni + nj == 9) {
        if (ni == 7 || ni == 8) f += (rij - 1.0) * expI;
        if (nj == 7 || nj == 8) f += (rij - 1.0) * expJ;
    }
    const double zz = CORE.coreCharge(ni) * CORE.coreCharge(nj);
    const double E = zz * g;
    double repulsion = E + std::fabs(f * E);

    const int method = MOLMEC.methodCode;
    if (method == METHOD_AM1 && (ni == BORON || nj == BORON)) {
        // Deliberate: the boron set chosen by this pair stays in IDEAS after the call, as the
        // method set-up's record has always carried it; every reader of the boron terms takes
        // them from pairGaussianTerms, which chooses the set by the partner again.
        IdeasRecord& ideas = IDEAS;
        const BoronSet& set = boronSetFor(ni == BORON ? nj : ni);
        for (int k = 1; k <= 3; ++k) {
            ideas.FN1(BORON, k) = set.fn1[k - 1];
            ideas.FN2(BORON, k) = set.fn2[k - 1];
            ideas.FN3(BORON, k) = set.fn3[k - 1];
        }
    }
    if (method == METHOD_AM1 || method == METHOD_PM3) {
        const IdeasRecord& ideas = IDEAS;
        // The terms of the first atom are kept: a pair of like atoms adds the same ones again.
        double kept[MAX_GAUSSIAN_TERMS];
        int keptCount = 0;
        const double zzOverR = zz / rij;
        const auto addTerms = [&](const auto& factor, const auto& exponent, const auto& centre) {
            for (int k = 1; k <= MAX_GAUSSIAN_TERMS; ++k) {
                if (factor(k) == 0.0) continue;
                const double d = rij - centre(k);
                const double x = exponent(k) * d * d;
                if (x <= 25.0) {
                    const double term = zzOverR * factor(k) * std::exp(-x);
                    repulsion += term;
                    kept[keptCount++] = term;
                }
            }
        };
        for (int pass = 1; pass <= 2; ++pass) {
            const int el = pass == 1 ? ni : nj, partner = pass == 1 ? nj : ni;
            if (pass == 2 && ni == nj) {
                for (int k = 0; k < keptCount; ++k) repulsion += kept[k];
                continue;
            }
            if (method == METHOD_AM1 && el == BORON) {
                const GaussianCoreTerms t = pairGaussianTerms(el, partner);
                addTerms([&](int k) { return t.factor(k); }, [&](int k) { return t.exponent(k); },
                         [&](int k) { return t.centre(k); });
            } else {
                // The element's own terms, read in place (pairGaussianTerms copies these).
                addTerms([&](int k) { return ideas.FN1(el, k); }, [&](int k) { return ideas.FN2(el, k); },
                         [&](int k) { return ideas.FN3(el, k); });
            }
        }
    }
    return repulsion;
}

// The axes of the local frame of a pair from d, its length R = sqrt(d1 d1 + d2 d2 + d3 d3) and
// the length RXY = sqrt(d1 d1 + d2 d2) of its xy projection, formed by the caller (ROTATE has R
// already and keeps the axes in ROTDU2 alone).
void frameAxes(ConstVecView d, double R, double RXY, Vec<double, 3>& X, Vec<double, 3>& Y, Vec<double, 3>& Z,
               PairFrameKind& kind, double& sigma) {
    if (RXY < AXIS_FRAME_TOLERANCE) {
        kind = PairFrameKind::AlongZ;
        sigma = d(3) >= 0.0 ? 1.0 : -1.0;
        X(1) = 0.0, X(2) = 0.0, X(3) = sigma;
        Y(1) = 0.0, Y(2) = 1.0, Y(3) = 0.0;
        Z(1) = sigma, Z(2) = 0.0, Z(3) = 0.0;
        return;
    }
    kind = PairFrameKind::General;
    sigma = 1.0;
    for (int m = 1; m <= 3; ++m) X(m) = d(m) / R;
    const double A = RXY / R;
    const double s = X(1) < 0.0 ? -1.0 : 1.0;
    Y(1) = -s * X(2) / A, Y(2) = std::fabs(X(1)) / A, Y(3) = 0.0;
    Z(1) = -X(3) * X(1) / A, Z(2) = -X(3) * X(2) / A, Z(3) = A;
}

void zeroFrom(VecView v, int first) {
    for (int k = first; k <= 10; ++k) v(k) = 0.0;
}

}  // namespace

void ROTATE(int ni, int nj, ConstVecView xi, ConstVecView xj, VecView w, int& kr, VecView e1b,
            VecView e2b, double& enuc, double cutoff) {
    Rotdu2Record& frame = ROTDU2;
    RotdumRecord& rd = ROTDUM;
    IntegralScratch& scratch = state.scratch;
    // The atoms the integral build named for this call; a call it did not name writes no record.
    const int namedFirst = scratch.namedFirst, namedSecond = scratch.namedSecond;
    scratch.namedFirst = scratch.namedSecond = 0;

    enuc = 0.0;
    Vec<double, 3> d;
    for (int a = 1; a <= 3; ++a) d(a) = xi(a) - xj(a);
    const double R2 = d(1) * d(1) + d(2) * d(2) + d(3) * d(3);
    if (R2 < 2.0E-5) {  // coincident atoms
        zeroFrom(e1b, 1);
        zeroFrom(e2b, 1);
        return;
    }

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
        zeroFrom(e1b, 1);
        zeroFrom(e2b, 1);
        const double zi = CORE.coreCharge(ni), zj = CORE.coreCharge(nj);
        for (const int k : {1, 3, 6, 10}) {
            e1b(k) = -gamma * zj;
            e2b(k) = -gamma * zi;
        }
        enuc = mindoRepulsion(ni, nj, R, gamma);
        return;
    }

    // Local integrals at the distance limited by the cut-off; kept for the analytic derivatives
    // when the integral build of an energy evaluation named this pair.
    const double rij = std::min(R, cutoff);
    Vec<double, 22>& ri = state.ri;
    REPP(ni, nj, rij, ri, rd.pairCoreTerms);
    if (scratch.open && scratch.openedIn.inThisJob() && namedFirst != 0) {
        IntegralScratchRecord record;
        record.firstAtom = namedFirst;
        record.secondAtom = namedSecond;
        record.distance = R;
        record.localIntegrals = ri;
        scratch.records.push_back(record);
    }

    // Local frame: X from atom j to atom i, Y and Z across the pair axis.
    {
        PairFrameKind kind;
        double sigma;
        frameAxes(d, R, std::sqrt(d(1) * d(1) + d(2) * d(2)), frame.pairAxisX, frame.pairAxisY, frame.pairAxisZ, kind,
                  sigma);
    }
    const bool pi = hasPOrbitals(ni);
    const bool pj = hasPOrbitals(nj);
    const int nProdI = pi ? 10 : 1;
    const int nProdJ = pj ? 10 : 1;

    if (!pi && !pj) {
        // Two s-only atoms: T(s, a) T(s, b) is 1 for a = b = s and +0 otherwise, so each sum of
        // the general path below is 0 + the (s s) term plus exact zeros, which change no sum
        // that starts from zero.
        if (norbI > 0 && norbJ > 0) {
            w(1) = 0.0 + ri(1);
            kr += 1;
        }
        e1b(1) = -(0.0 + rd.pairCoreTerms(1, 1));
        e2b(1) = -(0.0 + rd.pairCoreTerms(1, 2));
        zeroFrom(e1b, 2);
        zeroFrom(e2b, 2);
        enuc = multipoleRepulsion(ni, nj, norbI > 0, norbJ > 0, rij, ri(1));
        return;
    }

    // T[mu][a]: local component a (s, o, p, q) of molecular orbital mu (s, px, py, pz).
    double T[4][4] = {{1.0, 0.0, 0.0, 0.0}};
    for (int mu = 1; mu <= 3; ++mu) {
        T[mu][0] = 0.0;
        T[mu][1] = frame.pairAxisX(mu);
        T[mu][2] = frame.pairAxisY(mu);
        T[mu][3] = frame.pairAxisZ(mu);
    }

    // Two-electron block: the products of atom i outer, those of atom j inner. Every value is
    // the sum of the terms T(mu, a) T(nu, b) (ab|ce) over a then b, and then of T(la, c) T(si, e)
    // times those over c then e; only terms that hold a local integral are added, and the ones
    // left out are exact zeros, which change no sum that starts from zero.
    // The products of the frame, T(mu, a) T(nu, b) for every product (mu, nu) side by side: the
    // table of either atom (an s-only atom reads its first column alone).
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            double* row = state.products[4 * a + b];
            for (int ij = 0; ij < PRODUCT_COUNT; ++ij) row[ij] = T[PRODUCT_FIRST[ij]][a] * T[PRODUCT_SECOND[ij]][b];
        }
    if (norbI > 0 && norbJ > 0) {
        const double* values = ri.data;
        // Atom i has p orbitals when atom j has none (two s-only atoms took the short path).
        const int k = nProdJ == 1 ? nProdI : 10 * nProdI;
        QUORB_BOUNDS(w.n < 0 || w.n >= k);
        secondTransform(nProdI, nProdJ == 1, values, w.ptr());
        kr += k;
    }

    // Attraction blocks: local core terms (ss), (so), (oo), (pp) = (qq) rotated like the products,
    // each the sum over a then b of T(mu, a) T(nu, b) K(a, b) over the non-zero K(a, b) (the
    // others add exact zeros).
    auto attraction = [&](int column, int nProd, auto products, VecView eb) {
        const double ss = rd.pairCoreTerms(1, column), so = rd.pairCoreTerms(2, column);
        const double oo = rd.pairCoreTerms(3, column), pp = rd.pairCoreTerms(4, column);
        for (int ij = 0; ij < nProd; ++ij) {
            double sum = 0.0;
            sum += products(ij, 0) * ss;
            sum += products(ij, 1) * so;
            sum += products(ij, 4) * so;
            sum += products(ij, 5) * oo;
            sum += products(ij, 10) * pp;
            sum += products(ij, 15) * pp;
            eb(ij + 1) = -sum;
        }
        zeroFrom(eb, nProd + 1);
    };
    attraction(1, nProdI, [](int ij, int ab) { return state.products[ab][ij]; }, e1b);
    attraction(2, nProdJ, [](int kl, int ce) { return state.products[ce][kl]; }, e2b);

    enuc = multipoleRepulsion(ni, nj, norbI > 0, norbJ > 0, rij, ri(1));
}

void attractionAndRepulsion(int ni, int nj, ConstVecView xi, ConstVecView xj, VecView e1b,
                            VecView e2b, double& enuc, double cutoff) {
    // A call the integral build did not name writes no integral record.
    Vec<double, 100> pairIntegrals;
    int kr = 1;
    ROTATE(ni, nj, xi, xj, pairIntegrals, kr, e1b, e2b, enuc, cutoff);
}

// ---- The local frame of a pair ----
// One rule for the integrals and their analytic derivatives: the general frame, built from the
// components of d (it tilts by the length of d's xy projection, never by sqrt(1 - X3^2), which
// loses its digits near the z axis), and the fixed frame of the z axis for a pair on that axis to
// within AXIS_FRAME_TOLERANCE, where the general frame is undefined.
// Choice: pairs along x or y keep the general frame. It is exact there and equals the fixed
// frames of those axes (Y up to its sign, which no integral sees), and its derivatives are theirs;
// a snap to those frames would only move the rounding of every pair lying in a coordinate plane
// (planar molecules in the xy plane), and with it the printed heats of existing decks.
void pairFrame(ConstVecView d, PairFrame& f) {
    const double d1 = d(1), d2 = d(2), d3 = d(3);
    f.R = std::sqrt(d1 * d1 + d2 * d2 + d3 * d3);
    f.RXY = std::sqrt(d1 * d1 + d2 * d2);
    frameAxes(d, f.R, f.RXY, f.X, f.Y, f.Z, f.kind, f.sigma);
}

// ---- Gaussian core-core terms of a pair ----
GaussianCoreTerms pairGaussianTerms(int el, int partner) {
    const IdeasRecord& ideas = IDEAS;
    GaussianCoreTerms t;
    for (int k = 1; k <= MAX_GAUSSIAN_TERMS; ++k) {
        t.factor(k) = ideas.FN1(el, k);
        t.exponent(k) = ideas.FN2(el, k);
        t.centre(k) = ideas.FN3(el, k);
    }
    if (MOLMEC.methodCode == METHOD_AM1 && el == BORON) {
        const BoronSet& set = boronSetFor(partner);
        for (int k = 1; k <= 3; ++k) {
            t.factor(k) = set.fn1[k - 1];
            t.exponent(k) = set.fn2[k - 1];
            t.centre(k) = set.fn3[k - 1];
        }
    }
    return t;
}

// ---- The integral scratch file ----
void beginIntegralScratch() {
    IntegralScratch& scratch = state.scratch;
    scratch.records.clear();
    scratch.next = 0;
    scratch.open = true;
    scratch.openedIn.mark();
    scratch.namedFirst = scratch.namedSecond = 0;
}

void endIntegralScratch() {
    state.scratch.open = false;
    state.scratch.namedFirst = state.scratch.namedSecond = 0;
}

void nameIntegralScratchPair(int firstAtom, int secondAtom) {
    state.scratch.namedFirst = firstAtom;
    state.scratch.namedSecond = secondAtom;
}

void rewindIntegralScratch() { state.scratch.next = 0; }

bool readIntegralScratch(IntegralScratchRecord& record) {
    IntegralScratch& scratch = state.scratch;
    if (!scratch.openedIn.inThisJob() || scratch.next >= scratch.records.size()) return false;
    record = scratch.records[scratch.next++];
    return true;
}

}  // namespace quorb
