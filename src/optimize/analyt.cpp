// ANALYT: the analytic derivative of the energy of one atom pair at frozen densities, the
// derivative that DCART takes by differences of DHC otherwise: the core-core repulsion (each
// method's form), the resonance energy through the derivatives of the six-Gaussian overlaps
// (DERS), the electron-core attraction and the electron-electron repulsion through the
// derivatives of the pair's two-electron integrals (DELRI, DELMOL) from the local integrals that
// the energy evaluation left in the integral scratch file. DERS: one overlap derivative.
// Writes FORCE3, DERIVS (overlapDerivatives; the rest through DELRI and DELMOL), EXTRA
// (localIntegrals). Reads MOLMEC, NATORB, CORE, ALPHA, BETAS, IDEAS, TWOEL3, ALPHA3, BETA3, VSIPS,
// MULTIP, TEMP, NATYPE, KEYWRD, the integral scratch file.
#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/format.hpp"
#include "common/integrals.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/partab.hpp"
#include "optimize/analytic.hpp"

namespace quorb {

namespace {

constexpr int MAX_SP_ORBITALS = 4;  // s, px, py, pz: the orbitals the analytic path provides for
constexpr int MAX_SP_PAIRS = MAX_SP_ORBITALS * (MAX_SP_ORBITALS + 1) / 2;  // 10
constexpr double BOHR_SQUARED = 0.28001771388900004;  // 0.529167^2, Angstrom^2
constexpr double SHORT_DISTANCE = 1.0;  // Angstrom: an atom without orbitals has no core-core term within it
constexpr double GAUSSIAN_EXPONENT_FLOOR = -30.0;
constexpr double MINDO_GAMMA_RADIUS = 7.1995;  // eV Angstrom, half of 14.399
// A record whose distance differs by more than this (Angstrom) from the pair's belongs to another
// geometry: far below any step of an optimiser, far above the rounding of a rebuilt coordinate.
constexpr double RECORD_DISTANCE_TOLERANCE = 1.0e-6;

struct AnalytState {
    // per job
    JobMark job;
    bool uhf = false;
    // per call: the direction-free parts of the pair
    OverlapTermSums sums[2][2];  // [B's shell][A's shell], 0 s, 1 p
    Vec<double, MAX_SP_PAIRS * MAX_SP_PAIRS> attractionWeight, repulsionWeight;  // DELMOL order
};
AnalytState state;

// The distance-free parts of the 36 Gaussian term pairs of two orbital shells (exponents a of
// B's, b of A's): rho = ab / (a + b) and weight = cB cA (2 sqrt(ab) / (a + b))^1.5 f (f of
// OverlapTermSums). They depend on the two expansions only, so they are kept for the last few
// shell pairs and reused while the expansions in TEMP are the ones they were formed from.
struct TermPairs {
    double exponentB[STO_TERMS], exponentA[STO_TERMS], coefficientB[STO_TERMS], coefficientA[STO_TERMS];
    bool pOnB = false, pOnA = false;
    int count = 0;  // term pairs kept (those with a + b > 0)
    double rho[STO_TERMS * STO_TERMS], weight[STO_TERMS * STO_TERMS];
};
constexpr int KEPT_SHELL_PAIRS = 64;
struct TermPairStore {
    TermPairs kept[KEPT_SHELL_PAIRS];
    int used = 0, next = 0;  // entries filled; the one to replace next
};
TermPairStore termPairStore;  // kept across jobs: every use compares the expansions
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { termPairStore = TermPairStore{}; });

const TermPairs& termPairs(int r1, int r2);

struct Pair {
    int ZA, ZB, nA, nB;
    double R;
    Vec<double, 3> delta;  // xyz(:, B) - xyz(:, A)
};

void readPairRecord(const Pair& pair, BasicVecView<const int> pairAtoms);
void prepareOverlaps(const Pair& pair);
void prepareDensityWeights(const Pair& pair, ConstPackedView P, ConstPackedView PA, ConstPackedView PB);
void overlapDerivatives(const Pair& pair, int IX);
double multipoleCoreCore(const Pair& pair, double u);
double mindoCoreCore(const Pair& pair, double u);
bool resonanceFactors(const Pair& pair, Vec<double, 4>& betaA, Vec<double, 4>& betaB);
int pairCount(int n) { return n * (n + 1) / 2; }

}  // namespace

void ANALYT(ConstPackedView P, ConstPackedView PA, ConstPackedView PB, ConstMatView xyz,
            BasicVecView<const int> pairElements, BasicVecView<const int> pairAtoms, int IF, int IL, int JF,
            int JL, VecView G) {
    AnalyticPairTerms terms;
    analyticPairTerms(P, PA, PB, xyz, pairElements, pairAtoms, IF, IL, JF, JL, terms);
    for (int IX = 1; IX <= 3; ++IX)
        G(IX) = -(terms.coreCore(IX) + terms.resonance(IX) + terms.attraction(IX) + terms.repulsion(IX)) *
                KCAL_PER_EV;
}

void analyticPairTerms(ConstPackedView P, ConstPackedView PA, ConstPackedView PB, ConstMatView xyz,
                       BasicVecView<const int> pairElements, BasicVecView<const int> pairAtoms, int IF, int IL,
                       int JF, int JL, AnalyticPairTerms& terms) {
    if (state.job.firstInJob()) state.uhf = keyword("UHF");
    const bool mindo = MOLMEC.methodCode == METHOD_MINDO3;
    const CoreRecord& core = CORE;
    DerivsRecord& der = DERIVS;

    Pair pair;
    pair.ZA = pairElements(1);
    pair.ZB = pairElements(2);
    pair.nA = IL - IF + 1;
    pair.nB = JL - JF + 1;
    // The set-up refuses "ANALYT" for atoms with more than s and p orbitals.
    QUORB_BOUNDS(pair.nA >= 0 && pair.nA <= MAX_SP_ORBITALS && pair.nB >= 0 && pair.nB <= MAX_SP_ORBITALS);
    double R2 = 0.0;
    for (int c = 1; c <= 3; ++c) {
        pair.delta(c) = xyz(c, 2) - xyz(c, 1);
        R2 += pair.delta(c) * pair.delta(c);
    }
    pair.R = std::sqrt(R2);
    const double R = pair.R;
    const double Rb = R / BOHR_ANGSTROM;
    const int nA = pair.nA, nB = pair.nB;

    // Deliberate: without "UHF" the pair energy is twice its alpha part (as DHC forms it), so
    // the alpha density serves both spins; an open-shell density then counts as closed-shell.
    const ConstPackedView PBeta = state.uhf ? PB : PA;

    if (!mindo) readPairRecord(pair, pairAtoms);
    prepareOverlaps(pair);
    Vec<double, 4> betaA, betaB;
    const bool resonance = resonanceFactors(pair, betaA, betaB);
    if (!mindo) prepareDensityWeights(pair, P, PA, PBeta);

    // The integrals of the pair: B's orbitals after A's in the local numbering. An atom without
    // orbitals still has its core, which acts like an s charge: its (ss| ) integrals are formed
    // too, so each range holds at least one orbital.
    const int integralsA = std::max(nA, 1), integralsB = std::max(nB, 1);

    for (int IX = 1; IX <= 3; ++IX) {
        FORCE3.derivativeDirection = IX;
        const double axisDelta = pair.delta(IX);
        const double u = axisDelta / R;  // dR / dx of B

        overlapDerivatives(pair, IX);
        if (!mindo) {
            DELRI(der.localIntegralDerivatives, pair.ZB, pair.ZA, Rb, axisDelta);
            int count = 0;
            DELMOL(xyz, 2, 1, pair.ZB, pair.ZA, nA + 1, nA + integralsB, 1, integralsA, IX, R, axisDelta, count);
        }

        // Core-core repulsion.
        terms.coreCore(IX) = mindo ? mindoCoreCore(pair, u) : multipoleCoreCore(pair, u);

        // Resonance: the overlap derivatives times the pair's resonance factors and densities.
        double E1 = 0.0;
        if (resonance) {
            int k = 0;
            for (int b = 0; b < nB; ++b)
                for (int a = 0; a < nA; ++a)
                    E1 += (betaB(b + 1) + betaA(a + 1)) * P(packedIndex(nA + 1 + b, 1 + a)) *
                          der.overlapDerivatives(++k);
        }
        terms.resonance(IX) = E1;

        // Attraction and repulsion.
        double attraction = 0.0, repulsion = 0.0;
        if (!mindo) {
            const int count = pairCount(integralsB) * pairCount(integralsA);
            for (int n = 1; n <= count; ++n) {
                attraction += state.attractionWeight(n) * der.pairIntegralDerivatives(n);
                repulsion += state.repulsionWeight(n) * der.pairIntegralDerivatives(n);
            }
        } else {
            // One gamma for every orbital pair: Gp = -d gamma / dx of B.
            const double fA = TWOEL3.oneCentreRepulsion(pair.ZA), fB = TWOEL3.oneCentreRepulsion(pair.ZB);
            double Gp = 0.0;
            if (fA > 0.0 && fB > 0.0) {
                const double rho = MINDO_GAMMA_RADIUS / fA + MINDO_GAMMA_RADIUS / fB;
                const double q = R * R + rho * rho;
                Gp = u * COULOMB_EV_ANGSTROM * R / (q * std::sqrt(q));
            }
            double onA = 0.0, onB = 0.0;
            for (int k = 1; k <= nA; ++k) onA += P(packedIndex(k, k));
            for (int i = nA + 1; i <= nA + nB; ++i) onB += P(packedIndex(i, i));
            attraction = Gp * (core.coreCharge(pair.ZB) * onA + core.coreCharge(pair.ZA) * onB);
            for (int i = nA + 1; i <= nA + nB; ++i)
                for (int k = 1; k <= nA; ++k) {
                    const int ik = packedIndex(i, k);
                    repulsion += Gp * (-P(packedIndex(i, i)) * P(packedIndex(k, k)) + PA(ik) * PA(ik) +
                                       PBeta(ik) * PBeta(ik));
                }
        }
        terms.attraction(IX) = attraction;
        terms.repulsion(IX) = repulsion;
    }
}

// DERS, with the term sums of its orbital pair: a0 = 0.529167 Angstrom (the distance of the
// overlaps' exponent, R2b = R^2 / a0^2), g = 1.88976 per Angstrom (the factor with which the
// overlaps turn each coordinate difference of a p orbital into bohr), rho the reduced exponent,
// m_k the moments of OverlapTermSums, c1 and c2 the cross deltas:
//   1  s, s                          -2 axisDelta m1 / a0^2
//   2  s, p (A's direction not IX)   -4 axisDelta c1 g m2 / a0^2
//   3  s, p (A's direction IX)       2 g m1 - 4 axisDelta^2 g m2 / a0^2
//   4  p, s (B's direction not IX)   +4 axisDelta c1 g m2 / a0^2
//   5  p, s (B's direction IX)       -(2 g m1 - 4 axisDelta^2 g m2 / a0^2)
//   6  p, p, different, one is IX    -4 c1 g^2 (m2 - 2 axisDelta^2 m3 / a0^2)
//   7  p, p, different, neither IX   +8 axisDelta c1 c2 g^2 m3 / a0^2
//   8  p, p, same, not IX            -(8 axisDelta / a0^2) (0.5 m2 - c1^2 g^2 m3)
//   9  p, p, same, IX                -8 axisDelta (g^2 m2 + 0.5 m2 / a0^2 - axisDelta^2 g^2 m3 / a0^2)
// which is, term pair by term pair, the case factor times the term's overlap.
// Deliberate: g, not 1 / a0, wherever the overlaps have g: with 1 / a0 in its place (2.4E-6
// apart) the derivatives of the s-p and p-p overlaps would not be those of the overlaps the
// energy uses, by up to 1E-3 of a resonance term where its parts cancel.
void DERS(const OverlapTermSums& sums, double axisDelta, double crossDelta1, double crossDelta2, int caseCode,
          int k) {
    constexpr double a02 = BOHR_SQUARED;
    constexpr double g = BOHR_PER_ANGSTROM_GAUSSIAN;
    constexpr double g2 = BOHR_PER_ANGSTROM_GAUSSIAN_SQUARED;
    const double m1 = sums.moment(1), m2 = sums.moment(2), m3 = sums.moment(3);
    const double ad = axisDelta, c1 = crossDelta1, c2 = crossDelta2;
    double F = 0.0;
    switch (caseCode) {
        case 2: F = -4.0 * ad * c1 * g * m2 / a02; break;
        case 3: F = 2.0 * g * m1 - 4.0 * ad * ad * g * m2 / a02; break;
        case 4: F = 4.0 * ad * c1 * g * m2 / a02; break;
        case 5: F = -(2.0 * g * m1 - 4.0 * ad * ad * g * m2 / a02); break;
        case 6: F = -4.0 * c1 * g2 * (m2 - 2.0 * ad * ad * m3 / a02); break;
        case 7: F = 8.0 * ad * c1 * c2 * g2 * m3 / a02; break;
        case 8: F = -(8.0 * ad / a02) * (0.5 * m2 - c1 * c1 * g2 * m3); break;
        case 9: F = -8.0 * ad * (g2 * m2 + 0.5 * m2 / a02 - ad * ad * g2 * m3 / a02); break;
        default: F = -2.0 * ad * m1 / a02; break;
    }
    DERIVS.overlapDerivatives(k) += F;
}

void overlapTermSums(int r1, int r2, double R2b, OverlapTermSums& sums) {
    const TermPairs& t = termPairs(r1, r2);
    sums.moment.fill(0.0);
    for (int n = 0; n < t.count; ++n) {
        const double rho = t.rho[n];
        const double w = rho * R2b;
        // The rule of the Gaussian overlaps themselves: a term pair this far apart is 0.
        if (w >= 90.0) continue;
        const double g = t.weight[n] * std::exp(-w);
        sums.moment(1) += g * rho;
        sums.moment(2) += g * rho * rho;
        sums.moment(3) += g * rho * rho * rho;
    }
}

namespace {

// The term pairs of B's slot r1 and A's slot r2, from the store when an entry holds the same
// expansions (the comparison guards against TEMP being refilled).
const TermPairs& termPairs(int r1, int r2) {
    const TempRecord& temp = TEMP;
    // p slots follow an element's s slot, which is the first of every four.
    const bool pOnB = (r1 - 1) % 4 != 0, pOnA = (r2 - 1) % 4 != 0;
    TermPairStore& store = termPairStore;
    const auto same = [&](const TermPairs& t) {
        if (t.pOnB != pOnB || t.pOnA != pOnA) return false;
        for (int k = 1; k <= STO_TERMS; ++k)
            if (t.exponentB[k - 1] != temp.gaussianExponent(r1, k) || t.exponentA[k - 1] != temp.gaussianExponent(r2, k) ||
                t.coefficientB[k - 1] != temp.gaussianCoefficient(r1, k) ||
                t.coefficientA[k - 1] != temp.gaussianCoefficient(r2, k))
                return false;
        return true;
    };
    for (int e = 0; e < store.used; ++e)
        if (same(store.kept[e])) return store.kept[e];

    const int entry = store.next;
    store.next = (entry + 1) % KEPT_SHELL_PAIRS;
    store.used = std::max(store.used, entry + 1);
    TermPairs& t = store.kept[entry];
    t.pOnB = pOnB;
    t.pOnA = pOnA;
    t.count = 0;
    for (int k = 1; k <= STO_TERMS; ++k) {
        t.exponentB[k - 1] = temp.gaussianExponent(r1, k);
        t.exponentA[k - 1] = temp.gaussianExponent(r2, k);
        t.coefficientB[k - 1] = temp.gaussianCoefficient(r1, k);
        t.coefficientA[k - 1] = temp.gaussianCoefficient(r2, k);
    }
    for (int p = 0; p < STO_TERMS; ++p) {
        const double a = t.exponentB[p];
        for (int q = 0; q < STO_TERMS; ++q) {
            const double b = t.exponentA[q];
            const double apb = a + b;
            if (apb <= 0.0) continue;
            const double base = 2.0 * std::sqrt(a * b) / apb;
            double weight = t.coefficientB[p] * t.coefficientA[q] * base * std::sqrt(base);
            if (pOnB) weight /= std::sqrt(a);
            if (pOnA) weight /= std::sqrt(b);
            t.rho[t.count] = a * b / apb;
            t.weight[t.count] = weight;
            ++t.count;
        }
    }
    return t;
}

// The pair's record of local integrals, checked against the pair: B (ROTATE's first atom), A,
// their distance.
void readPairRecord(const Pair& pair, BasicVecView<const int> pairAtoms) {
    const int atomA = pairAtoms(1), atomB = pairAtoms(2);
    IntegralScratchRecord record;
    if (!readIntegralScratch(record)) {
        stopWithLines({"", " ANALYTICAL DERIVATIVES: NO INTEGRAL RECORD IS LEFT FOR ATOMS" + I(atomB, 4) + " AND" +
                               I(atomA, 4) + " AT" + F(pair.R, 11, 6) + " ANGSTROMS",
                       " THE INTEGRALS OF THE LAST ENERGY EVALUATION DO NOT COVER THIS PAIR"});
    }
    if (record.firstAtom != atomB || record.secondAtom != atomA ||
        std::fabs(record.distance - pair.R) > RECORD_DISTANCE_TOLERANCE) {
        stopWithLines({"", " ANALYTICAL DERIVATIVES: THE INTEGRAL RECORD READ FOR ATOMS" + I(atomB, 4) + " AND" +
                               I(atomA, 4) + " AT" + F(pair.R, 11, 6) + " ANGSTROMS",
                       " BELONGS TO ATOMS" + I(record.firstAtom, 4) + " AND" + I(record.secondAtom, 4) + " AT" +
                           F(record.distance, 11, 6) + " ANGSTROMS"});
    }
    EXTRA.localIntegrals = record.localIntegrals;
}

// The term sums of every shell pair the two atoms have, unless the overlaps of the energy are
// zero for the pair (and with them their derivatives).
bool overlapsOn(const Pair& pair) {
    // A capped bond has no resonance term, as in the pair energy.
    if (pair.ZA == CAPPED_BOND || pair.ZB == CAPPED_BOND) return false;
    return pair.nA > 0 && pair.nB > 0 && !overlapsVanish(pair.ZA, pair.ZB, pair.R);
}

void prepareOverlaps(const Pair& pair) {
    if (!overlapsOn(pair)) return;
    const double R2b = pair.R * pair.R / BOHR_SQUARED;
    const int slotA = gaussianSlot(pair.ZA), slotB = gaussianSlot(pair.ZB);
    for (int shellB = 0; shellB <= (pair.nB > 1 ? 1 : 0); ++shellB)
        for (int shellA = 0; shellA <= (pair.nA > 1 ? 1 : 0); ++shellA)
            overlapTermSums(slotB + shellB, slotA + shellA, R2b, state.sums[shellB][shellA]);
}

// The overlap derivatives of the direction IX, each by its case (B's orbital outer, A's inner).
void overlapDerivatives(const Pair& pair, int IX) {
    DerivsRecord& der = DERIVS;
    der.overlapDerivatives.fill(0.0);
    if (!overlapsOn(pair)) return;
    const double axisDelta = pair.delta(IX);
    // The derivatives proportional to axisDelta are skipped for a pair perpendicular to IX.
    // Deliberate: only for exactly 0, where they are 0. A skip below some 1E-6 Angstrom would
    // drop up to 1E-6 x a second derivative of the pair energy, which lever arms of a few
    // Angstrom turn into errors above 1E-3 kcal/mol per radian for the dihedrals of a nearly
    // planar molecule.
    const bool perpendicular = axisDelta == 0.0;
    int k = 0;
    for (int b = 0; b < pair.nB; ++b) {
        for (int a = 0; a < pair.nA; ++a) {
            ++k;
            const OverlapTermSums& sums = state.sums[b > 0][a > 0];
            const int c = b, d = a;  // the p directions of B's and A's orbital
            if (b == 0 && a == 0) {
                if (!perpendicular) DERS(sums, axisDelta, 0.0, 0.0, 1, k);
            } else if (b == 0) {
                if (d == IX)
                    DERS(sums, axisDelta, 0.0, 0.0, 3, k);
                else if (!perpendicular)
                    DERS(sums, axisDelta, pair.delta(d), 0.0, 2, k);
            } else if (a == 0) {
                if (c == IX)
                    DERS(sums, axisDelta, 0.0, 0.0, 5, k);
                else if (!perpendicular)
                    DERS(sums, axisDelta, pair.delta(c), 0.0, 4, k);
            } else if (c == d) {
                if (c == IX)
                    DERS(sums, axisDelta, 0.0, 0.0, 9, k);
                else if (!perpendicular)
                    DERS(sums, axisDelta, pair.delta(c), 0.0, 8, k);
            } else if (c == IX || d == IX) {
                DERS(sums, axisDelta, pair.delta(c == IX ? d : c), 0.0, 6, k);
            } else if (!perpendicular) {
                DERS(sums, axisDelta, pair.delta(c), pair.delta(d), 7, k);
            }
        }
    }
}

// Resonance factors per orbital offset (s, p, p, p) of A and B; false when the pair has no
// resonance term (a capped bond, an atom without orbitals, a MINDO/3 pair outside its tables).
bool resonanceFactors(const Pair& pair, Vec<double, 4>& betaA, Vec<double, 4>& betaB) {
    if (!overlapsOn(pair)) return false;
    if (MOLMEC.methodCode == METHOD_MINDO3) {
        const int m = std::max(pair.ZA, pair.ZB), n = std::min(pair.ZA, pair.ZB);
        // Deliberate: no pair beta exists past the MINDO/3 table (elements 1..17); the energy
        // stops on such a pair of atoms with orbitals.
        if (m > MINDO3_ELEMENT_LIMIT) return false;
        const double beta = BETA3.pairBeta(packedIndex(m, n));
        betaA(1) = 2.0 * beta * VSIPS.ionizationS(pair.ZA);
        betaB(1) = 2.0 * beta * VSIPS.ionizationS(pair.ZB);
        for (int o = 2; o <= 4; ++o) {
            betaA(o) = 2.0 * beta * VSIPS.ionizationP(pair.ZA);
            betaB(o) = 2.0 * beta * VSIPS.ionizationP(pair.ZB);
        }
        return true;
    }
    betaA(1) = BETAS.BETAS(pair.ZA);
    betaB(1) = BETAS.BETAS(pair.ZB);
    for (int o = 2; o <= 4; ++o) {
        betaA(o) = BETAS.BETAP(pair.ZA);
        betaB(o) = BETAS.BETAP(pair.ZB);
    }
    return true;
}

// The weights of the integral derivatives in the attraction and the repulsion, in the order of
// DELMOL (B's pairs ij outer, A's pairs kl inner, i <= j, k <= l); w = 2 for a pair of two
// different orbitals, 1 for an orbital with itself. The attraction takes B's core as an s charge
// against A's pairs (ij = ss of B) and A's core against B's pairs (kl = ss of A).
void prepareDensityWeights(const Pair& pair, ConstPackedView P, ConstPackedView PA, ConstPackedView PB) {
    const int nA = pair.nA, nB = pair.nB;
    const double ZcA = CORE.coreCharge(pair.ZA), ZcB = CORE.coreCharge(pair.ZB);
    const int integralsA = std::max(nA, 1), integralsB = std::max(nB, 1);
    const auto at = [](ConstPackedView M, int i, int j) { return M(packedIndexAny(i, j)); };
    int n = 0;
    for (int i = 1; i <= integralsB; ++i)
        for (int j = i; j <= integralsB; ++j)
            for (int k = 1; k <= integralsA; ++k)
                for (int l = k; l <= integralsA; ++l) {
                    ++n;
                    const bool onB = j <= nB, onA = l <= nA;  // the pair's orbitals exist
                    const double wij = i == j ? 1.0 : 2.0, wkl = k == l ? 1.0 : 2.0;
                    const int bi = nA + i, bj = nA + j;  // B's orbitals in the local numbering
                    double attraction = 0.0, repulsion = 0.0;
                    if (i == 1 && j == 1 && onA) attraction -= ZcB * wkl * at(P, k, l);
                    if (k == 1 && l == 1 && onB) attraction -= ZcA * wij * at(P, bi, bj);
                    if (onA && onB) {
                        const double exchange = at(PA, bi, k) * at(PA, bj, l) + at(PA, bi, l) * at(PA, bj, k) +
                                                at(PB, bi, k) * at(PB, bj, l) + at(PB, bi, l) * at(PB, bj, k);
                        repulsion = wij * wkl * (at(P, bi, bj) * at(P, k, l) - 0.5 * exchange);
                    }
                    state.attractionWeight(n) = attraction;
                    state.repulsionWeight(n) = repulsion;
                }
}

// Core-core repulsion of MNDO, AM1 and PM3: C gamma (1 + |f|) with the exponential terms f of
// the pair, and the Gaussian terms of AM1 and PM3; gamma = (ss|ss) from the pair's record.
double multipoleCoreCore(const Pair& pair, double u) {
    const int ZA = pair.ZA, ZB = pair.ZB;
    const double R = pair.R;
    if (R < SHORT_DISTANCE && (NATORB.orbitalCount(ZA) == 0 || NATORB.orbitalCount(ZB) == 0)) return 0.0;
    const double C = CORE.coreCharge(ZA) * CORE.coreCharge(ZB);
    const double gamma = EXTRA.localIntegrals(1);
    const double dgamma = DERIVS.localIntegralDerivatives(1);
    const double alphaA = ALPHA.ALP(ZA), alphaB = ALPHA.ALP(ZB);
    double EC = 0.0;
    const bool nhOrOh = (ZA == 1 && (ZB == 7 || ZB == 8)) || (ZB == 1 && (ZA == 7 || ZA == 8));
    if (nhOrOh) {
        const double alphaX = ZA == 1 ? alphaB : alphaA, alphaH = ZA == 1 ? alphaA : alphaB;
        const double eX = std::exp(-alphaX * R), eH = std::exp(-alphaH * R);
        EC = C * (dgamma * (1.0 + R * eX + eH) - gamma * u * ((alphaX * R - 1.0) * eX + alphaH * eH));
    } else {
        const double eA = std::exp(-alphaA * R), eB = std::exp(-alphaB * R);
        EC = C * dgamma + std::fabs(C) * dgamma * (eA + eB) - std::fabs(C) * gamma * u * (alphaA * eA + alphaB * eB);
    }

    const int method = MOLMEC.methodCode;
    if (method == METHOD_AM1 || method == METHOD_PM3) {
        for (const auto& [el, partner] : {std::pair{ZA, ZB}, std::pair{ZB, ZA}}) {
            const GaussianCoreTerms t = pairGaussianTerms(el, partner);
            for (int k = 1; k <= MAX_GAUSSIAN_TERMS; ++k) {
                if (std::fabs(t.factor(k)) <= 0.0) continue;
                const double d = R - t.centre(k);
                const double e = std::max(-t.exponent(k) * d * d, GAUSSIAN_EXPONENT_FLOOR);
                EC -= C * u * t.factor(k) * std::exp(e) * (1.0 / (R * R) + 2.0 * t.exponent(k) * d / R);
            }
        }
    }
    return EC;
}

// Core-core repulsion of MINDO/3: C gamma + |(14.399 / R - gamma) C f| with the pair's f.
double mindoCoreCore(const Pair& pair, double u) {
    const int ZA = pair.ZA, ZB = pair.ZB;
    const double R = pair.R;
    const bool orbitalsA = NATORB.orbitalCount(ZA) > 0, orbitalsB = NATORB.orbitalCount(ZB) > 0;
    const double C = CORE.coreCharge(ZA) * CORE.coreCharge(ZB);
    // gamma = 14.399 / sqrt(q); Q = q^-1.5. Without a one-centre repulsion gamma is 0 (as the
    // energy takes it), the limit a2 -> infinity.
    const double fA = TWOEL3.oneCentreRepulsion(ZA), fB = TWOEL3.oneCentreRepulsion(ZB);
    double Q = 0.0, inverseRootQ = 0.0;
    if (fA > 0.0 && fB > 0.0) {
        const double rho = MINDO_GAMMA_RADIUS / fA + MINDO_GAMMA_RADIUS / fB;
        const double q = R * R + rho * rho;
        inverseRootQ = 1.0 / std::sqrt(q);
        Q = inverseRootQ / q;
    }
    const double coreFactor = u * C * COULOMB_EV_ANGSTROM;
    const double absCoreFactor = std::fabs(C) * u * COULOMB_EV_ANGSTROM;
    const int m = std::max(ZA, ZB), n = std::min(ZA, ZB);
    const int p = m <= MINDO3_ELEMENT_LIMIT ? packedIndex(m, n) : 0;

    if (p == 22 || p == 29) {  // N-H, O-H
        const double alpha = ALPHA3.pairAlpha(p);
        return -alpha * coreFactor * std::exp(-R) * (1.0 / R + 1.0 / (R * R) - R * Q - inverseRootQ) -
               R * coreFactor * Q;
    }
    if (R < SHORT_DISTANCE && (!orbitalsA || !orbitalsB)) return 0.0;
    if (p != 0) {
        const double alpha = ALPHA3.pairAlpha(p);
        return -coreFactor * std::exp(-alpha * R) * (1.0 / (R * R) - R * Q + alpha / R - alpha * inverseRootQ) -
               R * coreFactor * Q;
    }
    // An element beyond the tables (in practice an atom without orbitals): its own exponent,
    // while an atom with orbitals adds no term, as in the energy.
    // Deliberate: no exponent of 100 for the atom with orbitals and no cap of the exponents at
    // 20; those would add exp(-20) terms and cut terms that the energy has, so this would not
    // be the derivative of the energy.
    const double alphaB = ALPHA.ALP(ZB), alphaA = ALPHA.ALP(ZA);
    const double E = orbitalsB ? 0.0 : std::exp(-alphaB * R);
    const double F = orbitalsA ? 0.0 : std::exp(-alphaA * R);
    return -(E + F) * absCoreFactor * (1.0 / (R * R) - R * Q) -
           absCoreFactor * (1.0 / R - inverseRootQ) * (alphaB * E + alphaA * F) - R * coreFactor * Q;
}

}  // namespace
}  // namespace quorb
