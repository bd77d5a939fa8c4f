// Overlap integrals between the valence Slater orbitals of two atoms: DIAT chooses the method
// (general expansion SS with BFN, closed formulas DIAT2 with SET and BINTGS, or the Gaussian
// expansions of GOVER with "ANALYT") and rotates the local overlaps into the molecular frame with
// the coefficients of COE. Writes SETC. Reads EXPONT, KEYWRD, NUMCAL.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <vector>

#include "common/constants.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"

namespace quorb {

namespace {

// Principal quantum number of the valence shell used for the overlaps; 0 = no overlaps.
int principalQuantumNumber(int el) {
    if (el == 1) return 1;
    if (el >= 3 && el <= 9) return 2;
    if (el >= 12 && el <= 17) return 3;
    if (el >= 20 && el <= 35) return 4;
    if (el >= 37 && el <= 54) return 5;
    if (el >= 55 && el <= 86) return 6;
    if (el == CAPPED_BOND) return 3;
    return 0;
}

// The cut of overlapsVanish for the principal quantum numbers of the two elements.
bool overlapsVanishFor(int na, int nb, double R) { return R >= 10.0 || na == 0 || nb == 0 || R < double(0.001f); }

// Orbital (1..9) of local component k (1..5) of shell l (1 = s, 2 = p, 3 = d); 0 = none.
constexpr int LOCAL_ORBITAL_POSITIONS[3][5] = {{0, 0, 1, 0, 0}, {0, 3, 4, 2, 0}, {9, 8, 7, 6, 5}};
constexpr int localOrbitalPosition(int l, int k) { return LOCAL_ORBITAL_POSITIONS[l - 1][k - 1]; }

// angularFactor(l+1, m+1, power+1) of the general expansion.
double angularFactor(int l1, int m1, int power1) {
    if (power1 == 1) {
        if (l1 == 1 && m1 == 1) return 1.0;
        if (l1 == 2 && (m1 == 1 || m1 == 2)) return 1.0;
        if (l1 == 3 && m1 == 1) return 1.5;
        if (l1 == 3 && m1 == 2) return 1.73205;
        if (l1 == 3 && m1 == 3) return 1.224745;
    }
    if (l1 == 3 && m1 == 1 && power1 == 3) return -0.5;
    return 0.0;
}

struct Tables {
    double binomial[13][13]{};   // C(n, k), n up to 12
    double factorial[16]{};      // 0! .. 15!
    Tables() {
        for (int n = 0; n <= 12; ++n) {
            binomial[n][0] = 1.0;
            for (int k = 1; k <= n; ++k) binomial[n][k] = binomial[n - 1][k - 1] + (k <= n - 1 ? binomial[n - 1][k] : 0.0);
        }
        factorial[0] = 1.0;
        for (int i = 1; i <= 15; ++i) factorial[i] = factorial[i - 1] * i;
    }
};
const Tables& tables() {
    static const Tables t;
    return t;
}

// The factors of an overlap that do not depend on the distance: the exponents' powers, the power
// of two and the normalising root of the expansion's shells. A pair's evaluations at displaced
// geometries (and pairs of the same elements) meet the same few sets, so the last ones are kept.
struct ShellFactorsKey {
    int na = -1, nb = -1, la = -1, lb = -1, m = -1;
    double za = 0.0, zb = 0.0;
    bool operator==(const ShellFactorsKey&) const = default;
};
struct ShellFactors {
    double powerA = 0.0, powerB = 0.0, powerOfTwo = 0.0, root = 0.0;
};
constexpr int KEPT_SHELL_FACTORS = 16;

struct DiatState {
    JobMark job;  // per job
    bool analytic = false;
    // Deliberate: filled by rotationCoefficients without the zero fill of COE. The entries it
    // never writes stay zero from here on, and the shells of a lower period than the last pair's
    // keep stale values that are read only for a pair with those shells, which writes them anew.
    RotationCoefficients C;
    LocalOverlaps local;
    // Kept across jobs on purpose (each set is a function of its key alone).
    ShellFactorsKey factorKey[KEPT_SHELL_FACTORS];
    ShellFactors factors[KEPT_SHELL_FACTORS];
    int nextFactors = 0;  // the slot the next new set takes, round robin
    int lastFactors = 0;  // the slot of the set found or made last
};
DiatState state;

const ShellFactors& shellFactors(int na, int nb, int la, int lb, int m, double za, double zb) {
    const ShellFactorsKey key{na, nb, la, lb, m, za, zb};
    // The set found last comes first: a pair's overlaps ask for the same few in turn.
    if (state.factorKey[state.lastFactors] == key) return state.factors[state.lastFactors];
    for (int k = 0; k < KEPT_SHELL_FACTORS; ++k)
        if (state.factorKey[k] == key) {
            state.lastFactors = k;
            return state.factors[k];
        }
    const Tables& t = tables();
    const int k = state.nextFactors;
    state.nextFactors = (k + 1) % KEPT_SHELL_FACTORS;
    state.factorKey[k] = key;
    state.lastFactors = k;
    ShellFactors& f = state.factors[k];
    f.powerA = std::pow(za, na);
    f.powerB = std::pow(zb, nb);
    f.powerOfTwo = std::pow(2.0, m + 1);
    f.root = std::sqrt((2 * la + 1) * (2 * lb + 1) * za * zb / (t.factorial[2 * na] * t.factorial[2 * nb]));
    return f;
}

void prepareJob() {
    state.analytic = keyword("ANALYT");
}

// COE without its zero fill: writes the entries that can be non-zero for shells up to
// max(na, nb), and R.
void rotationCoefficients(double x1, double y1, double z1, double x2, double y2, double z2, int na, int nb,
                          RotationCoefficients& C, double& R);

// The overlaps of shell I of atom i with shell J of atom j in the molecular frame, from their
// local sigma, pi and delta overlaps. The shells are template arguments so that the loops and
// the orbital positions are fixed when compiled.
template <int I, int J>
void rotateShells(LocalOverlaps& S, const RotationCoefficients& C, MatView block) {
    const double a = (J == 2) ? -1.0 : 1.0;
    const double b = (J == 3) ? -1.0 : 1.0;
    const double sigma = localOverlap(S, I, J, 1);
    const double pi = localOverlap(S, I, J, 2);
    const double delta = localOverlap(S, I, J, 3);
    for (int K = 4 - I; K <= 2 + I; ++K) {
        for (int L = 4 - J; L <= 2 + J; ++L) {
            block(localOrbitalPosition(I, K), localOrbitalPosition(J, L)) =
                a * sigma * C(I, K, 3) * C(J, L, 3) +
                b * pi * (C(I, K, 2) * C(J, L, 2) + C(I, K, 4) * C(J, L, 4)) +
                delta * (C(I, K, 1) * C(J, L, 1) + C(I, K, 5) * C(J, L, 5));
        }
    }
}

void rotateShellPair(int I, int J, LocalOverlaps& S, const RotationCoefficients& C, MatView block) {
    switch (3 * (I - 1) + J) {
        case 1: return rotateShells<1, 1>(S, C, block);
        case 2: return rotateShells<1, 2>(S, C, block);
        case 3: return rotateShells<1, 3>(S, C, block);
        case 4: return rotateShells<2, 1>(S, C, block);
        case 5: return rotateShells<2, 2>(S, C, block);
        case 6: return rotateShells<2, 3>(S, C, block);
        case 7: return rotateShells<3, 1>(S, C, block);
        case 8: return rotateShells<3, 2>(S, C, block);
        default: return rotateShells<3, 3>(S, C, block);
    }
}

// i! (k + i + 1) of the series of B_k, k up to 12, i up to 15 (whole numbers below 2^53, exact).
struct SeriesDenominators {
    double value[13][16]{};
    constexpr SeriesDenominators() {
        double factorial = 1.0;
        for (int i = 0; i <= 15; ++i) {
            if (i > 0) factorial = factorial * i;
            for (int k = 0; k <= 12; ++k) value[k][i] = factorial * (k + i + 1);
        }
    }
};
constexpr SeriesDenominators SERIES_DENOMINATORS;

// B_k(0) = 2 / (k + 1) for k even, 0 for k odd, k up to 12.
constexpr double SMALL_ARGUMENT_B[13] = {2.0 / 1, 0.0, 2.0 / 3, 0.0, 2.0 / 5,  0.0, 2.0 / 7,
                                         0.0,     2.0 / 9, 0.0, 2.0 / 11, 0.0, 2.0 / 13};

// Which range rule the B integrals follow.
enum class BRule { Bfn, Bintgs };

// B_0(x) .. B_K(x) into b[0..K].
void bIntegrals(double x, int K, BRule rule, double* b) {
    const double ax = std::fabs(x);
    if (ax <= 1e-6) {
        for (int k = 0; k <= K; ++k) b[k] = SMALL_ARGUMENT_B[k];
        return;
    }
    bool recursion = ax > 3.0;
    if (rule == BRule::Bintgs) {
        recursion = recursion || (ax > 2.0 && ax <= 3.0 && K < 11) || (ax > 1.0 && ax <= 2.0 && K < 8) ||
                    (ax > 0.5 && ax <= 1.0 && K < 6);
    }
    if (recursion) {
        const double ex = std::exp(x);
        const double emx = 1.0 / ex;
        b[0] = (ex - emx) / x;
        double sign = 1.0;
        for (int k = 1; k <= K; ++k) {
            sign = -sign;
            b[k] = (sign * ex + k * b[k - 1] - emx) / x;
        }
        return;
    }
    const int M = ax > 2.0 ? 15 : ax > 1.0 ? 12 : ax > 0.5 ? 7 : 6;
    for (int k = 0; k <= K; ++k) {
        double sum = 0.0;
        double power = 1.0;  // (-x)^i
        for (int i = 0; i <= M; ++i) {
            if ((k + i) % 2 == 0) sum += 2.0 * power / SERIES_DENOMINATORS.value[k][i];
            power *= -x;
        }
        b[k] = sum;
    }
}

// A_0(x) .. A_K(x) into a[0..K].
void aIntegrals(double x, int K, double* a) {
    const double ex = std::exp(-x);
    a[0] = ex / x;
    for (int k = 1; k <= K; ++k) a[k] = (k * a[k - 1] + ex) / x;
}

// Class of an element below argon for the closed formulas; 0 = none.
int closedFormulaClass(int el) {
    static constexpr int table[18] = {0, 1, 0, 2, 2, 3, 4, 5, 6, 7, 0, 8, 8, 8, 9, 10, 11, 12};
    return (el >= 1 && el <= 17) ? table[el] : 0;
}

int periodOfClass(int c) { return c == 1 ? 1 : c <= 7 ? 2 : 3; }

// Closed-formula case of two principal quantum numbers: (1,1) 1, (2,1) 2, (3,1) 3, (2,2) 4,
// (3,2) 5, (3,3) 6.
int closedFormulaCase(int n1, int n2) {
    const int hi = std::max(n1, n2), lo = std::min(n1, n2);
    if (lo == 1) return hi;       // 1, 2, 3
    return hi + lo;               // (2,2) 4, (3,2) 5, (3,3) 6
}

struct Expansion;
const Expansion& tabledExpansion(int na, int nb, int la, int lb, int m);
double expansionOverlap(const Expansion& e, int na, int nb, const ShellFactors& f, double distanceBohr,
                        ConstVecView a, ConstVecView b, bool oddBTurned);

// What one closed-formula overlap of an element pair needs besides the auxiliary integrals.
struct ClosedShellPair {
    ShellFactors factors;
    const Expansion* expansion = nullptr;  // into the kept table of expansions
};

// One closed-formula overlap from the auxiliary integrals that SET left in SETC: the general
// expansion with A and B of the ordered pair, B turned to the argument of atom i first.
double closedOverlap(int na, int nb, const ClosedShellPair& shells, double X) {
    const SetcRecord& sc = SETC;
    // SET's argument is X (e2 - e1) / 2 with e1 the exponent of the lower atomic number; the
    // expansion wants X (zi - zj) / 2, so B_k changes sign with k odd when i came first.
    return expansionOverlap(*shells.expansion, na, nb, shells.factors, X, ConstVecView(sc.auxiliaryA.ptr(), 7),
                            ConstVecView(sc.auxiliaryB.ptr(), 7), sc.setOrder1 == 1);
}

// The shell factors and expansions of the closed-formula overlaps of one element pair below argon,
// kept with the exponents they were made for (compared bit for bit): a pair's evaluations, and
// every pair of the same elements, find them here at once.
struct ClosedPairFactors {
    bool made = false;
    std::uint64_t zsi = 0, zpi = 0, zsj = 0, zpj = 0;
    ClosedShellPair ss, ps, sp, ppSigma, ppPi;
};
// Kept across jobs on purpose (each set is a function of its exponents alone).
ClosedPairFactors closedPairFactors[18][18];

const ClosedPairFactors& closedFactorsOf(int ni, int nj, int na, int nb, double zsi, double zpi, double zsj,
                                         double zpj) {
    ClosedPairFactors& p = closedPairFactors[ni][nj];
    const auto bits = [](double z) { return std::bit_cast<std::uint64_t>(z); };
    if (p.made && p.zsi == bits(zsi) && p.zpi == bits(zpi) && p.zsj == bits(zsj) && p.zpj == bits(zpj)) return p;
    p.made = true;
    p.zsi = bits(zsi);
    p.zpi = bits(zpi);
    p.zsj = bits(zsj);
    p.zpj = bits(zpj);
    const auto shells = [&](int la, int lb, int m, double za, double zb) {
        return ClosedShellPair{shellFactors(na, nb, la, lb, m, za, zb), &tabledExpansion(na, nb, la, lb, m)};
    };
    // Only the shell pairs DIAT2 evaluates (hydrogen has no p shell there).
    p.ss = shells(0, 0, 0, zsi, zsj);
    if (ni != 1) p.ps = shells(1, 0, 0, zpi, zsj);
    if (nj != 1) p.sp = shells(0, 1, 0, zsi, zpj);
    if (ni != 1 && nj != 1) {
        p.ppSigma = shells(1, 1, 0, zpi, zpj);
        p.ppPi = shells(1, 1, 1, zpi, zpj);
    }
    return p;
}

}  // namespace

bool overlapsVanish(int ni, int nj, double R) {
    return overlapsVanishFor(principalQuantumNumber(ni), principalQuantumNumber(nj), R);
}

void DIAT(int ni, int nj, ConstVecView xi, ConstVecView xj, MatView block) {
    const ExpontRecord& ex = EXPONT;
    if (state.job.firstInJob()) prepareJob();

    for (int l = 1; l <= 9; ++l) std::fill_n(block.column(l), 9, 0.0);
    const int na = principalQuantumNumber(ni);
    const int nb = principalQuantumNumber(nj);
    double R = 0.0;
    rotationCoefficients(xi(1), xi(2), xi(3), xj(1), xj(2), xj(3), na, nb, state.C, R);
    if (overlapsVanishFor(na, nb, R)) return;

    const int IA = std::min(na, 3);
    const int IB = std::min(nb, 3);
    if (state.analytic) {
        GOVER(ni, nj, xi, xj, R, block);
        return;
    }

    LocalOverlaps& S = state.local;
    if (ni < 18 && nj < 18) {
        DIAT2(ni, ex.ZS(ni), ex.ZP(ni), R, nj, ex.ZS(nj), ex.ZP(nj), S);
    } else {
        const double ua[3] = {ex.ZS(ni), ex.ZP(ni), std::max(ex.ZD(ni), 0.3)};
        const double ub[3] = {ex.ZS(nj), ex.ZP(nj), std::max(ex.ZD(nj), 0.3)};
        S.fill(0.0);
        for (int I = 1; I <= IA; ++I)
            for (int J = 1; J <= IB; ++J)
                for (int K = 1; K <= std::min(I, J); ++K)
                    localOverlap(S, I, J, K) = SS(na, nb, I, J, K, ua[I - 1], ub[J - 1], R);
    }

    // Rotation to the molecular frame; the sign factors turn atom j's local axes, which point
    // back at atom i, into the common frame.
    for (int I = 1; I <= IA; ++I)
        for (int J = 1; J <= IB; ++J) rotateShellPair(I, J, S, state.C, block);
}

void COE(double x1, double y1, double z1, double x2, double y2, double z2, int na, int nb,
         RotationCoefficients& C, double& R) {
    C.c.fill(0.0);
    rotationCoefficients(x1, y1, z1, x2, y2, z2, na, nb, C, R);
}

namespace {

void rotationCoefficients(double x1, double y1, double z1, double x2, double y2, double z2, int na, int nb,
                          RotationCoefficients& C, double& R) {
    const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    R = std::sqrt(dx * dx + dy * dy + dz * dz);
    C(1, 3, 3) = 1.0;
    const int nmax = std::max(na, nb);
    if (nmax < 2) return;  // two s shells: the angles are not used
    const double xy = std::sqrt(dx * dx + dy * dy);
    double CA, SA, CB, SB;
    if (xy >= 1e-10) {
        CA = dx / xy;
        SA = dy / xy;
        CB = dz / R;
        SB = xy / R;
    } else {
        SA = 0.0;
        SB = 0.0;
        CA = dz > 0.0 ? 1.0 : dz < 0.0 ? -1.0 : 0.0;
        CB = CA;
    }
    C(2, 2, 2) = CA;
    C(2, 2, 3) = SA * SB;
    C(2, 2, 4) = SA * CB;
    C(2, 3, 2) = 0.0;
    C(2, 3, 3) = CB;
    C(2, 3, 4) = -SB;
    C(2, 4, 2) = -SA;
    C(2, 4, 3) = CA * SB;
    C(2, 4, 4) = CA * CB;
    if (nmax >= 3) {
        const double C2A = 2.0 * CA * CA - 1.0;
        const double S2A = 2.0 * SA * CA;
        const double C2B = 2.0 * CB * CB - 1.0;
        const double S2B = 2.0 * SB * CB;
        const double r3 = 0.8660254037841;
        const double q3 = 0.5773502691894;
        C(3, 1, 1) = C2A * CB;
        C(3, 1, 2) = C2A * SB;
        C(3, 1, 3) = r3 * S2A * SB * SB;
        C(3, 1, 4) = 0.5 * S2A * S2B;
        C(3, 1, 5) = S2A * CB * CB + 0.5 * S2A * SB * SB;
        C(3, 2, 1) = -CA * SB;
        C(3, 2, 2) = CA * CB;
        C(3, 2, 3) = r3 * SA * S2B;
        C(3, 2, 4) = SA * C2B;
        C(3, 2, 5) = -0.5 * SA * S2B;
        C(3, 3, 3) = CB * CB - 0.5 * SB * SB;
        C(3, 3, 4) = -r3 * S2B;
        C(3, 3, 5) = 1.5 * q3 * SB * SB;
        C(3, 4, 1) = SA * SB;
        C(3, 4, 2) = -SA * CB;
        C(3, 4, 3) = r3 * CA * S2B;
        C(3, 4, 4) = CA * C2B;
        C(3, 4, 5) = -0.5 * CA * S2B;
        C(3, 5, 1) = -S2A * CB;
        C(3, 5, 2) = -S2A * SB;
        C(3, 5, 3) = r3 * C2A * SB * SB;
        C(3, 5, 4) = 0.5 * C2A * S2B;
        C(3, 5, 5) = C2A * CB * CB + 0.5 * C2A * SB * SB;
    }
}

}  // namespace

double SS(int na, int nb, int la1, int lb1, int m1, double za, double zb, double distance) {
    const double X = distance / BOHR_ANGSTROM;
    const double p = (za + zb) * X * 0.5;
    const double pt = (za - zb) * X * 0.5;
    double a[20], b[13];
    aIntegrals(p, 19, a);
    BFN(pt, VecView(b, 13));
    return slaterOverlapExpansion(na, nb, la1 - 1, lb1 - 1, m1 - 1, za, zb, X, ConstVecView(a, 20),
                                  ConstVecView(b, 13));
}

namespace {

// The terms of the general expansion of one shell pair (na, nb, la, lb, m): for each (i, j) with a
// non-zero angular factor, the factor and its run of terms, each term the product of its sign and
// binomial coefficients (formed in the order of the sum, so that the coefficient times a times b
// rounds as the whole product did) with the positions of its A and B integrals. They depend on the
// five numbers alone: made on first use and kept for the run. The terms with B of odd order come
// once more with the coefficient's sign turned, for B integrals of the opposite argument (B_k(-x)
// = (-1)^k B_k(x)): a product with one factor negated is the negated product, bit for bit.
struct ExpansionTerm {
    double coefficient;
    int aIndex, bIndex;
};
struct ExpansionBlock {
    double factor;
    int first, last;  // terms [first, last)
};
struct Expansion {
    bool made = false;
    std::vector<ExpansionBlock> blocks;
    std::vector<ExpansionTerm> terms;  // the terms, then the same with the signs of odd B orders turned
    int turnedOffset = 0;
};
constexpr int EXPANSION_MAX_N = 6;  // principal quantum numbers 0..6
constexpr int EXPANSION_MAX_L = 2;  // s, p, d

Expansion makeExpansion(int na, int nb, int la, int lb, int m) {
    const auto& C = tables().binomial;
    Expansion e;
    for (int i = 0; i <= la - m; i += 2) {
        for (int j = 0; j <= lb - m; j += 2) {
            const double factor = angularFactor(la + 1, m + 1, i + 1) * angularFactor(lb + 1, m + 1, j + 1);
            if (factor == 0.0) continue;
            const int Na = na - la + i;
            const int Nb = nb - lb + j;
            const int Ka = la - m - i;
            const int Kb = lb - m - j;
            ExpansionBlock block{factor, static_cast<int>(e.terms.size()), 0};
            for (int ii = 0; ii <= Na; ++ii)
                for (int jj = 0; jj <= Nb; ++jj)
                    for (int kk = 0; kk <= Ka; ++kk)
                        for (int ll = 0; ll <= Kb; ++ll)
                            for (int mm = 0; mm <= m; ++mm)
                                for (int nn = 0; nn <= m; ++nn) {
                                    const double sign = ((jj + m + ll + mm + nn) % 2 == 0) ? 1.0 : -1.0;
                                    e.terms.push_back(ExpansionTerm{
                                        sign * C[Na][ii] * C[Nb][jj] * C[Ka][kk] * C[Kb][ll] * C[m][mm] * C[m][nn],
                                        Na + Nb - ii - jj + kk + ll + 2 * mm + 1, ii + jj + kk + ll + 2 * nn + 1});
                                }
            block.last = static_cast<int>(e.terms.size());
            e.blocks.push_back(block);
        }
    }
    const int n = static_cast<int>(e.terms.size());
    e.turnedOffset = n;
    e.terms.reserve(2 * n);
    for (int t = 0; t < n; ++t) {
        ExpansionTerm term = e.terms[t];
        if ((term.bIndex - 1) % 2 == 1) term.coefficient = -term.coefficient;
        e.terms.push_back(term);
    }
    e.made = true;
    return e;
}

// The power of the distance of the overlaps: the shells of one pair ask for the same one in turn,
// so the last is kept (a function of its two arguments alone).
struct DistancePower {
    std::uint64_t distanceBits = 0;  // compared bit for bit, so that -0 and +0 stay apart
    int exponent = -1;
    double value = 0.0;
};
DistancePower lastDistancePower;

double distancePower(double distance, int exponent) {
    DistancePower& last = lastDistancePower;
    const auto bits = std::bit_cast<std::uint64_t>(distance);
    if (last.exponent != exponent || last.distanceBits != bits) {
        last.distanceBits = bits;
        last.exponent = exponent;
        last.value = std::pow(distance, exponent);
    }
    return last.value;
}

// Kept across jobs on purpose: each expansion is a function of its five numbers alone. Never
// destroyed: a destructor at the end of the run would touch every page of the table, most of it
// never used, only to free vectors that the process gives back anyway.
using ExpansionTable = Expansion[EXPANSION_MAX_N + 1][EXPANSION_MAX_N + 1][EXPANSION_MAX_L + 1][EXPANSION_MAX_L + 1]
                                [EXPANSION_MAX_L + 1];
union KeptExpansions {
    constexpr KeptExpansions() : table{} {}
    ~KeptExpansions() {}
    ExpansionTable table;
};
constinit KeptExpansions keptExpansions;
ExpansionTable& expansions = keptExpansions.table;

bool inExpansionTable(int na, int nb, int la, int lb, int m) {
    return na >= 0 && na <= EXPANSION_MAX_N && nb >= 0 && nb <= EXPANSION_MAX_N && la >= 0 && la <= EXPANSION_MAX_L &&
           lb >= 0 && lb <= EXPANSION_MAX_L && m >= 0 && m <= EXPANSION_MAX_L;
}

// The kept expansion of a shell pair inside the table, made on first use.
const Expansion& tabledExpansion(int na, int nb, int la, int lb, int m) {
    QUORB_BOUNDS(inExpansionTable(na, nb, la, lb, m));
    Expansion& e = expansions[na][nb][la][lb][m];
    if (!e.made) e = makeExpansion(na, nb, la, lb, m);
    return e;
}

// The sum over the expansion's terms, before the factors of the shells and the distance; with
// oddBTurned, b holds the B integrals of the opposite argument.
double expansionSum(const Expansion& e, ConstVecView a, ConstVecView b, bool oddBTurned) {
    double total = 0.0;
    const ExpansionTerm* terms = e.terms.data() + (oddBTurned ? e.turnedOffset : 0);
    for (const ExpansionBlock& block : e.blocks) {
        double U = 0.0;
        for (int t = block.first; t < block.last; ++t) {
            const ExpansionTerm& term = terms[t];
            U += term.coefficient * a(term.aIndex) * b(term.bIndex);
        }
        total += block.factor * U;
    }
    return total;
}

double expansionOverlap(const Expansion& e, int na, int nb, const ShellFactors& f, double distanceBohr,
                        ConstVecView a, ConstVecView b, bool oddBTurned) {
    const double total = expansionSum(e, a, b, oddBTurned);
    return total * distancePower(distanceBohr, na + nb + 1) * f.powerA * f.powerB / f.powerOfTwo * f.root;
}

}  // namespace

double slaterOverlapExpansion(int na, int nb, int la, int lb, int m, double za, double zb,
                              double distanceBohr, ConstVecView a, ConstVecView b) {
    static Expansion outside;  // a shell pair beyond the table, made for each call
    const bool tabled = inExpansionTable(na, nb, la, lb, m);
    if (!tabled) outside = makeExpansion(na, nb, la, lb, m);
    const Expansion& e = tabled ? tabledExpansion(na, nb, la, lb, m) : outside;
    return expansionOverlap(e, na, nb, shellFactors(na, nb, la, lb, m, za, zb), distanceBohr, a, b, false);
}

void BFN(double x, VecView b) { bIntegrals(x, 12, BRule::Bfn, b.ptr()); }

void DIAT2(int ni, double zsi, double zpi, double distance, int nj, double zsj, double zpj,
           LocalOverlaps& local) {
    local.fill(0.0);
    const int ci = closedFormulaClass(ni);
    const int cj = closedFormulaClass(nj);
    if (ci == 0 || cj == 0) return;  // no valence shell for the closed formulas (He, Ne)
    const int na = periodOfClass(ci);
    const int nb = periodOfClass(cj);
    const int kase = closedFormulaCase(na, nb);
    const double X = distance / BOHR_ANGSTROM;

    const ClosedPairFactors& f = closedFactorsOf(ni, nj, na, nb, zsi, zpi, zsj, zpj);

    // SET with the arguments of the call before it (equal s and p exponents) would write SETC
    // as it stands, so that call is left out.
    std::uint64_t lastE1 = 0, lastE2 = 0;
    bool filled = false;
    const auto setFor = [&](double e1, double e2) {
        const auto b1 = std::bit_cast<std::uint64_t>(e1), b2 = std::bit_cast<std::uint64_t>(e2);
        if (filled && b1 == lastE1 && b2 == lastE2) return;
        SET(e1, e2, ni, nj, X, kase);
        filled = true;
        lastE1 = b1;
        lastE2 = b2;
    };
    setFor(zsi, zsj);
    localOverlap(local, 1, 1, 1) = closedOverlap(na, nb, f.ss, X);
    if (ni != 1) {
        setFor(zpi, zsj);
        localOverlap(local, 2, 1, 1) = closedOverlap(na, nb, f.ps, X);
    }
    if (nj != 1) {
        setFor(zsi, zpj);
        localOverlap(local, 1, 2, 1) = closedOverlap(na, nb, f.sp, X);
    }
    if (ni != 1 && nj != 1) {
        setFor(zpi, zpj);
        localOverlap(local, 2, 2, 1) = closedOverlap(na, nb, f.ppSigma, X);
        localOverlap(local, 2, 2, 2) = closedOverlap(na, nb, f.ppPi, X);
    }
}

void SET(double exponent1, double exponent2, int ni, int nj, double distanceBohr, int closedFormulaCase) {
    SetcRecord& sc = SETC;
    if (nj < ni) {
        sc.setExponent1 = exponent2;
        sc.setExponent2 = exponent1;
        sc.setOrder1 = 2;
        sc.setOrder2 = 1;
    } else {
        sc.setExponent1 = exponent1;
        sc.setExponent2 = exponent2;
        sc.setOrder1 = 1;
        sc.setOrder2 = 2;
    }
    const int J = closedFormulaCase <= 3 ? closedFormulaCase + 2 : closedFormulaCase + 1;
    const double alpha = distanceBohr * (sc.setExponent1 + sc.setExponent2) * 0.5;
    const double beta = distanceBohr * (sc.setExponent2 - sc.setExponent1) * 0.5;
    sc.auxiliaryA.fill(0.0);
    aIntegrals(alpha, J - 1, sc.auxiliaryA.ptr());
    BINTGS(beta, J - 1);
}

void AINTGS(double x, int K) {
    SETC.auxiliaryA.fill(0.0);
    aIntegrals(x, std::clamp(K, 0, 6), SETC.auxiliaryA.ptr());
}

void BINTGS(double x, int K) {
    SETC.auxiliaryB.fill(0.0);
    bIntegrals(x, std::clamp(K, 0, 6), BRule::Bintgs, SETC.auxiliaryB.ptr());
}

}  // namespace quorb
