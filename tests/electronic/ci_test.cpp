// Configuration interaction: PERM's patterns, the C.I. matrix against a general Slater-Condon
// builder, IJKL against a brute-force four-index transform and against the Fock builder, and
// MECI on hand-set molecule records (hydrogen chains with random orthonormal M.O.s).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ci_fixture.hpp"
#include "common/ci.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/ci_records.hpp"
#include "electronic/electronic.hpp"

namespace quorb {
namespace {

using citest::Det;
using scftest::Random;

// Tolerance: the same sums in another order, on values of a few eV.
constexpr double SAME_SUMS = 1e-10;

// Keeps the records the tests overwrite and puts them back.
struct SavedRecords {
    std::unique_ptr<MolkstRecord> mol = std::make_unique<MolkstRecord>(MOLKST);
    std::unique_ptr<TwoeleRecord> two = std::make_unique<TwoeleRecord>(TWOELE);
    std::unique_ptr<WmatrxRecord> w = std::make_unique<WmatrxRecord>(WMATRX);
    std::unique_ptr<MolmecRecord> mec = std::make_unique<MolmecRecord>(MOLMEC);
    KeywrdRecord kw = KEYWRD;
    LastRecord last = LAST;
    ~SavedRecords() {
        MOLKST = *mol;
        TWOELE = *two;
        WMATRX = *w;
        MOLMEC = *mec;
        KEYWRD = kw;
        LAST = last;
        beginJob(1);
    }
};

class CiTest : public ::testing::Test {
protected:
    SavedRecords saved;
    void SetUp() override { listing().openMemory(); }
};

// Occupations of a determinant as MICROS columns.
void putMicrostate(int column, Det d, int a) {
    int alpha = 0;
    for (int i = 1; i <= MAX_ACTIVE_ORBITALS; ++i) {
        MICROS.alphaOccupation(i, column) = i <= a ? static_cast<int>((d >> citest::alphaBit(i)) & 1u) : 0;
        MICROS.betaOccupation(i, column) = i <= a ? static_cast<int>((d >> citest::betaBit(i)) & 1u) : 0;
        alpha += MICROS.alphaOccupation(i, column);
    }
    if (column <= MAX_CI_CONFIGURATIONS) NALMAT.alphaElectronsInConfiguration(column) = alpha;
}
Det microstate(int column, int a) {
    Det d = 0;
    for (int i = 1; i <= a; ++i) {
        if (MICROS.alphaOccupation(i, column)) d |= 1u << citest::alphaBit(i);
        if (MICROS.betaOccupation(i, column)) d |= 1u << citest::betaBit(i);
    }
    return d;
}

// Every determinant of nalpha and nbeta electrons in a M.O.s, by plain bit enumeration.
std::vector<Det> determinants(int a, int nalpha, int nbeta) {
    std::vector<Det> dets;
    for (Det d = 0; d < (1u << (2 * a)); ++d) {
        int na = 0, nb = 0;
        for (int i = 1; i <= a; ++i) {
            na += (d >> citest::alphaBit(i)) & 1u;
            nb += (d >> citest::betaBit(i)) & 1u;
        }
        if (na == nalpha && nb == nbeta) dets.push_back(d);
    }
    return dets;
}

// ---------------------------------------------------------------------------------------------

TEST_F(CiTest, PermListsTwoInFourInLexicographicOrder) {
    Mat<int, MAX_ACTIVE_ORBITALS, MAX_OCCUPATION_PATTERNS> p;
    int count = 0;
    PERM(BasicMatView<int>(p), 2, 4, MAX_ACTIVE_ORBITALS, count);
    ASSERT_EQ(count, 6);
    const char* expected[6] = {"1100", "1010", "1001", "0110", "0101", "0011"};
    for (int k = 1; k <= 6; ++k) {
        std::string s;
        for (int r = 1; r <= 4; ++r) s += char('0' + p(r, k));
        EXPECT_EQ(s, expected[k - 1]);
    }
    // Four in eight: C(8,4) = 70 patterns, all distinct, each with four electrons.
    PERM(BasicMatView<int>(p), 4, 8, MAX_ACTIVE_ORBITALS, count);
    ASSERT_EQ(count, 70);
    std::set<std::string> seen;
    for (int k = 1; k <= 70; ++k) {
        std::string s;
        for (int r = 1; r <= 8; ++r) s += char('0' + p(r, k));
        EXPECT_EQ(std::count(s.begin(), s.end(), '1'), 4);
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 70u);
}

TEST_F(CiTest, PermRefusesMoreElectronsThanOrbitals) {
    Mat<int, MAX_ACTIVE_ORBITALS, MAX_OCCUPATION_PATTERNS> p;
    int count = 99;
    PERM(BasicMatView<int>(p), 5, 4, MAX_ACTIVE_ORBITALS, count);
    EXPECT_EQ(count, 0);
    ASSERT_FALSE(listing().memoryLines().empty());
    EXPECT_EQ(listing().memoryLines().back(), " NUMBER OF PARTICLES,  5 GREATER THAN NO. OF STATES,  4");
}

TEST_F(CiTest, DiagiOfOneDoublyOccupiedOrbital) {
    Random random(11);
    citest::RandomIntegrals g(random, 3);
    Vec<double, ACTIVE_INTEGRAL_COUNT> xy;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k)
                for (int l = 1; l <= 3; ++l) xy(activeIntegralIndex(i, j, k, l)) = g(i, j, k, l);
    Vec<double, 3> e;
    e(1) = -3.5;
    e(2) = -1.25;
    e(3) = 0.75;
    for (int i = 1; i <= 3; ++i) {
        Vec<int, 3> alpha, beta;
        alpha(i) = beta(i) = 1;
        EXPECT_NEAR(DIAGI(alpha, beta, e, ConstVecView(xy), 3), 2.0 * e(i) + g(i, i, i, i), SAME_SUMS);
    }
}

// The whole C.I. matrix: MECIH and DIAGI against <I|H|J> of the Slater-Condon builder, with the
// one-electron operator of M.O.s that are canonical for the reference occupancy o:
// h(i, j) = e(i) delta(i, j) - sum_k o(k) (2 (ij|kk) - (ik|jk)).
TEST_F(CiTest, MatrixMatchesSlaterCondonOnRandomIntegrals) {
    struct Case {
        const char* name;
        int a, nalpha, nbeta;
    };
    const Case cases[] = {{"4 M.O.s, 2 alpha 2 beta", 4, 2, 2}, {"4 M.O.s, 3 alpha 1 beta", 4, 3, 1},
                          {"5 M.O.s, 2 alpha 1 beta", 5, 2, 1}, {"3 M.O.s, 2 alpha 2 beta", 3, 2, 2},
                          {"5 M.O.s, 4 alpha 2 beta", 5, 4, 2}};
    Random random(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int a = c.a;
        citest::RandomIntegrals g(random, a);
        for (int i = 1; i <= a; ++i)
            for (int j = 1; j <= a; ++j)
                for (int k = 1; k <= a; ++k)
                    for (int l = 1; l <= a; ++l) XYIJKL(i, j, k, l) = g(i, j, k, l);
        std::vector<double> e(a + 1), o(a + 1);
        for (int i = 1; i <= a; ++i) {
            e[i] = random(-10.0, 5.0);
            o[i] = random(0.0, 1.0);
            BASEOC.activeOccupancy(i) = o[i];
        }
        auto h = [&](int i, int j) {
            double x = (i == j) ? e[i] : 0.0;
            for (int k = 1; k <= a; ++k) x -= o[k] * (2.0 * g(i, j, k, k) - g(i, k, j, k));
            return x;
        };
        const std::vector<Det> dets = determinants(a, c.nalpha, c.nbeta);
        const int m = static_cast<int>(dets.size());
        ASSERT_LE(m, MAX_CI_CONFIGURATIONS);
        const std::vector<double> H = citest::slaterCondon(dets, a, h, g);

        Vec<double, MAX_CI_CONFIGURATIONS> diagonal;
        Vec<double, MAX_ACTIVE_ORBITALS> ePrime;
        for (int i = 1; i <= a; ++i) ePrime(i) = h(i, i);
        for (int I = 1; I <= m; ++I) {
            putMicrostate(I, dets[I - 1], a);
            diagonal(I) = DIAGI(ConstIntView(MICROS.alphaOccupation.column(I), a), ConstIntView(MICROS.betaOccupation.column(I), a),
                                ConstVecView(ePrime.data, a), ConstVecView(XYIJKL.activeIntegrals), a);
            EXPECT_NEAR(diagonal(I), H[(I - 1) * (m + 1)], SAME_SUMS) << "diagonal " << I;
        }
        Vec<double, ciwork::MATRIX_LENGTH> matrix;
        MECIH(ConstVecView(diagonal), PackedView(matrix), a, m);
        for (int I = 1; I <= m; ++I)
            for (int J = 1; J <= I; ++J)
                EXPECT_NEAR(matrix(packedIndex(I, J)), H[(I - 1) + m * (J - 1)], SAME_SUMS) << "element " << I << ", " << J;
    }
}

// A microstate pair that differs by an exchanged alpha and beta electron between M.O.s 1 and 2
// is recorded as a spin-coupling partner; so is each such pair once.
TEST_F(CiTest, SpinCouplingPartnersAreTheAlphaBetaExchanges) {
    Random random(3);
    const int a = 4;
    citest::RandomIntegrals g(random, a);
    for (int i = 1; i <= a; ++i)
        for (int j = 1; j <= a; ++j)
            for (int k = 1; k <= a; ++k)
                for (int l = 1; l <= a; ++l) XYIJKL(i, j, k, l) = g(i, j, k, l);
    const std::vector<Det> dets = determinants(a, 2, 2);
    const int m = static_cast<int>(dets.size());
    for (int I = 1; I <= m; ++I) putMicrostate(I, dets[I - 1], a);
    Vec<double, MAX_CI_CONFIGURATIONS> diagonal;
    Vec<double, ciwork::MATRIX_LENGTH> matrix;
    MECIH(ConstVecView(diagonal), PackedView(matrix), a, m);
    for (int I = 1; I <= m; ++I) {
        // Expected: J < I with J = I but for one M.O. alpha-only and another beta-only swapped.
        std::set<int> expected;
        for (int J = 1; J < I; ++J) {
            const Det x = dets[I - 1], y = dets[J - 1];
            for (int p = 1; p <= a; ++p)
                for (int q = 1; q <= a; ++q) {
                    if (p == q) continue;
                    const bool alphaOnlyP = ((x >> citest::alphaBit(p)) & 1u) && !((x >> citest::betaBit(p)) & 1u);
                    const bool betaOnlyQ = ((x >> citest::betaBit(q)) & 1u) && !((x >> citest::alphaBit(q)) & 1u);
                    if (!alphaOnlyP || !betaOnlyQ) continue;
                    const Det swapped = x ^ (1u << citest::alphaBit(p)) ^ (1u << citest::betaBit(p)) ^
                                        (1u << citest::alphaBit(q)) ^ (1u << citest::betaBit(q));
                    if (swapped == y) expected.insert(J);
                }
        }
        std::set<int> found;
        for (int k = 2; k <= SPQR.spinCouplingList(I, 1); ++k) found.insert(SPQR.spinCouplingList(I, k));
        EXPECT_EQ(found, expected) << "configuration " << I;
    }
}

// MECIP: the density change of a C.I. state is C (gamma - 2 o) C^T over the active M.O.s, with
// the one-particle density gamma(m, i) = <psi| sum_spin a+(m) a(i) |psi> from fermion operators.
TEST_F(CiTest, MecipAddsTheDensityChangeOfTheState) {
    Random random(71);
    const int n = 8, core = 2, a = 4;
    const std::vector<Det> dets = determinants(a, 2, 2);
    const int m = static_cast<int>(dets.size());
    CIBITS.activeOrbitalCount = a;
    CIBITS.coreOrbitalCount = core;
    CIBITS.configurationCount = m;
    std::vector<double> v(m), o(a + 1);
    double norm = 0.0;
    for (int I = 1; I <= m; ++I) {
        putMicrostate(I, dets[I - 1], a);
        v[I - 1] = random();
        norm += v[I - 1] * v[I - 1];
    }
    for (int I = 1; I <= m; ++I) CIVECT.stateVector(I) = v[I - 1] / std::sqrt(norm);
    for (int I = 0; I < m; ++I) v[I] /= std::sqrt(norm);
    for (int i = 1; i <= a; ++i) BASEOC.activeOccupancy(i) = o[i] = random(0.0, 1.0);
    const std::vector<double> C = scftest::randomOrthonormal(random, n);
    const int L = n * (n + 1) / 2;
    for (int k = 1; k <= L; ++k) DENSTY.totalDensity(k) = 0.0;
    Mat<double, MAX_ACTIVE_ORBITALS, MAX_ACTIVE_ORBITALS> work1;
    Mat<double, MAX_ORBITALS, MAX_ACTIVE_ORBITALS> work2;
    MECIP(ConstMatView(C.data(), n), n, MatView(work1), MatView(work2));

    std::vector<double> gamma(a * a, 0.0);
    for (int mo = 1; mo <= a; ++mo)
        for (int i = 1; i <= a; ++i)
            for (int J = 0; J < m; ++J)
                for (int spin = 0; spin < 2; ++spin) {
                    Det d = dets[J];
                    double sign = 1.0;
                    if (!citest::annihilate(d, 2 * (i - 1) + spin, sign) || !citest::create(d, 2 * (mo - 1) + spin, sign)) continue;
                    const auto at = std::find(dets.begin(), dets.end(), d);
                    if (at != dets.end()) gamma[(mo - 1) + a * (i - 1)] += v[at - dets.begin()] * sign * v[J];
                }
    for (int mu = 1; mu <= n; ++mu)
        for (int nu = 1; nu <= mu; ++nu) {
            double expected = 0.0;
            for (int mo = 1; mo <= a; ++mo)
                for (int i = 1; i <= a; ++i)
                    expected += C[(mu - 1) + n * (core + mo - 1)] *
                                (gamma[(mo - 1) + a * (i - 1)] - (mo == i ? 2.0 * o[i] : 0.0)) * C[(nu - 1) + n * (core + i - 1)];
            EXPECT_NEAR(DENSTY.totalDensity(packedIndex(mu, nu)), expected, 1e-12) << mu << ", " << nu;
        }
}

// MECIP on microstates read from the deck that the C.I. matrix leaves uncoupled: a microstate
// given twice (two orthogonal copies) and two microstates of different beta counts. The density
// change over the active M.O.s is then sum c(I)**2 (occupation of I) - 2 o, worked by hand; a
// cross term would put electrons into the density that the state does not hold (the trace of
// the change would not be the change of the electron count).
TEST_F(CiTest, MecipAddsNoCrossTermsBetweenUncoupledMicrostates) {
    struct Case {
        const char* name;
        int alpha[2][2], beta[2][2];
        double c[2];
        double D11, D22;  // expected diagonal of the change; the off-diagonal element is 0
    };
    // o = (1, 0). Copies of the reference, c = (0.6, 0.8): D11 = -2 + (0.36 + 0.64) x 2 = 0.
    // I: 1ab 2b (3 electrons), J: 1a (1 electron), c = (0.6, 0.8):
    //   D11 = -2 + 0.36 x 2 + 0.64 x 1 = -0.64, D22 = 0.36 x 1 = 0.36.
    const Case cases[] = {{"microstate given twice", {{1, 0}, {1, 0}}, {{1, 0}, {1, 0}}, {0.6, 0.8}, 0.0, 0.0},
                          {"beta counts differ by two", {{1, 0}, {1, 0}}, {{1, 1}, {0, 0}}, {0.6, 0.8}, -0.64, 0.36}};
    Random random(73);
    const int n = 4, core = 1, a = 2;
    const std::vector<double> C = scftest::randomOrthonormal(random, n);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        CIBITS.activeOrbitalCount = a;
        CIBITS.coreOrbitalCount = core;
        CIBITS.configurationCount = 2;
        BASEOC.activeOccupancy(1) = 1.0;
        BASEOC.activeOccupancy(2) = 0.0;
        for (int I = 1; I <= 2; ++I) {
            for (int k = 1; k <= a; ++k) {
                MICROS.alphaOccupation(k, I) = t.alpha[I - 1][k - 1];
                MICROS.betaOccupation(k, I) = t.beta[I - 1][k - 1];
            }
            NALMAT.alphaElectronsInConfiguration(I) = t.alpha[I - 1][0] + t.alpha[I - 1][1];
            CIVECT.stateVector(I) = t.c[I - 1];
        }
        for (int k = 1; k <= n * (n + 1) / 2; ++k) DENSTY.totalDensity(k) = 0.0;
        Mat<double, MAX_ACTIVE_ORBITALS, MAX_ACTIVE_ORBITALS> work1;
        Mat<double, MAX_ORBITALS, MAX_ACTIVE_ORBITALS> work2;
        MECIP(ConstMatView(C.data(), n), n, MatView(work1), MatView(work2));
        auto c = [&](int mu, int mo) { return C[(mu - 1) + n * (core + mo - 1)]; };
        for (int mu = 1; mu <= n; ++mu)
            for (int nu = 1; nu <= mu; ++nu) {
                const double expected = c(mu, 1) * t.D11 * c(nu, 1) + c(mu, 2) * t.D22 * c(nu, 2);
                EXPECT_NEAR(DENSTY.totalDensity(packedIndex(mu, nu)), expected, SAME_SUMS) << mu << ", " << nu;
            }
    }
}

// ---------------------------------------------------------------------------------------------
// Molecule fixtures for IJKL: atoms with their orbital ranges, random one-centre parameters and a
// random pair list in the layout of WMATRX.

struct AoModel {
    int n = 0;
    std::vector<int> first, last, element;  // per atom, 1-based orbitals
    bool mindo = false;
    std::vector<double> ao;                 // (mu nu|la si), n^4, 1-based through at()
    double& at(int p, int q, int r, int s) { return ao[(p - 1) + n * ((q - 1) + n * ((r - 1) + n * (s - 1)))]; }
};

int productIndex(int r, int c) { return r * (r - 1) / 2 + c; }  // r >= c, orbitals within an atom

// Sets MOLKST, TWOELE and WMATRX for the atoms (elements) and builds the dense AO integrals of
// the same model: one-centre integrals from the parameters, two-centre ones from the list.
AoModel buildModel(Random& random, const std::vector<int>& elements, bool mindo) {
    AoModel m;
    m.mindo = mindo;
    MolkstRecord& mol = MOLKST;
    mol.realAtomCount = static_cast<int>(elements.size());
    int next = 1;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int el = elements[ia - 1];
        const int orbitals = el == 1 ? 1 : (el == 24 ? 9 : 4);
        mol.realAtomElement(ia) = el;
        mol.firstOrbital(ia) = next;
        mol.lastOrbital(ia) = next + orbitals - 1;
        mol.lastSpOrbital(ia) = orbitals == 9 ? next + 3 : next + orbitals - 1;
        m.first.push_back(next);
        m.last.push_back(next + orbitals - 1);
        m.element.push_back(el);
        next += orbitals;
    }
    mol.systemOrbitalCount = m.n = next - 1;
    m.ao.assign(m.n * m.n * m.n * m.n, 0.0);
    for (int el : {1, 6, 7, 24}) {
        TWOELE.GSS(el) = random(8.0, 14.0);
        TWOELE.GSP(el) = random(8.0, 12.0);
        TWOELE.GPP(el) = random(8.0, 12.0);
        TWOELE.GP2(el) = random(6.0, 10.0);
        TWOELE.HSP(el) = random(0.5, 2.0);
        TWOELE.GSD(el) = random(2.0, 4.0);
        TWOELE.GPD(el) = random(2.0, 4.0);
        TWOELE.GDD(el) = random(6.0, 9.0);
    }
    // One-centre integrals.
    for (int ia = 0; ia < mol.realAtomCount; ++ia) {
        const int s = m.first[ia], el = m.element[ia], count = m.last[ia] - s + 1;
        const TwoeleRecord& g = TWOELE;
        m.at(s, s, s, s) = g.GSS(el);
        if (count == 1) continue;
        for (int p = s + 1; p <= s + 3; ++p) {
            m.at(s, s, p, p) = m.at(p, p, s, s) = g.GSP(el);
            m.at(s, p, s, p) = m.at(s, p, p, s) = m.at(p, s, s, p) = m.at(p, s, p, s) = g.HSP(el);
            m.at(p, p, p, p) = g.GPP(el);
            for (int q = s + 1; q <= s + 3; ++q) {
                if (q == p) continue;
                m.at(p, p, q, q) = g.GP2(el);
                const double x = 0.5 * (g.GPP(el) - g.GP2(el));
                m.at(p, q, p, q) = m.at(p, q, q, p) = x;
            }
        }
        if (count == 9)
            for (int d = s + 4; d <= s + 8; ++d) {
                m.at(s, s, d, d) = m.at(d, d, s, s) = g.GSD(el);
                for (int p = s + 1; p <= s + 3; ++p) m.at(p, p, d, d) = m.at(d, d, p, p) = g.GPD(el);
                for (int e = s + 4; e <= s + 8; ++e) m.at(d, d, e, e) = g.GDD(el);
            }
    }
    // Two-centre blocks, A = 2..atoms, B = 1..A-1, A products slowest.
    int position = 1;
    for (int A = 1; A < mol.realAtomCount; ++A)
        for (int B = 0; B < A; ++B) {
            const int fa = m.first[A], fb = m.first[B];
            const int ka = std::min(m.last[A] - fa + 1, 4), kb = std::min(m.last[B] - fb + 1, 4);
            if (mindo) {
                const double g = random(3.0, 8.0);
                WMATRX.twoElectronIntegrals(position++) = g;
                for (int p = fa; p <= m.last[A]; ++p)
                    for (int q = fb; q <= m.last[B]; ++q) m.at(p, p, q, q) = m.at(q, q, p, p) = g;
                continue;
            }
            const int sa = ka * (ka + 1) / 2, sb = kb * (kb + 1) / 2;
            for (int r1 = 1; r1 <= ka; ++r1)
                for (int c1 = 1; c1 <= r1; ++c1)
                    for (int r2 = 1; r2 <= kb; ++r2)
                        for (int c2 = 1; c2 <= r2; ++c2) {
                            const int kl = productIndex(r1, c1), mn = productIndex(r2, c2);
                            const double x = (r1 == c1 && r2 == c2) ? random(3.0, 8.0) : random(-1.0, 1.0);
                            WMATRX.twoElectronIntegrals(position + (kl - 1) * sb + mn - 1) = x;
                            const int p = fa + r1 - 1, q = fa + c1 - 1, r = fb + r2 - 1, s = fb + c2 - 1;
                            for (auto [i, j] : {std::pair{p, q}, std::pair{q, p}})
                                for (auto [k, l] : {std::pair{r, s}, std::pair{s, r}}) m.at(i, j, k, l) = m.at(k, l, i, j) = x;
                        }
            position += sa * sb;
        }
    return m;
}

// (ij|kl) over M.O.s by the plain four-index sum.
double bruteForce(AoModel& m, const std::vector<double>& C, int i, int j, int k, int l) {
    const int n = m.n;
    auto c = [&](int mu, int mo) { return C[(mu - 1) + n * (mo - 1)]; };
    double x = 0.0;
    for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q) {
            const double pq = c(p, i) * c(q, j);
            if (pq == 0.0) continue;
            for (int r = 1; r <= n; ++r)
                for (int s = 1; s <= n; ++s) x += pq * c(r, k) * c(s, l) * m.at(p, q, r, s);
        }
    return x;
}

TEST_F(CiTest, IjklMatchesFourIndexTransform) {
    struct Case {
        const char* name;
        std::vector<int> elements;
        bool mindo;
    };
    const Case cases[] = {{"C H Cr H (a d-shell atom)", {6, 1, 24, 1}, false}, {"N H C H, MINDO/3", {7, 1, 6, 1}, true}};
    Random random(21);
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        scftest::newJob(cs.mindo ? " MINDO" : " ");
        MOLMEC.methodCode = cs.mindo ? METHOD_MINDO3 : METHOD_MNDO;
        AoModel m = buildModel(random, cs.elements, cs.mindo);
        const int n = m.n, core = 3, a = 4;
        const std::vector<double> C = scftest::randomOrthonormal(random, n);
        std::vector<double> W(n * a * MAX_ACTIVE_PAIRS, 0.0);
        const ConstMatView coefficients(C.data(), n);
        IJKL(ConstMatView(C.data() + n * core, n), coefficients, core, a, VecView(W.data(), static_cast<int>(W.size())));
        for (int i = 1; i <= a; ++i)
            for (int j = 1; j <= a; ++j)
                for (int k = 1; k <= a; ++k)
                    for (int l = 1; l <= a; ++l)
                        EXPECT_NEAR(XYIJKL(i, j, k, l), bruteForce(m, C, core + i, core + j, core + k, core + l), 1e-9)
                            << i << j << k << l;
        // The half-transformed list: (kl|ij) for every M.O. k, active l, active pair (i, j).
        for (int i = 1; i <= a; ++i)
            for (int j = 1; j <= i; ++j)
                for (int k = 1; k <= n; ++k)
                    for (int l = 1; l <= a; ++l)
                        EXPECT_NEAR(W[(k - 1) + n * (l - 1) + n * a * (packedIndex(i, j) - 1)],
                                    bruteForce(m, C, core + i, core + j, k, core + l), 1e-9);
    }
}

// The transformed integrals describe the same two-electron operator as the Fock builder: for a
// density P = 2 sum_j o(j) C_j C_j^T over the active M.O.s, C^T G(P) C (k, l) must equal
// sum_j o(j) (2 (kl|jj) - (kj|lj)) for every M.O. k and active l.
TEST_F(CiTest, IjklAgreesWithTheFockBuilder) {
    struct Case {
        const char* name;
        std::vector<int> elements;
        bool mindo;
    };
    const Case cases[] = {{"C H N H", {6, 1, 7, 1}, false}, {"N H C H, MINDO/3", {7, 1, 6, 1}, true}};
    Random random(8);
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        scftest::newJob(cs.mindo ? " MINDO" : " ");
        MOLMEC.methodCode = cs.mindo ? METHOD_MINDO3 : METHOD_MNDO;
        AoModel m = buildModel(random, cs.elements, cs.mindo);
        const int n = m.n, core = 2, a = 4;
        const std::vector<double> C = scftest::randomOrthonormal(random, n);
        std::vector<double> W(n * a * MAX_ACTIVE_PAIRS, 0.0);
        IJKL(ConstMatView(C.data() + n * core, n), ConstMatView(C.data(), n), core, a, VecView(W.data(), static_cast<int>(W.size())));
        auto w = [&](int k, int l, int i, int j) {  // (kl|ij), k any M.O., l, i, j active
            return W[(k - 1) + n * (l - 1) + n * a * (packedIndexAny(i, j) - 1)];
        };
        std::vector<double> o(a + 1);
        for (int j = 1; j <= a; ++j) o[j] = random(0.0, 1.0);
        const int L = n * (n + 1) / 2;
        std::vector<double> P(L, 0.0), half(L), F(L, 0.0);
        for (int mu = 1; mu <= n; ++mu)
            for (int nu = 1; nu <= mu; ++nu)
                for (int j = 1; j <= a; ++j)
                    P[packedIndex(mu, nu) - 1] += 2.0 * o[j] * C[(mu - 1) + n * (core + j - 1)] * C[(nu - 1) + n * (core + j - 1)];
        for (int k = 0; k < L; ++k) half[k] = 0.5 * P[k];
        const MolkstRecord& mol = MOLKST;
        FOCK2(PackedView(F.data(), L), ConstPackedView(P.data(), L), ConstPackedView(half.data(), L),
              ConstVecView(WMATRX.twoElectronIntegrals), ConstVecView(WMATRX.twoElectronIntegrals),
              ConstVecView(WMATRX.exchangeIntegrals), mol.realAtomCount, ConstIntView(mol.realAtomElement),
              ConstIntView(mol.firstOrbital), ConstIntView(mol.lastSpOrbital), ConstIntView(mol.lastOrbital));
        FOCK1(PackedView(F.data(), L), ConstPackedView(P.data(), L), ConstPackedView(half.data(), L),
              ConstPackedView(half.data(), L));
        for (int k = 1; k <= n; ++k)
            for (int l = 1; l <= a; ++l) {
                double fock = 0.0;
                for (int mu = 1; mu <= n; ++mu)
                    for (int nu = 1; nu <= n; ++nu)
                        fock += C[(mu - 1) + n * (k - 1)] * F[packedIndexAny(mu, nu) - 1] * C[(nu - 1) + n * (core + l - 1)];
                double expected = 0.0;
                for (int j = 1; j <= a; ++j) expected += o[j] * (2.0 * w(k, l, j, j) - w(k, j, l, j));
                EXPECT_NEAR(fock, expected, 1e-9) << "M.O. " << k << ", active " << l;
            }
    }
}

// ---------------------------------------------------------------------------------------------
// MECI on a hydrogen chain: s-only atoms, random pair integrals, random orthonormal M.O.s with
// well-separated energies; the molecule constants as the set-up gives them.

struct Chain {
    int n;
    std::vector<double> C, eigs;
    std::vector<double> pair;  // g(A, B), A > B, at packedIndex(A, B)
};

Chain hydrogenChain(Random& random, int n, int doubly, int lastFilled, double occupancy) {
    Chain ch;
    ch.n = n;
    MolkstRecord& mol = MOLKST;
    mol.realAtomCount = n;
    for (int ia = 1; ia <= n; ++ia) {
        mol.realAtomElement(ia) = 1;
        mol.firstOrbital(ia) = mol.lastSpOrbital(ia) = mol.lastOrbital(ia) = ia;
    }
    mol.systemOrbitalCount = n;
    mol.electronCount = n;
    mol.doublyOccupiedLevels = doubly;
    mol.filledPlusPartlyFilledLevels = lastFilled;
    mol.partlyFilledOccupancy = occupancy;
    mol.alphaElectronCount = mol.betaElectronCount = 0;
    MOLMEC.methodCode = METHOD_MNDO;
    TWOELE.GSS(1) = 12.848;
    ch.pair.assign(n * (n + 1) / 2 + 1, 0.0);
    int position = 1;
    for (int A = 2; A <= n; ++A)
        for (int B = 1; B < A; ++B) {
            const double g = random(2.0, 9.0);
            ch.pair[packedIndex(A, B)] = g;
            WMATRX.twoElectronIntegrals(position++) = g;
        }
    ch.C = scftest::randomOrthonormal(random, n);
    ch.eigs.resize(n);
    for (int k = 0; k < n; ++k) ch.eigs[k] = -15.0 + 1.5 * k + random(0.0, 0.5);
    return ch;
}

// (ij|kl) of the chain by the sum over atoms and atom pairs.
double chainIntegral(const Chain& ch, int i, int j, int k, int l) {
    const int n = ch.n;
    auto c = [&](int A, int mo) { return ch.C[(A - 1) + n * (mo - 1)]; };
    double x = 0.0;
    for (int A = 1; A <= n; ++A) {
        x += 12.848 * c(A, i) * c(A, j) * c(A, k) * c(A, l);
        for (int B = 1; B < A; ++B)
            x += ch.pair[packedIndex(A, B)] * (c(A, i) * c(A, j) * c(B, k) * c(B, l) + c(B, i) * c(B, j) * c(A, k) * c(A, l));
    }
    return x;
}

// The Slater-Condon Hamiltonian over MECI's microstates, with the one-electron operator for which
// the M.O.s are canonical under the reference occupancy, and the determinants of the microstates.
struct ActiveProblem {
    std::vector<Det> dets;
    std::vector<double> H;
    int m = 0;
};
ActiveProblem activeProblem(const Chain& ch, int a, int core) {
    ActiveProblem p;
    std::vector<double> g(a * a * a * a);
    auto G = [&](int i, int j, int k, int l) { return g[(i - 1) + a * ((j - 1) + a * ((k - 1) + a * (l - 1)))]; };
    for (int i = 1; i <= a; ++i)
        for (int j = 1; j <= a; ++j)
            for (int k = 1; k <= a; ++k)
                for (int l = 1; l <= a; ++l)
                    g[(i - 1) + a * ((j - 1) + a * ((k - 1) + a * (l - 1)))] = chainIntegral(ch, core + i, core + j, core + k, core + l);
    auto h = [&](int i, int j) {
        double x = (i == j) ? ch.eigs[core + i - 1] : 0.0;
        for (int k = 1; k <= a; ++k) x -= BASEOC.activeOccupancy(k) * (2.0 * G(i, j, k, k) - G(i, k, j, k));
        return x;
    };
    p.m = CIBITS.configurationCount;
    for (int I = 1; I <= p.m; ++I) p.dets.push_back(microstate(I, a));
    p.H = citest::slaterCondon(p.dets, a, h, G);
    return p;
}

TEST_F(CiTest, MeciTwoActiveOrbitalsOnATenElectronClosedShell) {
    Random random(31);
    scftest::newJob(" C.I.=2");
    LAST.finalCalculation = 0;
    // A closed shell of 10 electrons with "C.I.": the highest doubly occupied level counts as one
    // partly filled level of occupancy 2.
    Chain ch = hydrogenChain(random, 10, 4, 5, 2.0);
    const double energy = MECI(VecView(ch.eigs.data(), 10), MatView(ch.C.data(), 10));
    EXPECT_EQ(CIBITS.activeOrbitalCount, 2);
    EXPECT_EQ(CIBITS.coreOrbitalCount, 4);
    EXPECT_EQ(CIBITS.configurationCount, 4);
    EXPECT_DOUBLE_EQ(BASEOC.activeOccupancy(1), 1.0);
    EXPECT_DOUBLE_EQ(BASEOC.activeOccupancy(2), 0.0);
    // The reference is the determinant with M.O. 5 doubly occupied: energy = lowest eigenvalue of
    // H - <ref|H|ref>.
    ActiveProblem p = activeProblem(ch, 2, 4);
    const Det ref = (1u << citest::alphaBit(1)) | (1u << citest::betaBit(1));
    const int r = static_cast<int>(std::find(p.dets.begin(), p.dets.end(), ref) - p.dets.begin());
    ASSERT_LT(r, p.m);
    std::vector<double> values, vectors;
    citest::jacobi(p.H, p.m, values, vectors);
    EXPECT_NEAR(energy, values[0] - p.H[r * (p.m + 1)], 1e-9);
    EXPECT_EQ(RJKS.activeCoulomb(1, 2), XYIJKL(1, 1, 2, 2));
    EXPECT_NEAR(RJKS.activeCoulomb(1, 1), chainIntegral(ch, 5, 5, 5, 5), 1e-9);
}

// A triplet with four active M.O.s (M.O.s 4..7 of a chain with two singly occupied levels): the
// state MECI selects has S**2 = 2 by the operator S- S+ + Sz + Sz**2, and its energy relative to
// the reference is the lowest triplet eigenvalue of the Slater-Condon matrix.
TEST_F(CiTest, MeciTripletSelectsTheLowestTriplet) {
    Random random(41);
    scftest::newJob(" C.I.=4 TRIPLET");
    LAST.finalCalculation = 0;
    Chain ch = hydrogenChain(random, 10, 4, 6, 1.0);
    const double energy = MECI(VecView(ch.eigs.data(), 10), MatView(ch.C.data(), 10));
    const int a = CIBITS.activeOrbitalCount;
    ASSERT_EQ(a, 4);
    EXPECT_EQ(CIBITS.coreOrbitalCount, 3);
    EXPECT_EQ(CIBITS.configurationCount, 16);  // 3 alpha, 1 beta in 4 M.O.s
    ActiveProblem p = activeProblem(ch, a, 3);
    const std::vector<double> S2 = citest::spinSquared(p.dets, a);
    std::vector<double> v(p.m);
    for (int I = 0; I < p.m; ++I) v[I] = CIVECT.stateVector(I + 1);
    EXPECT_NEAR(citest::form(S2, v, v, p.m), 2.0, 1e-8);
    // Reference energy of the occupancy (1, 0.5, 0.5, 0) with the same operator.
    double G = 0.0;
    {
        auto g = [&](int i, int j, int k, int l) { return chainIntegral(ch, 3 + i, 3 + j, 3 + k, 3 + l); };
        for (int i = 1; i <= a; ++i) {
            const double oi = BASEOC.activeOccupancy(i);
            double hii = ch.eigs[3 + i - 1];
            for (int k = 1; k <= a; ++k) hii -= BASEOC.activeOccupancy(k) * (2.0 * g(i, i, k, k) - g(i, k, i, k));
            G += 2.0 * hii * oi + g(i, i, i, i) * oi * oi;
            for (int j = i + 1; j <= a; ++j) G += 2.0 * oi * BASEOC.activeOccupancy(j) * (2.0 * g(i, i, j, j) - g(i, j, i, j));
        }
    }
    std::vector<double> values, vectors;
    citest::jacobi(p.H, p.m, values, vectors);
    double lowestTriplet = 1e30;
    for (int k = 0; k < p.m; ++k) {
        const std::vector<double> x(vectors.begin() + k * p.m, vectors.begin() + (k + 1) * p.m);
        const double s2 = citest::form(S2, x, x, p.m);
        EXPECT_TRUE(std::abs(s2 - 2.0) < 1e-8 || std::abs(s2 - 6.0) < 1e-8) << "S**2 " << s2;
        if (std::abs(s2 - 2.0) < 1e-8) lowestTriplet = std::min(lowestTriplet, values[k]);
    }
    EXPECT_NEAR(energy, lowestTriplet - G, 1e-8);
}

// Closed shells with six and eight active M.O.s: 400 and 4900 microstates (70 patterns of one
// spin) fit before the truncation; the 64 kept are those of lowest diagonal energy.
TEST_F(CiTest, LargeActiveSpacesKeepTheLowestConfigurations) {
    struct Case {
        const char* name;
        const char* keywords;
        int atoms, a, microstates;
    };
    const Case cases[] = {{"C.I.=6 on 12 electrons", " C.I.=6", 12, 6, 400}, {"C.I.=8 on 16 electrons", " C.I.=8", 16, 8, 4900}};
    Random random(51);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scftest::newJob(c.keywords);
        LAST.finalCalculation = 0;
        Chain ch = hydrogenChain(random, c.atoms, c.atoms / 2 - 1, c.atoms / 2, 2.0);
        const double energy = MECI(VecView(ch.eigs.data(), c.atoms), MatView(ch.C.data(), c.atoms));
        ASSERT_EQ(CIBITS.activeOrbitalCount, c.a);
        ASSERT_EQ(CIBITS.configurationCount, MAX_CI_CONFIGURATIONS);
        const int core = CIBITS.coreOrbitalCount;
        // Diagonal energies of every microstate of the active space by the Slater-Condon rule,
        // relative to the closed-shell reference determinant.
        const int half = c.a / 2;
        std::vector<Det> all = determinants(c.a, half, half);
        ASSERT_EQ(static_cast<int>(all.size()), c.microstates);
        std::vector<double> g(c.a * c.a * c.a * c.a);
        auto G = [&](int i, int j, int k, int l) { return g[(i - 1) + c.a * ((j - 1) + c.a * ((k - 1) + c.a * (l - 1)))]; };
        for (int i = 1; i <= c.a; ++i)
            for (int j = 1; j <= c.a; ++j)
                for (int k = 1; k <= c.a; ++k)
                    for (int l = 1; l <= c.a; ++l)
                        g[(i - 1) + c.a * ((j - 1) + c.a * ((k - 1) + c.a * (l - 1)))] =
                            chainIntegral(ch, core + i, core + j, core + k, core + l);
        // Diagonal Slater-Condon energy with h(i, i) = e(i) - sum_k o(k)(2J - K).
        auto diagonal = [&](Det d) {
            double x = 0.0;
            std::vector<int> occ;
            for (int i = 1; i <= c.a; ++i) {
                for (int s = 0; s < 2; ++s)
                    if ((d >> (2 * (i - 1) + s)) & 1u) occ.push_back(2 * (i - 1) + s);
            }
            for (int p : occ) {
                const int i = p / 2 + 1;
                double hii = ch.eigs[core + i - 1];
                for (int k = 1; k <= c.a; ++k) hii -= BASEOC.activeOccupancy(k) * (2.0 * G(i, i, k, k) - G(i, k, i, k));
                x += hii;
            }
            for (size_t u = 0; u < occ.size(); ++u)
                for (size_t t = u + 1; t < occ.size(); ++t) {
                    const int i = occ[u] / 2 + 1, j = occ[t] / 2 + 1;
                    x += G(i, i, j, j) - ((occ[u] & 1) == (occ[t] & 1) ? G(i, j, i, j) : 0.0);
                }
            return x;
        };
        std::vector<double> energies;
        for (Det d : all) energies.push_back(diagonal(d));
        std::sort(energies.begin(), energies.end());
        const double threshold = energies[MAX_CI_CONFIGURATIONS - 1];
        std::set<Det> kept;
        double lowestKept = 1e30;
        for (int I = 1; I <= MAX_CI_CONFIGURATIONS; ++I) {
            const Det d = microstate(I, c.a);
            kept.insert(d);
            EXPECT_LE(diagonal(d), threshold + 1e-9);
            lowestKept = std::min(lowestKept, ciDiagonal()(I));
        }
        EXPECT_EQ(kept.size(), static_cast<size_t>(MAX_CI_CONFIGURATIONS));
        EXPECT_LE(energy, lowestKept + 1e-12);  // the lowest root lies below every diagonal element
    }
}

// Microstates read from the deck: the lines after the next line holding "MICRO", the field
// starting at the first 0 or 1 of the line; the deck is left after them for the next job.
TEST_F(CiTest, MicrostatesReadFromTheDeck) {
    Random random(61);
    TextFile& deck = unit(DECK_UNIT);
    deck.openMemory();
    for (const char* line : {" C.I.=4 MICROS=2 GEO-OK", " TITLE", "", "  H", "", " MICROSTATES", "  11001000", "  10001100",
                             " 1SCF"})
        deck.line(line);
    deck.rewind();
    std::string text;
    for (int k = 1; k <= 5; ++k) ASSERT_TRUE(deck.readLine(text));  // what the job reader has read
    scftest::newJob(" C.I.=4 MICROS=2 GEO-OK");
    LAST.finalCalculation = 0;
    Chain ch = hydrogenChain(random, 10, 4, 5, 2.0);
    MECI(VecView(ch.eigs.data(), 10), MatView(ch.C.data(), 10));
    ASSERT_EQ(CIBITS.configurationCount, 2);
    const int expectedAlpha[2][4] = {{1, 1, 0, 0}, {1, 0, 0, 0}};
    const int expectedBeta[2][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}};
    for (int I = 1; I <= 2; ++I)
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(MICROS.alphaOccupation(k, I), expectedAlpha[I - 1][k - 1]);
            EXPECT_EQ(MICROS.betaOccupation(k, I), expectedBeta[I - 1][k - 1]);
        }
    ASSERT_TRUE(deck.readLine(text));
    EXPECT_EQ(text, " 1SCF");
    // A later call of the job keeps the microstates and reads nothing.
    MECI(VecView(ch.eigs.data(), 10), MatView(ch.C.data(), 10));
    EXPECT_EQ(CIBITS.configurationCount, 2);
    EXPECT_FALSE(deck.readLine(text));
}

}  // namespace
}  // namespace quorb
