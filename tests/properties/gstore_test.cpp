// The canonical list of M.O. integrals: its length and the places of a few integrals worked out
// by hand, and random integrals with the eightfold symmetry of real orbitals stored under one
// index order and fetched back under all eight.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/job.hpp"
#include "common/molecule.hpp"
#include "properties/green.hpp"
#include "properties/green_records.hpp"

namespace quorb {
namespace {

// A molecule of n orbitals as far as the sizes look: one atom per orbital.
void moleculeOfOrbitals(int n) {
    MOLKST = MolkstRecord{};
    MOLKST.realAtomCount = n;
    MOLKST.systemOrbitalCount = n;
    for (int ia = 1; ia <= n; ++ia) {
        MOLKST.realAtomElement(ia) = 1;
        MOLKST.firstOrbital(ia) = ia;
        MOLKST.lastOrbital(ia) = ia;
        MOLKST.lastSpOrbital(ia) = ia;
    }
}

// With four M.O.s there are P = 10 pairs and P (P + 1) / 2 = 55 integrals: (11|11) is first,
// (21|21) has IJ = KL = 2 and stands at 2 (2 - 1) / 2 + 2 = 3, (44|44) is last.
TEST(GreenList, PlacesWorkedOutByHand) {
    beginJob(1);
    moleculeOfOrbitals(4);
    fillGreenIndexTables();
    setGreenSizes();
    EXPECT_EQ(DOD1.moIntegralCount, 55);
    EXPECT_EQ(DOD1.atomPairCount, 4);
    EXPECT_EQ(DOD1.integralWorkSize, 16);
    EXPECT_EQ(canonicalPosition(1, 1, 1, 1), 1);
    EXPECT_EQ(canonicalPosition(2, 1, 2, 1), 3);
    EXPECT_EQ(canonicalPosition(1, 2, 1, 2), 3);
    EXPECT_EQ(canonicalPosition(4, 4, 4, 4), 55);
    // (21|11): IJ = 2, KL = 1, at 1 + 1.
    EXPECT_EQ(canonicalPosition(1, 1, 2, 1), 2);
}

// Every canonical quadruple of six M.O.s gets its own place in 1..count (the list is filled
// without gaps), and each integral comes back under every one of its eight index orders.
TEST(GreenList, EightfoldSymmetricIntegralsComeBackUnderEveryOrder) {
    beginJob(1);
    const int n = 6;
    moleculeOfOrbitals(n);
    fillGreenIndexTables();
    setGreenSizes();
    const int count = DOD1.moIntegralCount;
    ASSERT_EQ(count, 231);  // P = 21 pairs, 21 x 22 / 2
    std::vector<double> list(static_cast<size_t>(count), std::numeric_limits<double>::quiet_NaN());
    const VecView G(list.data(), count);

    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::uniform_int_distribution<int> order(0, 7);
    struct Stored {
        int i, j, k, l;
        double x;
    };
    std::vector<Stored> stored;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j)
            for (int k = 1; k <= i; ++k)
                for (int l = 1; l <= (k == i ? j : k); ++l) {
                    const Stored s{i, j, k, l, value(random)};
                    const std::array<std::array<int, 4>, 8> orders = {{{i, j, k, l},
                                                                       {j, i, k, l},
                                                                       {i, j, l, k},
                                                                       {j, i, l, k},
                                                                       {k, l, i, j},
                                                                       {l, k, i, j},
                                                                       {k, l, j, i},
                                                                       {l, k, j, i}}};
                    const std::array<int, 4>& o = orders[static_cast<size_t>(order(random))];
                    GSTORE(o[0], o[1], o[2], o[3], s.x, G, count);
                    stored.push_back(s);
                }
    ASSERT_EQ(static_cast<int>(stored.size()), count);
    for (int at = 1; at <= count; ++at) EXPECT_FALSE(std::isnan(G(at))) << "place " << at << " never written";
    for (const Stored& s : stored) {
        SCOPED_TRACE(testing::Message() << "(" << s.i << s.j << "|" << s.k << s.l << ")");
        const ConstVecView list2(G.p, count);
        EXPECT_EQ(greenIntegral(list2, s.i, s.j, s.k, s.l), s.x);
        EXPECT_EQ(greenIntegral(list2, s.j, s.i, s.k, s.l), s.x);
        EXPECT_EQ(greenIntegral(list2, s.i, s.j, s.l, s.k), s.x);
        EXPECT_EQ(greenIntegral(list2, s.j, s.i, s.l, s.k), s.x);
        EXPECT_EQ(greenIntegral(list2, s.k, s.l, s.i, s.j), s.x);
        EXPECT_EQ(greenIntegral(list2, s.l, s.k, s.i, s.j), s.x);
        EXPECT_EQ(greenIntegral(list2, s.k, s.l, s.j, s.i), s.x);
        EXPECT_EQ(greenIntegral(list2, s.l, s.k, s.j, s.i), s.x);
    }
}

}  // namespace
}  // namespace quorb
