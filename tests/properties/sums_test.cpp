// The self-energy sums fed from the canonical list against the same sums written out here over
// a dense four-index array, on random integrals with the eightfold symmetry of real orbitals and
// windows that leave M.O.s out at both ends (so index, ordering and window faults show).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "properties/green.hpp"
#include "properties/green_records.hpp"

namespace quorb {
namespace {

// Checks four summation routines by feeding them and a set of plain loops the same numbers. SetUp
// draws one random value per distinct integral and stores it twice, spread over a dense array and
// packed by GSTORE into a list. It also sets the orbital energies and the summation windows in
// global records. Each test first sums over the dense array, then calls SUMA2, ASUM, CSUM or DSUM
// on the list and compares the global record that routine fills. SetUp must have run first, since
// the loops and the routines both depend on those globals.
constexpr int NMO = 8;
// The same sums of a few hundred terms in another order.
constexpr double SUM_TOLERANCE = 1e-11;

// Indices are 1-based and the last one runs fastest: (1,1,1,1) is element 0 and (8,8,8,8) is
// element 4095. There is no bounds check, so an index of 0 would silently reach a wrong element.
struct Dense {
    std::vector<double> v = std::vector<double>(NMO * NMO * NMO * NMO, 0.0);
    double& at(int i, int j, int k, int l) { return v[static_cast<size_t>((((i - 1) * NMO + j - 1) * NMO + k - 1) * NMO + l - 1)]; }
    double operator()(int i, int j, int k, int l) const {
        return v[static_cast<size_t>((((i - 1) * NMO + j - 1) * NMO + k - 1) * NMO + l - 1)];
    }
};

class GreenSums : public testing::Test {
  protected:
    Dense d;
    std::vector<double> list;
    // A reference to the global energies, not a copy, so the values SetUp assigns later are the
    // ones the dense loops see.
    const Vec<double, MAX_ORBITALS>& e = VECTOR.alphaEnergies;
    int O1 = 0, O2 = 0, V1 = 0, V2 = 0, p = 0;

    void SetUp() override {
        beginJob(1);
        MOLKST = MolkstRecord{};
        MOLKST.systemOrbitalCount = NMO;
        fillGreenIndexTables();
        // With 8 orbitals there are 36 pairs i >= j, and 36 * 37 / 2 = 666 distinct pairs of
        // pairs, which is the length of the list.
        const int P = NMO * (NMO + 1) / 2;
        const int count = P * (P + 1) / 2;
        list.assign(static_cast<size_t>(count), 0.0);
        // The fixed seed gives the same integrals for every test and every run, so a failure can
        // be reproduced.
        std::mt19937 random(11);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        // Visits each distinct integral once: j <= i, l <= k, and the second pair never after the
        // first. For i = 2, j = 1 this gives (21|11) and (21|21), while (21|22) is left to its
        // mirror (22|21).
        for (int i = 1; i <= NMO; ++i)
            for (int j = 1; j <= i; ++j)
                for (int k = 1; k <= i; ++k)
                    for (int l = 1; l <= (k == i ? j : k); ++l) {
                        const double x = value(random);
                        // Swapping within either pair, or the two pairs, leaves a real integral
                        // unchanged, so all eight places get x. When indices coincide some places
                        // are the same element, written again with the same value. The fourth
                        // index is f because d would hide the dense array.
                        for (auto [a, b, c, f] : {std::array{i, j, k, l}, std::array{j, i, k, l}, std::array{i, j, l, k},
                                                  std::array{j, i, l, k}, std::array{k, l, i, j}, std::array{l, k, i, j},
                                                  std::array{k, l, j, i}, std::array{l, k, j, i}})
                            d.at(a, b, c, f) = x;
                        GSTORE(i, j, k, l, x, VecView(list.data(), count), count);
                    }
        // Occupied -30..-10 eV, empty 2..8 eV, every denominator well away from zero.
        const double energies[NMO] = {-30.0, -22.0, -17.5, -13.0, -10.5, 2.0, 4.5, 8.0};
        for (int k = 1; k <= NMO; ++k) VECTOR.alphaEnergies(k) = energies[k - 1];
        // The highest occupied M.O. is 5; O = 3..5 (M.O.s 1, 2 left out), V = 6..7 (8 left out).
        PEREM.sumOccupiedCount = 5;
        PEREM.sumLimit = 2;
        PEREM.sumVirtualCount = 2;
        PEREM.sumTargetOrbital = p = 4;
        // The dense loops take their windows from these four numbers and the routines take no
        // window arguments, so the PEREM values above and these must be changed together. Orbital
        // p = 4 lies inside the occupied window.
        O1 = 3, O2 = 5, V1 = 6, V2 = 7;
    }
    ConstVecView G() const { return ConstVecView(list.data(), static_cast<int>(list.size())); }
    int N() const { return static_cast<int>(list.size()); }
    // Here w is an orbital index, not the energy of the tests. With two occupied orbitals first
    // and two empty ones last the result is negative: delta(5, 5, 6, 6) = -10.5 - 10.5 - 2 - 2 =
    // -25.
    double delta(int x, int y, int z, int w) const { return e(x) + e(y) - e(z) - e(w); }
};

TEST_F(GreenSums, SecondOrderSumsMatchTheDenseSums) {
    // The first energy equals e(p), the second lies off it. Both passes share one fixture, so a
    // sum carried over from the first call would fail the second.
    for (const double w : {-13.0, -12.1}) {
        SCOPED_TRACE(w);
        double t2 = 0.0, t3 = 0.0;
        for (int a = V1; a <= V2; ++a)
            for (int j = O1; j <= O2; ++j)
                for (int k = O1; k <= O2; ++k)
                    t2 += d(p, j, a, k) * (2 * d(p, j, a, k) - d(p, k, a, j)) / (w + e(a) - e(j) - e(k));
        // The mirror sum, with two empty orbitals and one occupied; its denominators are negative,
        // for example -13 - 10.5 - 2 - 2 = -27.5 for k = 5 and i = j = 6.
        for (int i = V1; i <= V2; ++i)
            for (int j = V1; j <= V2; ++j)
                for (int k = O1; k <= O2; ++k)
                    t3 += d(p, i, j, k) * (2 * d(p, i, j, k) - d(p, j, i, k)) / (w + e(k) - e(i) - e(j));
        SUMA2(G(), N(), w);
        EXPECT_NEAR(SUMA.secondOrderTerm2, t2, SUM_TOLERANCE);
        EXPECT_NEAR(SUMA.secondOrderTerm3, t3, SUM_TOLERANCE);
        EXPECT_NEAR(SUMA.secondOrderSum, t2 + t3, SUM_TOLERANCE);
    }
}

// No energy w enters these sums, which is why ASUM takes none: the denominators hold orbital
// energies alone.
TEST_F(GreenSums, ThirdOrderATermsMatchTheDenseSums) {
    double A1 = 0, A2 = 0, A3 = 0, A5 = 0;
    for (int i = V1; i <= V2; ++i)
        for (int j = V1; j <= V2; ++j)
            for (int k = O1; k <= O2; ++k)
                for (int l = O1; l <= O2; ++l)
                    for (int m = O1; m <= O2; ++m)
                        A1 -= (2 * d(p, p, l, m) - d(p, l, p, m)) * (2 * d(i, l, j, k) - d(i, k, j, l)) * d(i, m, j, k) /
                              (delta(k, l, i, j) * delta(k, m, i, j));
    // The counterpart of A1 with the orbitals coupled to p taken from the empty window, which
    // turns the sign from minus to plus.
    for (int j = V1; j <= V2; ++j)
        for (int k = V1; k <= V2; ++k)
            for (int l = V1; l <= V2; ++l)
                for (int h = O1; h <= O2; ++h)
                    for (int q = O1; q <= O2; ++q)
                        A2 += (2 * d(p, p, k, l) - d(p, k, p, l)) * (2 * d(j, h, k, q) - d(k, h, j, q)) * d(j, h, l, q) /
                              (delta(h, q, j, k) * delta(h, q, j, l));
    // Here p couples to one empty and one occupied orbital, so one denominator is a single
    // difference, e(b) - e(m), at most -10.5 - 2 = -12.5.
    for (int k = V1; k <= V2; ++k)
        for (int l = V1; l <= V2; ++l)
            for (int m = V1; m <= V2; ++m)
                for (int n = O1; n <= O2; ++n)
                    for (int b = O1; b <= O2; ++b)
                        A3 += (2 * d(p, p, m, b) - d(p, m, p, b)) * (2 * d(k, b, l, n) - d(k, n, l, b)) * d(k, m, l, n) /
                              (delta(b, n, k, l) * (e(b) - e(m)));
    // The occupied index is dd because d is the dense array.
    for (int l = V1; l <= V2; ++l)
        for (int m = V1; m <= V2; ++m)
            for (int c = O1; c <= O2; ++c)
                for (int dd = O1; dd <= O2; ++dd)
                    for (int g = O1; g <= O2; ++g)
                        A5 -= (2 * d(p, p, m, g) - d(p, m, p, g)) * (2 * d(l, dd, m, c) - d(l, c, m, dd)) * d(l, dd, c, g) /
                              (delta(c, dd, l, m) * (e(g) - e(m)));
    ASUM(G(), N());
    // Entries 3 and 4 must equal the same dense sum, and so must 5 and 6, so four sums check six
    // results.
    const double expected[6] = {A1, A2, A3, A3, A5, A5};
    for (int t = 1; t <= 6; ++t) EXPECT_NEAR(ASMA.thirdOrderA(t), expected[t - 1], SUM_TOLERANCE) << "A" << t;
}

TEST_F(GreenSums, ThirdOrderCTermsMatchTheDenseSums) {
    const double w = -12.4;
    double C1 = 0, C2 = 0, C4 = 0, C6 = 0;
    // Both denominators contain w and share the occupied orbital m, while the middle integral
    // links the empty pairs i, j and k, l.
    for (int i = V1; i <= V2; ++i)
        for (int j = V1; j <= V2; ++j)
            for (int k = V1; k <= V2; ++k)
                for (int l = V1; l <= V2; ++l)
                    for (int m = O1; m <= O2; ++m)
                        C1 += (2 * d(p, i, j, m) - d(p, j, i, m)) * d(i, k, j, l) * d(p, k, l, m) /
                              ((w + e(m) - e(i) - e(j)) * (w + e(m) - e(k) - e(l)));
    // Only one denominator depends on w here; the other is a plain orbital energy difference.
    for (int i = V1; i <= V2; ++i)
        for (int j = V1; j <= V2; ++j)
            for (int k = O1; k <= O2; ++k)
                for (int l = O1; l <= O2; ++l)
                    for (int m = O1; m <= O2; ++m)
                        C2 += (2 * d(p, i, j, k) - d(p, j, i, k)) * d(i, l, j, m) * d(p, l, k, m) /
                              ((w + e(k) - e(i) - e(j)) * delta(l, m, i, j));
    for (int i = V1; i <= V2; ++i)
        for (int j = V1; j <= V2; ++j)
            for (int k = V1; k <= V2; ++k)
                for (int l = O1; l <= O2; ++l)
                    for (int m = O1; m <= O2; ++m)
                        C4 += (2 * d(p, l, i, m) - d(p, m, i, l)) * d(j, l, k, m) * d(p, j, i, k) /
                              ((w + e(i) - e(l) - e(m)) * delta(l, m, j, k));
    // C1 with occupied and empty orbitals exchanged, and the opposite sign.
    for (int a = V1; a <= V2; ++a)
        for (int i = O1; i <= O2; ++i)
            for (int j = O1; j <= O2; ++j)
                for (int k = O1; k <= O2; ++k)
                    for (int l = O1; l <= O2; ++l)
                        C6 -= (2 * d(p, k, a, l) - d(p, l, a, k)) * d(i, k, j, l) * d(p, i, a, j) /
                              ((w + e(a) - e(i) - e(j)) * (w + e(a) - e(k) - e(l)));
    CSUM(G(), N(), w);
    const double expected[6] = {C1, C2, C2, C4, C4, C6};
    for (int t = 1; t <= 6; ++t) EXPECT_NEAR(CSUC.thirdOrderC(t), expected[t - 1], SUM_TOLERANCE) << "C" << t;
}

TEST_F(GreenSums, ThirdOrderDTermsMatchTheDenseSums) {
    const double w = -12.4;
    // Combines three pairs of integrals, each a direct one and its exchange partner: s with t, X
    // with Y, Z with W. The product s X Z counts 4, s X W counts -2 and s Y W counts 1, so
    // swapping the two members of a pair changes the result. W is an integral, not the energy w.
    const auto term = [](double s, double t, double X, double Y, double Z, double W) {
        return (X * (4 * s - 2 * t) + Y * (t - 2 * s)) * Z + (X * (t - 2 * s) + Y * (s - 2 * t)) * W;
    };
    double D1 = 0, D2 = 0, D4 = 0, D6 = 0;
    for (int i = V1; i <= V2; ++i)
        for (int j = V1; j <= V2; ++j)
            for (int k = V1; k <= V2; ++k)
                for (int l = O1; l <= O2; ++l)
                    for (int m = O1; m <= O2; ++m) {
                        D1 += term(d(p, j, k, m), d(p, k, j, m), d(i, l, k, m), d(i, k, l, m), d(p, j, i, l), d(p, i, j, l)) /
                              ((w + e(l) - e(i) - e(j)) * (w + e(m) - e(j) - e(k)));
                        // Shares the loops of D1, but its first denominator has no w, so the two
                        // terms cannot be merged over a common one.
                        D2 += term(d(p, k, j, m), d(p, m, j, k), d(i, l, j, m), d(i, m, j, l), d(p, k, i, l), d(p, i, k, l)) /
                              (delta(l, m, i, j) * (w + e(l) - e(i) - e(k)));
                    }
    for (int i = V1; i <= V2; ++i)
        for (int j = V1; j <= V2; ++j)
            for (int k = O1; k <= O2; ++k)
                for (int l = O1; l <= O2; ++l)
                    for (int m = O1; m <= O2; ++m) {
                        D4 += term(d(p, m, j, k), d(p, j, k, m), d(i, l, j, k), d(i, k, j, l), d(p, m, i, l), d(p, l, i, m)) /
                              ((w + e(i) - e(l) - e(m)) * delta(k, l, i, j));
                        // Both denominators contain w and three occupied orbitals are summed,
                        // against three empty ones in D1; the sign is reversed as well.
                        D6 -= term(d(p, m, j, l), d(p, l, j, m), d(i, k, j, l), d(i, j, k, l), d(p, m, i, k), d(p, k, i, m)) /
                              ((w + e(i) - e(k) - e(m)) * (w + e(j) - e(l) - e(m)));
                    }
    DSUM(G(), N(), w);
    // Entries 2 and 3 share one dense sum, as do 4 and 5, the same layout as for the C terms but
    // not for the A terms.
    const double expected[6] = {D1, D2, D2, D4, D4, D6};
    for (int t = 1; t <= 6; ++t) EXPECT_NEAR(DSMD.thirdOrderD(t), expected[t - 1], SUM_TOLERANCE) << "D" << t;
}

}  // namespace
}  // namespace quorb
