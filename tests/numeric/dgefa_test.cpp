// DGEFA and DGEDI: the hand-worked 2 x 2 cases and an inverse checked by multiplication.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numeric/numeric.hpp"

namespace quorb {
namespace {

TEST(Dgefa, TwoByTwoWithARowInterchange) {
    // Rows (0, 2) and (3, 0): the pivot of column 1 is row 2.
    double a[4] = {0.0, 3.0, 2.0, 0.0};
    int ipvt[2] = {};
    // Starting from -1, which is neither success nor a column number, shows that DGEFA sets info
    // itself.
    int info = -1;
    DGEFA(MatView(a, 2, 2), 2, IntView(ipvt, 2), info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ipvt[0], 2);
    // The last column has no row left to exchange with, so its entry is its own number, 2.
    EXPECT_EQ(ipvt[1], 2);
    EXPECT_EQ(a[0], 3.0);  // U(1,1)
    EXPECT_EQ(a[3], 2.0);  // U(2,2)
    double det[2] = {};
    double work[2] = {};
    DGEDI(MatView(a, 2, 2), 2, BasicVecView<const int>(ipvt, 2), VecView(det, 2), VecView(work, 2), 10);
    // The interchange flips the sign: -(3 x 2) = -6. The determinant is det[0] x 10^det[1], and -6
    // already has one digit before the point, so the exponent stays 0.
    EXPECT_EQ(det[0], -6.0);
    EXPECT_EQ(det[1], 0.0);
}

TEST(Dgefa, DeterminantIsScaledByPowersOfTen) {
    double a[4] = {0.5, 0.0, 0.0, 0.25};
    int ipvt[2] = {};
    int info = -1;
    DGEFA(MatView(a, 2, 2), 2, IntView(ipvt, 2), info);
    double det[2] = {};
    double work[2] = {};
    DGEDI(MatView(a, 2, 2), 2, BasicVecView<const int>(ipvt, 2), VecView(det, 2), VecView(work, 2), 10);
    // The product 0.5 x 0.25 = 0.125 is returned as 1.25 x 10^-1, with the leading factor between
    // 1 and 10 in magnitude.
    EXPECT_DOUBLE_EQ(det[0], 1.25);
    EXPECT_EQ(det[1], -1.0);
}

// An infinite pivot must not send the scaling by ten into an endless loop.
TEST(Dgedi, DeterminantOfAnOverflowingFactorReturns) {
    double a[1] = {std::numeric_limits<double>::infinity()};
    int ipvt[1] = {};
    int info = -1;
    DGEFA(MatView(a, 1, 1), 1, IntView(ipvt, 1), info);
    double det[2] = {};
    double work[1] = {};
    DGEDI(MatView(a, 1, 1), 1, BasicVecView<const int>(ipvt, 1), VecView(det, 2), VecView(work, 1), 10);
    // Infinity divided by ten is still infinity, so it can never be brought below 10; it has to
    // come back unscaled with exponent 0.
    EXPECT_TRUE(std::isinf(det[0]));
    EXPECT_EQ(det[1], 0.0);
}

TEST(Dgefa, ZeroPivotsAreReportedNotStopped) {
    struct Case {
        const char* name;
        int n;
        std::vector<double> a;
        int info;
    };
    // The last field is the expected info: 0, or the number of the column with the zero pivot. In
    // the 3 x 3 case, stored by columns, the later pivots are 2 and 5, so info stays at 1.
    const Case cases[] = {
        {"1 x 1 zero", 1, {0.0}, 1},
        {"1 x 1 non-zero", 1, {4.0}, 0},
        {"zero first column", 3, {0.0, 0.0, 0.0, 1.0, 2.0, 0.0, 0.0, 1.0, 5.0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> a = c.a;
        std::vector<int> ipvt(c.n, 0);
        int info = -1;
        DGEFA(MatView(a.data(), c.n, c.n), c.n, IntView(ipvt.data(), c.n), info);
        EXPECT_EQ(info, c.info);
        // The last pivot entry must be filled in even when a zero pivot was found; it starts as 0,
        // so a skipped write would show.
        EXPECT_EQ(ipvt[c.n - 1], c.n);
    }
}

TEST(Dgedi, InverseOnlyLeavesTheDeterminantAlone) {
    const double original[9] = {2.0, 1.0, 4.0, -1.0, 3.0, 0.5, 0.0, 2.0, 1.0};  // by columns
    double a[9];
    // DGEFA overwrites a with the factors and DGEDI overwrites those with the inverse, so the
    // original is kept for the multiplication.
    std::copy(original, original + 9, a);
    int ipvt[3] = {};
    int info = -1;
    DGEFA(MatView(a, 3, 3), 3, IntView(ipvt, 3), info);
    // The test ends here on a zero pivot, because the inverse would divide by it.
    ASSERT_EQ(info, 0);
    // Job 1 asks for the inverse alone, 10 for the determinant alone. These marker values must
    // therefore survive the call.
    double det[2] = {123.0, 456.0};
    double work[3] = {};
    DGEDI(MatView(a, 3, 3), 3, BasicVecView<const int>(ipvt, 3), VecView(det, 2), VecView(work, 3), 1);
    EXPECT_EQ(det[0], 123.0);
    EXPECT_EQ(det[1], 456.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            // Row i of the original times column j of the inverse, both stored by columns, should
            // give the identity matrix.
            for (int k = 0; k < 3; ++k) sum += original[k * 3 + i] * a[j * 3 + k];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-14) << i << "," << j;
        }
}

}  // namespace
}  // namespace quorb
