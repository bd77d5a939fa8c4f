// DENSIT, DIAG, SWAP and CAPCOR: the two density forms, the pseudo-diagonalisation, the orbital
// kept filled with its caution line, and the capped-bond correction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "electronic/electronic.hpp"
#include "electronic/scf_records.hpp"
#include "numeric/lanes.hpp"
#include "numeric/numeric.hpp"
#include "scf_fixture.hpp"
#include "support/lane_forms.hpp"

namespace quorb {
namespace {

using namespace scftest;

constexpr double ROUNDING = 1.0e-13;  // sums of a few products of unit-size numbers

std::vector<double> density(std::vector<double> c, int n, int nd, int& ns, double f, int mode) {
    std::vector<double> P(n * (n + 1) / 2, -7.0);
    DENSIT(ConstMatView(c.data(), n, n), n, nd, ns, f, PackedView(P.data(), P.size()), mode);
    return P;
}

// The direct sums written out: 2 over the doubly occupied, f over the partly filled levels.
std::vector<double> directSums(const std::vector<double>& c, int n, int nd, int ns, double f) {
    std::vector<double> P;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= ns; ++k)
                sum += (k <= nd ? 2.0 : f) * c[(k - 1) * n + i - 1] * c[(k - 1) * n + j - 1];
            P.push_back(sum);
        }
    return P;
}

TEST(Densit, DirectAndComplementFormsAgree) {
    Random random(2);
    const int n = 7;
    const auto c = randomOrthonormal(random, n);
    const struct { const char* name; int nd, ns; double f; } cases[] = {
        {"closed shell, more than half filled", 5, 5, 0.0},
        {"partly filled levels, ns > n/2", 3, 5, 1.0},
        {"fractional occupancy", 4, 6, 0.6667},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        int ns1 = k.ns, ns2 = k.ns;
        const auto complement = density(c, n, k.nd, ns1, k.f, 1);  // complement form chosen
        const auto direct = density(c, n, k.nd, ns2, k.f, 2);      // mode 2: always direct
        const auto expected = directSums(c, n, k.nd, k.ns, k.f);
        for (size_t ij = 0; ij < expected.size(); ++ij) {
            EXPECT_NEAR(direct[ij], expected[ij], ROUNDING);
            EXPECT_NEAR(complement[ij], expected[ij], ROUNDING);
        }
    }
}

// The complement form written out: 2 on the diagonal minus 2 over the empty and 2 - f over the
// partly filled levels.
std::vector<double> complementSums(const std::vector<double>& c, int n, int nd, int ns, double f) {
    std::vector<double> P;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            double sum = 0.0;
            for (int k = ns + 1; k <= n; ++k) sum += -2.0 * c[(k - 1) * n + i - 1] * c[(k - 1) * n + j - 1];
            for (int k = nd + 1; k <= ns; ++k) sum += -(2.0 - f) * c[(k - 1) * n + i - 1] * c[(k - 1) * n + j - 1];
            P.push_back(i == j ? sum + 2.0 : sum);
        }
    return P;
}

// Every element is rounded as its sum over the levels one at a time, in ascending levels, for
// every number of levels (DENSIT takes them in groups), both forms and the kernels of every
// instruction set the processor runs: bit for bit.
TEST(Densit, RoundsAsTheSumOverSingleLevels) {
    Random random(12);
    for (const int n : {1, 2, 3, 5, 8, 13, 30}) {
        const auto c = randomOrthonormal(random, n);
        for (int nd = 0; nd <= n; nd += 1 + n / 6)
            for (const int extra : {0, 1, 3}) {
                const int ns = std::min(n, nd + extra);
                SCOPED_TRACE("n " + std::to_string(n) + ", nd " + std::to_string(nd) + ", ns " + std::to_string(ns));
                test::forEachLaneForm([&] {
                    int ns1 = ns, ns2 = ns;
                    EXPECT_EQ(density(c, n, nd, ns1, 0.7, 2), directSums(c, n, nd, ns, 0.7));
                    const bool complement = nd != 0 && ns > n / 2;
                    EXPECT_EQ(density(c, n, nd, ns2, 0.7, 1),
                              complement ? complementSums(c, n, nd, ns, 0.7) : directSums(c, n, nd, ns, 0.7));
                });
            }
    }
}

// nd = ns gives twice the occupied projector (P P = 2 P, trace 2 nd); ns below nd is raised.
TEST(Densit, DoublyOccupiedProjectorAndRaisedLastLevel) {
    Random random(4);
    const int n = 6, nd = 2;
    const auto c = randomOrthonormal(random, n);
    int ns = 1;
    const auto P = density(c, n, nd, ns, 1.0, 1);
    EXPECT_EQ(ns, nd);
    double trace = 0.0;
    for (int i = 1; i <= n; ++i) {
        trace += at(P, i, i);
        for (int j = 1; j <= n; ++j) {
            double pp = 0.0;
            for (int k = 1; k <= n; ++k) pp += at(P, i, k) * at(P, k, j);
            EXPECT_NEAR(pp, 2.0 * at(P, i, j), ROUNDING);
        }
    }
    EXPECT_NEAR(trace, 2.0 * nd, ROUNDING);
}

// The occupied-empty elements c_i^T F c_j of a coefficient set.
double largestCoupling(const std::vector<double>& F, const std::vector<double>& c, int n, int nocc) {
    double worst = 0.0;
    for (int i = 1; i <= nocc; ++i)
        for (int j = nocc + 1; j <= n; ++j) {
            double x = 0.0;
            for (int k = 1; k <= n; ++k)
                for (int l = 1; l <= n; ++l)
                    x += c[(i - 1) * n + k - 1] * at(F, k, l) * c[(j - 1) * n + l - 1];
            worst = std::max(worst, std::abs(x));
        }
    return worst;
}

// Orbitals of a nearby Fock matrix: one pass removes most of the occupied-empty block and keeps
// the orbitals orthonormal.
TEST(Diag, ReducesTheOccupiedEmptyBlock) {
    Random random(8);
    const int n = 8, nocc = 3;
    auto F0 = randomPacked(random, n);
    for (int i = 1; i <= n; ++i) F0[packedIndex(i, i) - 1] += 1.5 * i;  // separated levels
    std::vector<double> copy = F0, e(n), c(n * n);
    HQRII(PackedView(copy.data(), copy.size()), n, n, VecView(e.data(), n), MatView(c.data(), n, n));
    auto F = F0;
    for (double& x : F) x += 0.05 * random();
    const double before = largestCoupling(F, c, n, nocc);
    DIAG(ConstPackedView(F.data(), F.size()), MatView(c.data(), n, n), nocc,
         ConstVecView(e.data(), n), n);
    const double after = largestCoupling(F, c, n, nocc);
    EXPECT_GT(before, 1.0e-3);
    EXPECT_LT(after, 0.3 * before);
    EXPECT_LT(orthonormalityError(c.data(), n, n, n), 1.0e-13);
}

std::vector<double> identity(int n) {
    std::vector<double> c(n * n, 0.0);
    for (int i = 0; i < n; ++i) c[i * n + i] = 1.0;
    return c;
}

// The pseudo-diagonalisation in plain loops, in the order that defines its rounding: w = F c_j
// with each element summed along the lower triangle's row up to the diagonal and then down the
// column below it, the elements c_i . w in ascending basis functions, then one rotation per
// significant pair, empty orbital outer.
void plainDiag(const std::vector<double>& F, std::vector<double>& c, int nocc, const std::vector<double>& e, int n) {
    double eps = 0.0, eta = 0.0;
    EPSETA(eps, eta);
    const double tiny = 10.0 * std::sqrt(eps);
    const auto C = [&](int k, int j) -> double& { return c[(j - 1) * n + k - 1]; };
    std::vector<double> block;
    double biggest = 0.0;
    for (int j = nocc + 1; j <= n; ++j) {
        std::vector<double> w(n + 1);
        for (int k = 1; k <= n; ++k) {
            double s = 0.0;
            for (int m = 1; m < k; ++m) s += at(F, k, m) * C(m, j);
            double wk = 0.0;
            wk += s + at(F, k, k) * C(k, j);
            for (int m = k + 1; m <= n; ++m) wk += at(F, m, k) * C(m, j);
            w[k] = wk;
        }
        for (int i = 1; i <= nocc; ++i) {
            double x = 0.0;
            for (int k = 1; k <= n; ++k) x += C(k, i) * w[k];
            block.push_back(x);
            biggest = std::max(biggest, std::abs(x));
        }
    }
    int at = 0;
    for (int j = nocc + 1; j <= n; ++j)
        for (int i = 1; i <= nocc; ++i) {
            const double fij = block[at++];
            const double d = e[i - 1] - e[j - 1];
            if (std::abs(fij) < 0.05 * biggest || (fij == 0.0 && d == 0.0) || std::abs(fij) < tiny * std::abs(d))
                continue;
            const double root = std::sqrt(4.0 * fij * fij + d * d);
            const double D = d >= 0.0 ? root : -root;
            const double alpha = std::sqrt(0.5 * (1.0 + d / D));
            const double beta0 = std::sqrt(std::max(0.0, 1.0 - alpha * alpha));
            const double beta = (fij >= 0.0) == (d <= 0.0) ? -beta0 : beta0;
            for (int k = 1; k <= n; ++k) {
                const double oldI = C(k, i);
                C(k, i) = alpha * oldI + beta * C(k, j);
                C(k, j) = alpha * C(k, j) - beta * oldI;
            }
        }
}

// DIAG in the kernels of every instruction set the processor runs against the plain loops above (a
// second, independent implementation): the coefficients must agree bit for bit.
void expectPlainRounding(const std::vector<double>& F, const std::vector<double>& c0, int nocc,
                         const std::vector<double>& e, int n) {
    auto expected = c0;
    plainDiag(F, expected, nocc, e, n);
    test::forEachLaneForm([&] {
        auto c = c0;
        DIAG(ConstPackedView(F.data(), F.size()), MatView(c.data(), n, n), nocc, ConstVecView(e.data(), n), n);
        EXPECT_EQ(c, expected);
    });
}

// DIAG forms the products with F of several empty orbitals together and applies all rotations a
// few rows at a time; the coefficients come out bit for bit as from the plain loops, for every
// number of empty orbitals and of rows (multiples of the row blocks and not).
TEST(Diag, RoundsAsThePlainLoops) {
    Random random(21);
    for (const int n : {2, 3, 4, 7, 10, 17, 26, 32, 41}) {
        auto F = randomPacked(random, n, 0.2);
        std::vector<double> e(n);
        for (int i = 1; i <= n; ++i) {
            e[i - 1] = -3.0 + 0.4 * i + 0.01 * random();
            F[packedIndex(i, i) - 1] += e[i - 1];
        }
        const auto c0 = randomOrthonormal(random, n);
        std::vector<int> noccs;
        for (int nocc = 1; nocc < n; nocc += 1 + n / 5) noccs.push_back(nocc);
        if (noccs.back() != n - 1) noccs.push_back(n - 1);  // one empty orbital
        for (const int nocc : noccs) {
            SCOPED_TRACE("n " + std::to_string(n) + ", nocc " + std::to_string(nocc));
            expectPlainRounding(F, c0, nocc, e, n);
        }
    }
}

// Where a case sets its element of F: at the pair only, at every pair of orbital i, or at every
// occupied-empty pair.
enum class Spread { Pair, AllOfI, WholeBlock };

struct SkippedPairCase {
    const char* name;
    int n, nocc;
    int i, j;       // the pair set up to be skipped
    double fij;     // its element of F, which is its block element for unit start vectors
    double ei, ej;  // and its orbital energies
    Spread spread;
};

// Pairs skipped by each test, among pairs that are rotated: from unit vectors the block elements
// are F's own elements exactly, so the skipped pairs are set in F. A pair not skipped as the plain
// loops skip it changes the coefficients (or, for 0/0, makes them NaN); an orbital all of whose
// pairs are skipped keeps its unit vector.
TEST(Diag, SkipsPairsAsThePlainLoops) {
    const SkippedPairCase cases[] = {
        {"coupling below 5% of the largest", 9, 1, 1, 5, 0.001, -1.0, 1.0, Spread::Pair},
        // a gap of 1E7 puts every pair of orbital i below the ratio test: |0.5| < 1.5E-7 x 1E7
        {"coupling small beside the energy gap", 21, 7, 3, 12, 0.5, -1.0e7, 1.0, Spread::AllOfI},
        {"coupling small beside the gap, one empty orbital", 13, 12, 4, 13, 0.5, 1.0e7, 0.0, Spread::AllOfI},
        // with no coupling anywhere the threshold is 0: only the ratio and 0/0 tests skip pairs
        {"uncoupled pair of equal energies", 19, 6, 2, 9, 0.0, 0.25, 0.25, Spread::WholeBlock},
    };
    Random random(33);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto F = randomPacked(random, k.n, 0.2);
        std::vector<double> e(k.n);
        for (int i = 1; i <= k.n; ++i) e[i - 1] = -3.0 + 0.4 * i + 0.01 * random();
        e[k.i - 1] = k.ei;
        e[k.j - 1] = k.ej;
        for (int i = 1; i <= k.nocc; ++i)
            for (int j = k.nocc + 1; j <= k.n; ++j)
                if ((i == k.i && j == k.j) || (i == k.i && k.spread == Spread::AllOfI) ||
                    k.spread == Spread::WholeBlock)
                    F[packedIndex(j, i) - 1] = k.fij;
        const auto c0 = identity(k.n);
        expectPlainRounding(F, c0, k.nocc, e, k.n);
        if (k.spread != Spread::Pair) {
            auto c = c0;
            DIAG(ConstPackedView(F.data(), F.size()), MatView(c.data(), k.n, k.n), k.nocc,
                 ConstVecView(e.data(), k.n), k.n);
            const auto column = [&](const std::vector<double>& m) {
                return std::vector<double>(m.begin() + (k.i - 1) * k.n, m.begin() + k.i * k.n);
            };
            EXPECT_EQ(column(c), column(c0));
        }
    }
}

struct TwoLevelCase {
    const char* name;
    std::vector<double> F;  // packed 2 x 2
    std::vector<double> e;
};

// Two orbitals, one occupied: the pair's element is removed whatever the order of the energies;
// a pair with no coupling and no energy difference is left alone (no 0/0).
TEST(Diag, TwoLevelCases) {
    const TwoLevelCase cases[] = {
        {"occupied below empty", {-0.5, 0.1, 0.5}, {-0.5, 0.5}},
        {"occupied above empty", {0.5, 0.1, -0.5}, {0.5, -0.5}},
        {"degenerate and coupled", {0.3, 0.1, 0.3}, {0.3, 0.3}},
        {"degenerate without coupling", {1.0, 0.0, 1.0}, {1.0, 1.0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<double> c = {1.0, 0.0, 0.0, 1.0};
        DIAG(ConstPackedView(k.F.data(), 3), MatView(c.data(), 2, 2), 1, ConstVecView(k.e.data(), 2), 2);
        for (double x : c) EXPECT_TRUE(std::isfinite(x));
        EXPECT_LT(largestCoupling(k.F, c, 2, 1), 1.0e-15);
        EXPECT_LT(orthonormalityError(c.data(), 2, 2, 2), 1.0e-15);
    }
}

// One occupied and two empty orbitals, coupled by 1.0 and by x: the first pair turns by
// 22.5 degrees (d = -2, tan 2t = 2 x 1.0 / 2); the second is left alone when x is below 5% of
// the largest element (0.04) and rotated when above it (0.06).
TEST(Diag, PairsBelowFivePercentAreLeftAlone) {
    const double c8 = std::cos(std::atan(1.0) / 2.0), s8 = std::sin(std::atan(1.0) / 2.0);
    for (const double x : {0.04, 0.06}) {
        SCOPED_TRACE(x);
        const std::vector<double> F = {-1.0, 1.0, 1.0, x, 0.0, 2.0}, e = {-1.0, 1.0, 2.0};
        std::vector<double> c = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        DIAG(ConstPackedView(F.data(), 6), MatView(c.data(), 3, 3), 1, ConstVecView(e.data(), 3), 3);
        if (x < 0.05) {
            EXPECT_NEAR(c[0], c8, 1.0e-15);
            EXPECT_NEAR(c[1], -s8, 1.0e-15);
            EXPECT_EQ(c[2], 0.0);
            EXPECT_NEAR(c[3], s8, 1.0e-15);
            EXPECT_NEAR(c[4], c8, 1.0e-15);
            EXPECT_EQ((std::vector<double>(c.begin() + 6, c.end())), (std::vector<double>{0, 0, 1}));
        } else {
            EXPECT_GT(std::abs(c[6]), 0.005);  // the empty orbital 3 took part of orbital 1
            EXPECT_LT(orthonormalityError(c.data(), 3, 3, 3), 1.0e-15);
        }
    }
}

TEST(Diag, NothingToDoWhenAllOrbitalsAreOccupied) {
    const std::vector<double> F = {0.0, 0.4, 1.0}, e = {0.0, 1.0};
    std::vector<double> c = {1.0, 0.0, 0.0, 1.0};
    DIAG(ConstPackedView(F.data(), 3), MatView(c.data(), 2, 2), 2, ConstVecView(e.data(), 2), 2);
    EXPECT_EQ(c, (std::vector<double>{1.0, 0.0, 0.0, 1.0}));
}

// The first call records the orbital; when it has moved above the occupied levels it is
// exchanged with the highest occupied one; when none overlaps enough, the caution line.
TEST(Swap, FollowsTheRecordedOrbital) {
    const int n = 4, nocc = 2;
    auto c = identity(n);
    int fill = -3;
    SWAP(MatView(c.data(), n, n), n, nocc, fill);
    EXPECT_EQ(fill, 3);
    EXPECT_EQ(c, identity(n));  // recorded only
    EXPECT_EQ(SWAP0.trackedOrbital(3), 1.0);

    // Orbital 3 now appears as column 4 (above the occupied limit): it moves to column 2.
    std::swap_ranges(c.begin() + 2 * n, c.begin() + 3 * n, c.begin() + 3 * n);
    SWAP(MatView(c.data(), n, n), n, nocc, fill);
    EXPECT_EQ(fill, 4);
    EXPECT_EQ(c[1 * n + 2], 1.0);  // column 2 holds the old orbital 3
    EXPECT_EQ(c[3 * n + 1], 1.0);  // and column 4 the old orbital 2

    // Recorded orbital found below the occupied limit (as column 2): nothing is exchanged.
    c = identity(n);
    std::swap_ranges(c.begin() + 1 * n, c.begin() + 2 * n, c.begin() + 2 * n);
    const auto before = c;
    fill = 4;
    SWAP(MatView(c.data(), n, n), n, nocc, fill);
    EXPECT_EQ(fill, 2);
    EXPECT_EQ(c, before);
}

TEST(Swap, CautionLineWhenTheOrbitalIsLost) {
    listing().openMemory();
    const int n = 4, nocc = 2;
    auto c = identity(n);
    int fill = -4;
    SWAP(MatView(c.data(), n, n), n, nocc, fill);
    // Every column overlaps every unit vector by 0.5 (a Hadamard matrix / 2).
    c = {0.5, 0.5, 0.5, 0.5, 0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, -0.5, 0.5, -0.5, -0.5, 0.5};
    const auto before = c;
    SWAP(MatView(c.data(), n, n), n, nocc, fill);
    const auto& lines = listing().memoryLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], " CAUTION !!! SUM IN SWAP VERY SMALL, SUMMAX =   0.50000 JFILL=  1");
    EXPECT_EQ(fill, 1);
    EXPECT_EQ(c, before);  // the best match is occupied already
    listing().close();
}

TEST(Capcor, CappedBondTerms) {
    // Atoms: C (orbitals 1-4), capped bond (5), sparkle (none), H (6).
    const std::vector<int> element = {6, 102, 104, 1}, first = {1, 5, 6, 6}, last = {4, 5, 5, 6};
    Random random(31);
    const int n = 6;
    const auto P = randomPacked(random, n), H = randomPacked(random, n);
    double sum = 0.0;
    for (int k = 1; k <= 4; ++k) sum += at(P, 5, k) * at(H, 5, k);  // capping row
    sum += at(P, 6, 5) * at(H, 6, 5);                                // later H with the cap
    EXPECT_NEAR(CAPCOR(ConstIntView(element.data(), 4), ConstIntView(first.data(), 4),
                       ConstIntView(last.data(), 4), 4, ConstPackedView(P.data(), P.size()),
                       ConstPackedView(H.data(), H.size())),
                -2.0 * sum, ROUNDING);
    const std::vector<int> noCaps = {6, 1, 104, 1};
    EXPECT_EQ(CAPCOR(ConstIntView(noCaps.data(), 4), ConstIntView(first.data(), 4),
                     ConstIntView(last.data(), 4), 4, ConstPackedView(P.data(), P.size()),
                     ConstPackedView(H.data(), H.size())),
              0.0);
}

}  // namespace
}  // namespace quorb
