// HQRII on matrices whose elements are far below its zero threshold (the pair matrix of the
// Camp-King converger for atoms hundreds of Angstrom apart): the vectors must stay finite and
// orthonormal. A tiny sub-diagonal used to become a pivot by row interchange and overflowed
// the inverse iteration to NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric/numeric.hpp"

namespace quorb {
namespace {

TEST(HqriiTiny, RankOneMatrixOfTinyElementsGivesOrthonormalVectors) {
    struct Case {
        const char* name;
        std::vector<double> v;  // the matrix is v v^T
    };
    const Case cases[] = {
        {"overlaps of 1e-31 .. 1e-142", {-4.2633719143808546e-34, -1.2036299811635323e-31, -2.86e-142, -2.32e-142}},
        {"all near the underflow", {1e-150, -3e-152, 2e-155, 7e-160, 1e-151}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.v.size());
        std::vector<double> packed;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) packed.push_back(c.v[i] * c.v[j]);
        std::vector<double> values(n), vectors(n * n);
        HQRII(PackedView(packed.data(), static_cast<int>(packed.size())), n, n, VecView(values.data(), n),
              MatView(vectors.data(), n, n));
        for (int k = 0; k < n; ++k)
            for (int l = 0; l <= k; ++l) {
                double dot = 0.0;
                for (int i = 0; i < n; ++i) dot += vectors[k * n + i] * vectors[l * n + i];
                ASSERT_TRUE(std::isfinite(dot)) << "vectors " << k + 1 << ", " << l + 1;
                EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-6) << "vectors " << k + 1 << ", " << l + 1;
            }
        for (double value : values) EXPECT_LT(std::fabs(value), 1e-60);
    }
}

}  // namespace
}  // namespace quorb
