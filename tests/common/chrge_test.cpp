// Atom populations: the closed-shell density of a hydrogen molecule (one bonding orbital with
// coefficients 1/sqrt(2), doubly occupied: every element 1.0) gives 1.0 per atom; off-diagonal
// elements do not count; an atom without orbitals gets 0.
#include <gtest/gtest.h>

#include <cmath>

#include "common/molecule.hpp"
#include "common/services.hpp"

namespace quorb {
namespace {

TEST(Chrge, PopulationsAreSumsOfTheDiagonalPerAtom) {
    const MolkstRecord saved = MOLKST;
    MOLKST = {};
    // H, H, a sparkle (no orbitals), C with orbitals 3-6.
    MOLKST.realAtomCount = 4;
    const int first[4] = {1, 2, 3, 3};
    const int last[4] = {1, 2, 2, 6};
    for (int ia = 1; ia <= 4; ++ia) {
        MOLKST.firstOrbital(ia) = first[ia - 1];
        MOLKST.lastOrbital(ia) = last[ia - 1];
    }
    Vec<double, MAX_PACKED> p;
    const double c = 1.0 / std::sqrt(2.0);
    p(packedIndex(1, 1)) = 2.0 * c * c;
    p(packedIndex(2, 1)) = 2.0 * c * c;
    p(packedIndex(2, 2)) = 2.0 * c * c;
    for (int k = 3; k <= 6; ++k) p(packedIndex(k, k)) = 0.25 * k;
    p(packedIndex(5, 3)) = 9.0;
    Vec<double, MAX_ATOMS> q;
    q.fill(-1.0);
    CHRGE(ConstPackedView(p), VecView(q));
    EXPECT_NEAR(q(1), 1.0, 1.0E-15);
    EXPECT_NEAR(q(2), 1.0, 1.0E-15);
    EXPECT_EQ(q(3), 0.0);
    EXPECT_DOUBLE_EQ(q(4), 0.25 * (3 + 4 + 5 + 6));
    EXPECT_EQ(q(5), -1.0);  // beyond the real atoms nothing is written
    MOLKST = saved;
}

}  // namespace
}  // namespace quorb
