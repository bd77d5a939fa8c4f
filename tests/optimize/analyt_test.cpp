// Analytic pair derivatives ("ANALYT") against central differences: the derivative of each pair
// energy of DHC and of each of its four parts (core-core, resonance, attraction, repulsion, each
// formed here from the integral routines' own output) at random densities, for the common pairs
// in the four methods, sparkles, far Gaussian terms and the boron sets of AM1; the integral
// derivatives of DELRI against the local integrals of REPP and those of DELMOL against the
// molecular blocks of ROTATE in every orientation class; the frame derivatives along an axis;
// whole molecules ("1SCF GRAD ANALYT") against differences of their heats; the checks of the
// integral records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/coretable.hpp"
#include "common/gradient.hpp"
#include "common/integrals.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/partab.hpp"
#include "gradient_fixture.hpp"
#include "optimize/analytic.hpp"
#include "optimize/optimize.hpp"

namespace quorb {
namespace {

using namespace gradtest;
using Point = std::array<double, 3>;

// Central differences with step 1e-4 Angstrom: truncation h^2/6 x the third derivative of a
// pair energy (some 10^4 eV/A^3 at most) is below 1e-4 of the derivatives compared, and the
// rounding of energies of some 100 eV is about 1e-10 eV/A.
constexpr double PAIR_STEP = 1.0e-4;
constexpr double RELATIVE = 1.0e-5;
constexpr double ABSOLUTE = 1.0e-8;

bool listed(const std::string& text) {
    for (const std::string& line : listing().memoryLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// ---- A pair as a job: the method set-up of two atoms and the Gaussian expansions ----

constexpr int SPARKLE = 103;
constexpr int MAX_PAIR_PACKED = 36;  // 8 orbitals

struct PairJob {
    int ZA = 0, ZB = 0, nA = 0, nB = 0;
    Mat<double, 3, 2> xyz;  // A in column 1, B in column 2
    Vec<double, MAX_PAIR_PACKED> P, PA, PB;
    bool uhf = false;
};

// Random symmetric densities: alpha and beta apart with "UHF", else each half of the total.
void randomDensities(PairJob& job, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-0.4, 0.4);
    const int n = job.nA + job.nB;
    for (int ij = 1; ij <= n * (n + 1) / 2; ++ij) {
        job.PA(ij) = value(random);
        job.PB(ij) = job.uhf ? value(random) : job.PA(ij);
        job.P(ij) = job.PA(ij) + job.PB(ij);
    }
}

// The method set-up of the two atoms at xA and xB, their expansions, and the energy
// evaluation's record of their local integrals (B, the later atom, first).
PairJob pairJob(const std::string& method, bool uhf, int ZA, int ZB, const Point& xA, const Point& xB,
                unsigned seed = 7) {
    startJob(method + " ANALYT NOANCI GEO-OK NOINTER" + (uhf ? " UHF" : ""));
    GEOKST.atomCount = 2;
    GEOKST.atomElement(1) = ZA;
    GEOKST.atomElement(2) = ZB;
    GEOKST.bondPartner(1) = 99;
    for (int c = 1; c <= 3; ++c) {
        GEOM.geometry(c, 1) = xA[c - 1];
        GEOM.geometry(c, 2) = xB[c - 1];
    }
    finishSetUp();
    NATYPE = NatypeRecord{};
    int t = 0;
    for (const int el : {ZA, ZB}) {
        if (NATYPE.typeOfElement(el) != 0) continue;
        NATYPE.elementOfType(++t) = el;
        NATYPE.typeOfElement(el) = t;
    }
    NATYPE.typeCount = t;
    SETUPG();

    PairJob job;
    job.ZA = ZA;
    job.ZB = ZB;
    job.nA = NATORB.orbitalCount(ZA);
    job.nB = NATORB.orbitalCount(ZB);
    job.uhf = uhf;
    for (int c = 1; c <= 3; ++c) {
        job.xyz(c, 1) = xA[c - 1];
        job.xyz(c, 2) = xB[c - 1];
    }
    randomDensities(job, seed);

    Vec<double, 100> w;
    Vec<double, 10> e1b, e2b;
    double enuc = 0.0;
    int kr = 1;
    beginIntegralScratch();
    nameIntegralScratchPair(2, 1);
    ROTATE(ZB, ZA, ConstVecView(job.xyz.column(2), 3), ConstVecView(job.xyz.column(1), 3), w, kr, e1b, e2b, enuc,
           1.0E10);
    endIntegralScratch();
    return job;
}

// ---- The pair energy and its four parts, formed from the integral routines' output ----

struct EnergyParts {
    double coreCore = 0.0, resonance = 0.0, attraction = 0.0, repulsion = 0.0;
    double sum() const { return coreCore + resonance + attraction + repulsion; }
};

int product(int mu, int nu) { return mu >= nu ? mu * (mu - 1) / 2 + nu : nu * (nu - 1) / 2 + mu; }

EnergyParts energyParts(const PairJob& job, const Mat<double, 3, 2>& xyz) {
    const int nA = job.nA, nB = job.nB;
    const auto P = [&](int i, int j) { return job.P(packedIndexAny(i, j)); };
    const auto PA = [&](int i, int j) { return job.PA(packedIndexAny(i, j)); };
    const auto PB = [&](int i, int j) { return job.PB(packedIndexAny(i, j)); };
    const ConstVecView xA(xyz.ptr(), 3), xB(xyz.ptr() + 3, 3);
    EnergyParts e;

    Vec<double, 100> w;
    Vec<double, 10> e1b, e2b;
    int kr = 1;
    ROTATE(job.ZB, job.ZA, xB, xA, w, kr, e1b, e2b, e.coreCore, 100.0);

    // Resonance: H(b, a) = DI(a, b) for the off-diagonal block, counted twice in the energy.
    if (job.ZA != CAPPED_BOND && job.ZB != CAPPED_BOND) {
        Mat<double, 9, 9> DI;
        H1ELEC(job.ZA, job.ZB, xA, xB, DI);
        for (int b = 1; b <= nB; ++b)
            for (int a = 1; a <= nA; ++a) e.resonance += 2.0 * P(nA + b, a) * DI(a, b);
    }

    // Attraction: every product of each atom in the field of the other core (list order).
    for (int mu = 1; mu <= nA; ++mu)
        for (int nu = 1; nu <= mu; ++nu) e.attraction += (mu == nu ? 1.0 : 2.0) * P(mu, nu) * e2b(product(mu, nu));
    for (int mu = 1; mu <= nB; ++mu)
        for (int nu = 1; nu <= mu; ++nu)
            e.attraction += (mu == nu ? 1.0 : 2.0) * P(nA + mu, nA + nu) * e1b(product(mu, nu));

    // Repulsion: sum over all orbital indices of (mu nu|la si) [P P - PA PA - PB PB].
    if (nA > 0 && nB > 0) {
        const bool mindo = MOLMEC.methodCode == METHOD_MINDO3;
        const int productsA = nA > 1 ? 10 : 1;
        const auto integral = [&](int mu, int nu, int la, int si) {
            if (mindo) return (mu == nu && la == si) ? w(1) : 0.0;
            return w((product(mu, nu) - 1) * productsA + product(la, si));
        };
        for (int mu = 1; mu <= nB; ++mu)
            for (int nu = 1; nu <= nB; ++nu)
                for (int la = 1; la <= nA; ++la)
                    for (int si = 1; si <= nA; ++si) {
                        const int m = nA + mu, n = nA + nu;
                        e.repulsion += integral(mu, nu, la, si) *
                                       (P(m, n) * P(la, si) - PA(m, la) * PA(n, si) - PB(m, la) * PB(n, si));
                    }
    }
    return e;
}

double dhcEnergy(const PairJob& job, const Mat<double, 3, 2>& xyz) {
    const int elements[2] = {job.ZA, job.ZB};
    double energy = 0.0;
    DHC(job.P, job.PA, job.PB, xyz, ConstIntView(elements, 2), 1, job.nA, job.nA, job.nA + 1, job.nA + job.nB,
        job.nA + job.nB, energy, 1);
    return energy;
}

// Central difference of f along B's coordinate c.
template <class F>
double alongB(const PairJob& job, int c, F f) {
    Mat<double, 3, 2> plus = job.xyz, minus = job.xyz;
    plus(c, 2) += PAIR_STEP;
    minus(c, 2) -= PAIR_STEP;
    return (f(plus) - f(minus)) / (2.0 * PAIR_STEP);
}

void expectClose(double analytic, double numeric, const std::string& what) {
    EXPECT_NEAR(analytic, numeric, RELATIVE * std::fabs(numeric) + ABSOLUTE) << what;
}

// ANALYT's G and its four parts against central differences of the pair energy and its parts.
void checkPair(const PairJob& job) {
    AnalyticPairTerms terms;
    Vec<double, 3> G;
    const int elements[2] = {job.ZA, job.ZB};
    const int atoms[2] = {1, 2};
    rewindIntegralScratch();
    showingListing([&] {
        analyticPairTerms(job.P, job.PA, job.PB, job.xyz, ConstIntView(elements, 2), ConstIntView(atoms, 2), 1,
                          job.nA, job.nA + 1, job.nA + job.nB, terms);
        rewindIntegralScratch();
        ANALYT(job.P, job.PA, job.PB, job.xyz, ConstIntView(elements, 2), ConstIntView(atoms, 2), 1, job.nA,
               job.nA + 1, job.nA + job.nB, G);
    });

    // The parts formed here add up to DHC's pair energy, so their derivatives are those of it.
    const EnergyParts at = energyParts(job, job.xyz);
    EXPECT_NEAR(at.sum(), dhcEnergy(job, job.xyz), 1e-10 * (1.0 + std::fabs(at.sum())));

    for (int c = 1; c <= 3; ++c) {
        const std::string axis = " direction " + std::to_string(c);
        const double total = alongB(job, c, [&](const Mat<double, 3, 2>& x) { return dhcEnergy(job, x); });
        expectClose(G(c), -total * KCAL_PER_EV, "G" + axis);
        expectClose(terms.coreCore(c), alongB(job, c, [&](auto& x) { return energyParts(job, x).coreCore; }),
                    "core-core" + axis);
        expectClose(terms.resonance(c), alongB(job, c, [&](auto& x) { return energyParts(job, x).resonance; }),
                    "resonance" + axis);
        expectClose(terms.attraction(c), alongB(job, c, [&](auto& x) { return energyParts(job, x).attraction; }),
                    "attraction" + axis);
        expectClose(terms.repulsion(c), alongB(job, c, [&](auto& x) { return energyParts(job, x).repulsion; }),
                    "repulsion" + axis);
    }
}

// A at a general point, B at distance R in a general direction (no component near 0).
Point generalA() { return {0.13, -0.21, 0.17}; }
Point generalB(double R) {
    const double d[3] = {0.52, -0.61, 0.597};
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const Point a = generalA();
    return {a[0] + R * d[0] / n, a[1] + R * d[1] / n, a[2] + R * d[2] / n};
}

struct PairCase {
    const char* name;
    int ZA, ZB;
    double R;
};

TEST(AnalyticPairDerivatives, CommonPairsInEveryMethodAgainstDifferences) {
    const PairCase pairs[] = {
        {"H-H", 1, 1, 0.80},   {"C-H", 6, 1, 1.10},  {"H-C", 1, 6, 1.30},  {"N-H", 7, 1, 1.02},
        {"H-O", 1, 8, 0.97},   {"C-O", 6, 8, 1.25},  {"O-C", 8, 6, 1.60},  {"C-C", 6, 6, 1.45},
        {"Si-H", 14, 1, 1.50}, {"H-Si", 1, 14, 1.9}, {"C-Cl", 6, 17, 1.75}, {"Cl-C", 17, 6, 2.1},
    };
    unsigned seed = 1;
    for (const char* method : {"MNDO", "AM1", "PM3", "MINDO"}) {
        for (const PairCase& p : pairs) {
            for (const bool uhf : {false, true}) {
                SCOPED_TRACE(std::string(method) + " " + p.name + (uhf ? " UHF" : " RHF"));
                checkPair(pairJob(method, uhf, p.ZA, p.ZB, generalA(), generalB(p.R), ++seed));
            }
        }
    }
}

// A pair in the xy plane, and one a little out of it (as in a nearly planar molecule), with
// densities even under z -> -z (no element between a pz and another orbital): the derivative
// along z is then proportional to the small z component, and so are the overlap derivatives
// that a pair perpendicular to z has none of; they must be kept.
TEST(AnalyticPairDerivatives, PairsInAndNearACoordinatePlane) {
    for (const double z : {0.0, 3.0e-7, -2.0e-6}) {
        SCOPED_TRACE("z component " + std::to_string(z));
        const Point A = generalA();
        PairJob job = pairJob("MNDO", false, 6, 8, A, {A[0] + 1.1, A[1] - 0.55, A[2] + z});
        const auto isPz = [&](int i) { return i == 4 || i == job.nA + 4; };
        for (int i = 1; i <= job.nA + job.nB; ++i)
            for (int j = 1; j <= i; ++j)
                if (isPz(i) != isPz(j)) job.P(packedIndex(i, j)) = job.PA(packedIndex(i, j)) = job.PB(packedIndex(i, j)) = 0.0;
        checkPair(job);
    }
}

// A sparkle has no orbitals: within 1 Angstrom it has no core-core term, beyond it the usual one;
// its core attracts the partner's electrons either way.
TEST(AnalyticPairDerivatives, SparkleWithinAndBeyondOneAngstrom) {
    for (const char* method : {"MNDO", "AM1", "PM3", "MINDO"}) {
        for (const double R : {0.9, 1.1}) {
            for (const bool sparkleFirst : {true, false}) {
                SCOPED_TRACE(std::string(method) + " R = " + std::to_string(R) + (sparkleFirst ? " +-C" : " C-+"));
                const PairJob job = pairJob(method, false, sparkleFirst ? SPARKLE : 6, sparkleFirst ? 6 : SPARKLE,
                                            generalA(), generalB(R));
                checkPair(job);
                AnalyticPairTerms terms;
                const int elements[2] = {job.ZA, job.ZB}, atoms[2] = {1, 2};
                rewindIntegralScratch();
                analyticPairTerms(job.P, job.PA, job.PB, job.xyz, ConstIntView(elements, 2), ConstIntView(atoms, 2),
                                  1, job.nA, job.nA + 1, job.nA + job.nB, terms);
                for (int c = 1; c <= 3; ++c) {
                    if (R < 1.0)
                        EXPECT_EQ(terms.coreCore(c), 0.0);
                    else
                        EXPECT_NE(terms.coreCore(c), 0.0);
                    EXPECT_NE(terms.attraction(c), 0.0);
                }
            }
        }
    }
}

// Far from their centres the Gaussian core-core terms fall below the energy's cut (and below
// the derivative's floor of exp(-30)); the derivative still follows the energy there.
TEST(AnalyticPairDerivatives, GaussianTermsFarFromTheirCentres) {
    for (const char* method : {"AM1", "PM3"})
        for (const double R : {2.6, 3.0, 4.0, 6.0})
            for (const auto& [ZA, ZB] : {std::pair{6, 1}, std::pair{7, 8}}) {
                SCOPED_TRACE(std::string(method) + " " + std::to_string(ZA) + "-" + std::to_string(ZB) +
                             " R = " + std::to_string(R));
                checkPair(pairJob(method, false, ZA, ZB, generalA(), generalB(R)));
            }
}

// AM1 boron takes its Gaussian set from its partner. The energy evaluation's last boron pair
// leaves its set in IDEAS; a B-C derivative taken after a B-H pair was built must still use the
// carbon set, and the other way round.
TEST(AnalyticPairDerivatives, AmOneBoronUsesItsPartnersSet) {
    for (const int partner : {6, 1}) {
        SCOPED_TRACE(partner == 6 ? "B-C after B-H" : "B-H after B-C");
        const PairJob job = pairJob("AM1", false, 5, partner, generalA(), generalB(1.55));
        Vec<double, 100> w;
        Vec<double, 10> e1b, e2b;
        double enuc = 0.0;
        int kr = 1;
        const Point x = {0.0, 0.0, 0.0}, y = {1.2, 0.3, 0.0};
        ROTATE(5, partner == 6 ? 1 : 6, ConstVecView(x.data(), 3), ConstVecView(y.data(), 3), w, kr, e1b, e2b,
               enuc, 1.0E10);
        const double leftInIdeas = IDEAS.FN1(5, 1);
        checkPair(job);
        // The check above rebuilt the pair itself; the derivative did not depend on what the
        // other pair had left.
        EXPECT_NE(leftInIdeas, pairGaussianTerms(5, partner).factor(1));
    }
}

// ---- Integral derivatives ----

// The parameters of H, C, O in a method, through the method set-up of a small molecule.
void parametersOf(const std::string& method) {
    zMatrixJob(formaldehyde(), {}, method + " NOINTER");
}

struct IntegralPair {
    const char* name;
    int NI, NJ;  // B (first atom of the integrals), A
};
const IntegralPair INTEGRAL_PAIRS[] = {
    {"s-s (H-H)", 1, 1}, {"sp-s (C-H)", 6, 1}, {"s-sp (H-O)", 1, 8}, {"sp-sp (C-O)", 6, 8}};

TEST(IntegralDerivatives, LocalIntegralsAgainstDifferencesOfTheMultipoleModel) {
    for (const char* method : {"MNDO", "AM1", "PM3"}) {
        parametersOf(method);
        for (const IntegralPair& p : INTEGRAL_PAIRS) {
            SCOPED_TRACE(std::string(method) + " " + p.name);
            const Point xA = generalA(), xB = generalB(1.3);
            for (int c = 1; c <= 3; ++c) {
                const auto integrals = [&](double shift) {
                    Point b = xB;
                    b[c - 1] += shift;
                    double r2 = 0.0;
                    for (int m = 0; m < 3; ++m) r2 += (b[m] - xA[m]) * (b[m] - xA[m]);
                    Vec<double, 22> ri;
                    Mat<double, 4, 2> core;
                    REPP(p.NI, p.NJ, std::sqrt(r2), ri, core);
                    return ri;
                };
                const Vec<double, 22> up = integrals(PAIR_STEP), down = integrals(-PAIR_STEP);
                Vec<double, 22> DG;
                DG.fill(99.0);  // entries without an integral must come back 0
                const double R = 1.3;
                DELRI(DG, p.NI, p.NJ, R / 0.529167, xB[c - 1] - xA[c - 1]);
                for (int n = 1; n <= 22; ++n)
                    expectClose(DG(n), (up(n) - down(n)) / (2.0 * PAIR_STEP),
                                "DG(" + std::to_string(n) + ") direction " + std::to_string(c));
                if (c == 1) {
                    EXPECT_LT(DG(1) * (xB[0] - xA[0]), 0.0);  // (ss|ss) falls as B moves away
                }
            }
        }
    }
}

// The molecular block of ROTATE (B first) at B shifted along c.
std::vector<double> rotatedBlock(const IntegralPair& p, const Point& xA, Point xB, int c, double shift) {
    xB[c - 1] += shift;
    Vec<double, 100> w;
    Vec<double, 10> e1b, e2b;
    double enuc = 0.0;
    int kr = 1;
    ROTATE(p.NI, p.NJ, ConstVecView(xB.data(), 3), ConstVecView(xA.data(), 3), w, kr, e1b, e2b, enuc, 1.0E10);
    return std::vector<double>(w.data, w.data + kr - 1);
}

// DELMOL runs i <= j by rows over B's orbitals and k <= l over A's; ROTATE keeps the products in
// the lower triangle by rows. Every element of DELMOL against the differences of its element.
void checkMolecularBlock(const IntegralPair& p, const Point& xA, const Point& xB) {
    constexpr double STEP = 1.0e-5;  // Angstrom
    double r2 = 0.0;
    for (int m = 0; m < 3; ++m) r2 += (xB[m] - xA[m]) * (xB[m] - xA[m]);
    const double R = std::sqrt(r2);
    const int nB = NATORB.orbitalCount(p.NI), nA = NATORB.orbitalCount(p.NJ);
    Mat<double, 3, 2> xyz;
    for (int m = 1; m <= 3; ++m) {
        xyz(m, 1) = xA[m - 1];
        xyz(m, 2) = xB[m - 1];
    }
    Mat<double, 4, 2> core;
    REPP(p.NI, p.NJ, R, EXTRA.localIntegrals, core);
    for (int c = 1; c <= 3; ++c) {
        const double axisDelta = xB[c - 1] - xA[c - 1];
        DELRI(DERIVS.localIntegralDerivatives, p.NI, p.NJ, R / 0.529167, axisDelta);
        int count = 0;
        DELMOL(xyz, 2, 1, p.NI, p.NJ, nA + 1, nA + nB, 1, nA, c, R, axisDelta, count);
        ASSERT_EQ(count, nB * (nB + 1) / 2 * nA * (nA + 1) / 2);
        const std::vector<double> up = rotatedBlock(p, xA, xB, c, STEP), down = rotatedBlock(p, xA, xB, c, -STEP);
        const int productsA = nA * (nA + 1) / 2;
        int n = 0;
        for (int i = 1; i <= nB; ++i)
            for (int j = i; j <= nB; ++j)
                for (int k = 1; k <= nA; ++k)
                    for (int l = k; l <= nA; ++l) {
                        const int at = (product(j, i) - 1) * productsA + product(l, k) - 1;
                        const double numeric = (up[at] - down[at]) / (2.0 * STEP);
                        // The step of 1e-5 leaves h^2/6 x f''' (some 1e-9) and 1e-10 of rounding.
                        EXPECT_NEAR(DERIVS.pairIntegralDerivatives(++n), numeric, 1e-7 + 1e-7 * std::fabs(numeric))
                            << "(" << i << j << "|" << k << l << ") direction " << c;
                    }
    }
}

TEST(IntegralDerivatives, MolecularBlockAgainstDifferencesInEveryOrientation) {
    parametersOf("AM1");
    const double R = 1.2;
    std::vector<std::pair<std::string, Point>> directions = {
        {"+x", {1, 0, 0}}, {"-x", {-1, 0, 0}}, {"+y", {0, 1, 0}}, {"-y", {0, -1, 0}},
        {"+z", {0, 0, 1}}, {"-z", {0, 0, -1}}, {"general", {0.52, -0.61, 0.597}}, {"general 2", {-0.3, 0.2, -0.9}}};
    const Point A = {0.1, -0.2, 0.3};
    for (const IntegralPair& p : INTEGRAL_PAIRS) {
        for (const auto& [name, d] : directions) {
            SCOPED_TRACE(std::string(p.name) + " along " + name);
            const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            checkMolecularBlock(p, A, {A[0] + R * d[0] / n, A[1] + R * d[1] / n, A[2] + R * d[2] / n});
        }
        // Near the z axis, on both sides of the fixed frame's 1e-8 Angstrom and of the 1e-4 of
        // older frame rules.
        for (const double off : {0.0, 1.0e-9, 5.0e-5, 2.0e-4}) {
            for (const double sign : {1.0, -1.0}) {
                SCOPED_TRACE(std::string(p.name) + " " + std::to_string(off) + " off the z axis, sign " +
                             std::to_string(sign));
                checkMolecularBlock(p, A, {A[0] + off * 0.6, A[1] - off * 0.8, A[2] + sign * R});
            }
        }
    }
}

// Moving B along an axis-aligned bond turns no axis of the frame.
TEST(IntegralDerivatives, FrameDoesNotTurnAlongAnAxisAlignedBond) {
    const Point A = {0.1, -0.2, 0.3};
    for (int axis = 1; axis <= 3; ++axis)
        for (const double sign : {1.0, -1.0}) {
            SCOPED_TRACE("axis " + std::to_string(axis) + " sign " + std::to_string(sign));
            Mat<double, 3, 2> xyz;
            for (int m = 1; m <= 3; ++m) {
                xyz(m, 1) = A[m - 1];
                xyz(m, 2) = A[m - 1] + (m == axis ? sign * 1.3 : 0.0);
            }
            ROTAT(xyz, 2, 1, axis, 1.3, sign * 1.3, 2);
            for (int m = 1; m <= 3; ++m) {
                EXPECT_NEAR(DERIVS.frameDerivativeX(m), 0.0, 1e-15);
                EXPECT_NEAR(DERIVS.frameDerivativeY(m), 0.0, 1e-15);
                EXPECT_NEAR(DERIVS.frameDerivativeZ(m), 0.0, 1e-15);
            }
            EXPECT_NEAR(EXTRA.frameAxisX(axis), sign, 1e-15);
        }
}

// ---- Whole molecules ----

struct Molecule {
    const char* name;
    std::function<std::vector<ZLine>()> lines;
    std::vector<Relation> relations;
};

// Heats of the same "ANALYT" energy with a tight SCF, so the differences are limited by the
// step only (see gradient_test.cpp): 1e-3 kcal/mol per unit.
constexpr double FD_STEP = 1.0e-4;
constexpr double REQUIRED_AGREEMENT = 1.0e-3;

void expectAgreement(const std::vector<double>& g, const std::vector<double>& numeric, double tolerance) {
    ASSERT_EQ(g.size(), numeric.size());
    for (size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], numeric[i], tolerance) << "variable " << i + 1;
}

// The default gradient (pair differences with the Slater overlaps) matches its own energy
// likewise (gradient_test.cpp); the two gradients differ by what the Gaussian overlaps change in
// the energy, a few hundredths of a kcal/mol per unit here. A whole term lost or doubled would
// move components by kcal/mol.
constexpr double GAUSSIAN_OVERLAP_CHANGE = 0.5;  // kcal/mol per Angstrom or radian

TEST(AnalyticGradient, EveryMethodInternalAndCartesianAgainstItsEnergy) {
    const std::vector<Molecule> molecules = {{"water", water, {}},
                                             {"formaldehyde", formaldehyde, {}},
                                             {"methanol", methanol, {}},
                                             {"ammonia with dummy atom and symmetry", ammoniaWithDummy,
                                              ammoniaRelations()}};
    double largestDifference = 0.0;
    for (const char* method : {"MNDO", "AM1", "PM3", "MINDO"}) {
        for (const Molecule& m : molecules) {
            for (const bool cartesian : {false, true}) {
                SCOPED_TRACE(std::string(method) + " " + m.name + (cartesian ? " XYZ" : " internal"));
                const auto job = [&](const std::string& keywords) {
                    if (cartesian)
                        cartesianJob(m.lines(), m.relations, keywords);
                    else
                        zMatrixJob(m.lines(), m.relations, keywords);
                };
                job(std::string(method) + " " + TIGHT);
                const std::vector<double> x = variables();
                const std::vector<double> byPairDifferences = gradientAt(x);
                job(std::string(method) + " ANALYT " + TIGHT);
                const std::vector<double> analytic = gradientAt(x);
                expectAgreement(analytic, centralDifferences(x, FD_STEP), REQUIRED_AGREEMENT);
                expectAgreement(analytic, byPairDifferences, GAUSSIAN_OVERLAP_CHANGE);
                for (size_t i = 0; i < x.size(); ++i)
                    largestDifference = std::max(largestDifference, std::fabs(analytic[i] - byPairDifferences[i]));
            }
        }
    }
    RecordProperty("largest_difference_to_pair_differences", std::to_string(largestDifference));
}

// Unrestricted radicals and an AM1 molecule with B-C and B-H pairs (methylborane, boron first,
// so the energy's last boron pair is a B-H one).
TEST(AnalyticGradient, RadicalsAndBoronAgainstTheirEnergy) {
    const std::vector<ZLine> methylborane = {{5},
                                             {6, 1.55, 0, 0, 1, 0, 0, true},
                                             {1, 1.19, 121.0, 0, 1, 2, 0, true, true},
                                             {1, 1.20, 119.0, 175.0, 1, 2, 3, true, true, true},
                                             {1, 1.10, 110.0, 30.0, 2, 1, 3, true, true, true},
                                             {1, 1.11, 111.0, 150.0, 2, 1, 3, true, true, true},
                                             {1, 1.09, 109.0, 270.0, 2, 1, 3, true, true, true}};
    struct Case {
        const char* name;
        std::vector<ZLine> lines;
        std::string keywords;
    };
    const Case cases[] = {{"MNDO UHF hydroxyl", hydroxyl(), "MNDO UHF"},
                          {"PM3 UHF methyl", methyl(), "PM3 UHF"},
                          {"MINDO UHF methyl", methyl(), "MINDO UHF"},
                          {"AM1 methylborane", methylborane, "AM1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zMatrixJob(c.lines, {}, c.keywords + " ANALYT " + TIGHT);
        const std::vector<double> x = variables();
        expectAgreement(gradientAt(x), centralDifferences(x, FD_STEP), REQUIRED_AGREEMENT);
    }
}

// Every pair term is added to one atom and subtracted from the other.
TEST(AnalyticGradient, CartesianDerivativesSumToZero) {
    for (const char* method : {"MNDO", "MINDO"}) {
        SCOPED_TRACE(method);
        zMatrixJob(methanol(), {}, std::string(method) + " ANALYT NOINTER");
        gradientAt(variables());
        double largest = 0.0;
        for (int c = 1; c <= 3; ++c) {
            double sum = 0.0;
            for (int a = 1; a <= MOLKST.realAtomCount; ++a) {
                sum += XYZGRA.at(c, a);
                largest = std::max(largest, std::fabs(XYZGRA.at(c, a)));
            }
            EXPECT_NEAR(sum, 0.0, 1e-9 * largest) << "direction " << c;
        }
        EXPECT_GT(largest, 1.0);
    }
}

// ---- The integral records ----

// A record of another pair, or of another geometry, or none at all, stops the derivatives.
TEST(AnalyticGradient, RecordOutOfStepStopsWithItsMessage) {
    zMatrixJob(water(), {}, "ANALYT NOINTER");
    heatAt(variables());
    Mat<double, 3, MAX_ATOMS> xyz;
    GMETRY(GEOM.geometry, xyz);
    // Pairs (2,1), (3,1), (3,2); the records as the energy wrote them work.
    showingListing([&] { DCART(xyz, XYZGRA.view()); });

    struct Forced {
        const char* name;
        std::vector<std::array<int, 2>> pairs;
        double stretch;  // added to the first pair's distance
        const char* line;
    };
    const Forced cases[] = {
        {"wrong order", {{3, 1}, {2, 1}, {3, 2}}, 0.0, " BELONGS TO ATOMS   3 AND   1 AT"},
        {"other geometry", {{2, 1}, {3, 1}, {3, 2}}, 0.1, " BELONGS TO ATOMS   2 AND   1 AT"},
        {"missing", {{2, 1}, {3, 1}}, 0.0, " ANALYTICAL DERIVATIVES: NO INTEGRAL RECORD IS LEFT FOR ATOMS   3 AND   2"},
    };
    for (const Forced& f : cases) {
        SCOPED_TRACE(f.name);
        Mat<double, 3, MAX_ATOMS> written = xyz;
        written(1, 2) += f.stretch * (xyz(1, 2) - xyz(1, 1)) / 0.98;
        written(2, 2) += f.stretch * (xyz(2, 2) - xyz(2, 1)) / 0.98;
        written(3, 2) += f.stretch * (xyz(3, 2) - xyz(3, 1)) / 0.98;
        beginIntegralScratch();
        for (const auto& [i, j] : f.pairs) {
            Vec<double, 100> w;
            Vec<double, 10> e1b, e2b;
            double enuc = 0.0;
            int kr = 1;
            nameIntegralScratchPair(i, j);
            ROTATE(MOLKST.realAtomElement(i), MOLKST.realAtomElement(j), ConstVecView(written.column(i), 3),
                   ConstVecView(written.column(j), 3), w, kr, e1b, e2b, enuc, 1.0E10);
        }
        endIntegralScratch();
        listing().openMemory();
        try {
            DCART(xyz, XYZGRA.view());
            ADD_FAILURE() << "no stop";
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.status, STATUS_ERROR);
        }
        EXPECT_TRUE(listed(f.line));
    }
}

}  // namespace
}  // namespace quorb
