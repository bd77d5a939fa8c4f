// The vector and matrix kernels, checked against brute-force loops written here, and XERBLA
// taking the place of the library's handler (provoked through Debian's dgetrf_, linked or loaded).
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "matrices.hpp"
#include "numeric/blas_lapack.hpp"
#include "numeric/numeric.hpp"

namespace quorb {
namespace {

// Same arithmetic in another order: a few epsilons of the sums' size.
constexpr double ROUNDING = 1e-13;

std::vector<double> randomVector(int n, std::uint64_t seed) {
    testing::Lcg g(seed);
    std::vector<double> v(n);
    for (auto& x : v) x = g.next();
    return v;
}

VecView view(std::vector<double>& v) { return VecView(v.data(), static_cast<int>(v.size())); }
ConstVecView cview(const std::vector<double>& v) { return ConstVecView(v.data(), static_cast<int>(v.size())); }

TEST(VectorKernels, StridedProductsCopiesAndUpdates) {
    const std::vector<double> x = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    const std::vector<double> y = {-1.0, 0.5, 2.0, -3.0, 1.5, 7.0};
    EXPECT_DOUBLE_EQ(DOT(cview(x), cview(y), 6), -1.0 + 1.0 + 6.0 - 12.0 + 7.5 + 42.0);
    EXPECT_EQ(DOT(cview(x), cview(y), 0), 0.0);
    // x(1), x(3), x(5) with y(1), y(4): strides 2 and 3.
    EXPECT_DOUBLE_EQ(SDOT(2, cview(x), 2, cview(y), 3), 1.0 * -1.0 + 3.0 * -3.0);
    EXPECT_EQ(SDOT(0, cview(x), 1, cview(y), 1), 0.0);
    std::vector<double> z(6, 9.0);
    SCOPY(3, cview(x), 2, view(z), 2);
    EXPECT_EQ(z, (std::vector<double>{1.0, 9.0, 3.0, 9.0, 5.0, 9.0}));
    SAXPY(2, 2.0, cview(x), 3, view(z), 1);
    EXPECT_EQ(z, (std::vector<double>{3.0, 17.0, 3.0, 9.0, 5.0, 9.0}));
    SCOPY(0, cview(x), 1, view(z), 1);
    SAXPY(0, 2.0, cview(x), 1, view(z), 1);
    EXPECT_EQ(z, (std::vector<double>{3.0, 17.0, 3.0, 9.0, 5.0, 9.0}));
}

// Element (i, j) of a matrix of r rows stored by columns.
double at(const std::vector<double>& m, int r, int i, int j) { return m[static_cast<size_t>(j - 1) * r + (i - 1)]; }

TEST(MatrixKernels, ProductsAgreeWithPlainLoops) {
    const int p = 4, q = 3, s = 5;
    const auto a = randomVector(p * q, 1);   // p x q
    const auto b = randomVector(q * s, 2);   // q x s
    const auto bt = randomVector(s * q, 3);  // s x q, used transposed
    const auto at_ = randomVector(q * p, 4); // q x p, used transposed
    std::vector<double> c(p * s);
    MXM(cview(a), p, cview(b), q, view(c), s);
    for (int i = 1; i <= p; ++i)
        for (int j = 1; j <= s; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= q; ++k) sum += at(a, p, i, k) * at(b, q, k, j);
            EXPECT_NEAR(at(c, p, i, j), sum, ROUNDING) << "MXM " << i << "," << j;
        }
    MXMT(cview(a), p, cview(bt), q, view(c), s);
    for (int i = 1; i <= p; ++i)
        for (int j = 1; j <= s; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= q; ++k) sum += at(a, p, i, k) * at(bt, s, j, k);
            EXPECT_NEAR(at(c, p, i, j), sum, ROUNDING) << "MXMT " << i << "," << j;
        }
    MTXM(cview(at_), p, cview(b), q, view(c), s);
    for (int i = 1; i <= p; ++i)
        for (int j = 1; j <= s; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= q; ++k) sum += at(at_, q, k, i) * at(b, q, k, j);
            EXPECT_NEAR(at(c, p, i, j), sum, ROUNDING) << "MTXM " << i << "," << j;
        }
}

TEST(MatrixKernels, MxmEdgeCounts) {
    const std::vector<double> a = {1.0, 2.0}, b = {3.0, 4.0};
    std::vector<double> c(4, 5.0);
    MXM(cview(a), 2, cview(b), 0, view(c), 2);  // no inner terms: C = 0
    EXPECT_EQ(c, (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
    c.assign(4, 5.0);
    MXM(cview(a), 0, cview(b), 1, view(c), 2);
    MXM(cview(a), 2, cview(b), 1, view(c), 0);
    EXPECT_EQ(c, (std::vector<double>(4, 5.0)));
}

TEST(MatrixKernels, MtxmcWritesTheLowerTriangleByRows) {
    const int nar = 3, nac = 4;
    const auto a = randomVector(nac * nar, 5), b = randomVector(nac * nar, 6);
    std::vector<double> c(6 + 2, 77.0);  // two guard elements after the triangle
    MTXMC(cview(a), nar, cview(b), nac, VecView(c.data(), 6));
    int pos = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= i; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= nac; ++k) sum += at(a, nac, k, i) * at(b, nac, k, j);
            EXPECT_NEAR(c[pos++], sum, ROUNDING) << i << "," << j;
        }
    EXPECT_EQ(c[6], 77.0);
    EXPECT_EQ(c[7], 77.0);
}

TEST(MatrixKernels, SupdotIsThePackedMatrixTimesAVector) {
    const testing::Square h = testing::randomSymmetric(7, 8);
    const std::vector<double> hp = h.packed();
    const auto g = randomVector(7, 9);
    std::vector<double> s(7);
    SUPDOT(view(s), cview(hp), cview(g), 7, 1);
    for (int i = 1; i <= 7; ++i) {
        double sum = 0.0;
        for (int k = 1; k <= 7; ++k) sum += h(i, k) * g[k - 1];
        EXPECT_NEAR(s[i - 1], sum, ROUNDING) << i;
    }
    const std::vector<double> h1 = {3.0}, g1 = {-2.0};
    std::vector<double> s1(1);
    SUPDOT(view(s1), cview(h1), cview(g1), 1, 1);
    EXPECT_EQ(s1[0], -6.0);
}

TEST(MatrixKernels, MultTakesTheSecondArgumentAsTheLeftFactor) {
    const int n = 4;
    const auto a = randomVector(n * n, 10), b = randomVector(n * n, 11);
    std::vector<double> unit(n * n, 0.0), c(n * n);
    for (int i = 0; i < n; ++i) unit[i * n + i] = 1.0;
    MULT(cview(unit), cview(b), view(c), n);
    EXPECT_EQ(c, b);
    MULT(cview(a), cview(unit), view(c), n);
    EXPECT_EQ(c, a);
    MULT(cview(a), cview(b), view(c), n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= n; ++k) sum += at(b, n, i, k) * at(a, n, k, j);
            EXPECT_NEAR(at(c, n, i, j), sum, ROUNDING);
        }
}

TEST(MatrixKernels, MamultFormsTheProductAndTheCommutator) {
    const int n = 6;
    const testing::Square a = testing::randomSymmetric(n, 12);
    // b = a*a + 2a commutes with a.
    testing::Square b(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double sum = 2.0 * a(i, j);
            for (int k = 1; k <= n; ++k) sum += a(i, k) * a(k, j);
            b(i, j) = sum;
        }
    const auto ap = a.packed(), bp = b.packed();
    const testing::Square other = testing::randomSymmetric(n, 13);
    const auto op = other.packed();
    // s = 0 ignores whatever c held; s = 1 adds.
    std::vector<double> c(op.size(), std::numeric_limits<double>::quiet_NaN());
    MAMULT(cview(ap), cview(op), view(c), n, 0.0);
    std::vector<double> twice = c;
    MAMULT(cview(ap), cview(op), view(twice), n, 1.0);
    for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= j; ++k) {
            double sum = 0.0;
            for (int l = 1; l <= n; ++l) sum += a(j, l) * other(l, k);
            EXPECT_NEAR(c[packedIndex(j, k) - 1], sum, ROUNDING) << j << "," << k;
            EXPECT_NEAR(twice[packedIndex(j, k) - 1], 2.0 * sum, ROUNDING) << j << "," << k;
        }
    // The Pulay converger's use: a b, then b a with s = -1, leaves the commutator, here zero.
    std::vector<double> commutator(ap.size());
    MAMULT(cview(ap), cview(bp), view(commutator), n, 0.0);
    MAMULT(cview(bp), cview(ap), view(commutator), n, -1.0);
    for (double x : commutator) EXPECT_NEAR(x, 0.0, 1e-12);
}

// Runs f, expects the run stop with status 1, and returns the lines of listing unit `channel`.
std::vector<std::string> linesOfStop(int channel, const std::function<void()>& f) {
    unit(channel).openMemory();
    int status = -1;
    try {
        f();
    } catch (const RunStop& stop) {
        status = stop.status;
    }
    EXPECT_EQ(status, STATUS_ERROR);
    std::vector<std::string> lines = unit(channel).memoryLines();
    unit(channel).close();
    return lines;
}

TEST(Xerbla, WritesItsLineAndStops) {
    const auto lines = linesOfStop(CHANEL.listingUnit, [] { XERBLA("DGETRF", 4); });
    EXPECT_EQ(lines, (std::vector<std::string>{" ** ON ENTRY TO DGETRF PARAMETER NUMBER  4 HAD AN ILLEGAL VALUE"}));
}

// The library's own handler would print its own text and exit the process; ours must be the one
// the shared library binds to.
TEST(Xerbla, TakesThePlaceOfTheLibraryHandler) {
    const int saved = CHANEL.listingUnit;
    CHANEL.listingUnit = 42;  // the channel comes from CHANEL, not a fixed unit
    const auto lines = linesOfStop(42, [] {
        const int m = -1, n = 3, lda = 3;
        double a[9] = {};
        int ipiv[3] = {};
        int info = 0;
        dgetrf_(&m, &n, a, &lda, ipiv, &info);
    });
    CHANEL.listingUnit = saved;
    EXPECT_EQ(lines, (std::vector<std::string>{" ** ON ENTRY TO DGETRF PARAMETER NUMBER  1 HAD AN ILLEGAL VALUE"}));
}

// The library reached through LUFAC and LUINV, loaded on first use: the inverse of a matrix whose
// inverse is known in closed form, and an illegal argument handed to our handler.
TEST(LapackOnDemand, InvertsAndReportsIllegalArguments) {
    // The tridiagonal (-1, 2, -1) of order 3 has the inverse (1/4) [[3 2 1] [2 4 2] [1 2 3]]
    // (hand calculation).
    double a[9] = {2, -1, 0, -1, 2, -1, 0, -1, 2};
    const double inverse[9] = {0.75, 0.5, 0.25, 0.5, 1.0, 0.5, 0.25, 0.5, 0.75};
    int ipiv[3] = {};
    double work[64] = {};
    int info = -1;
    LUFAC(3, a, ipiv, info);
    ASSERT_EQ(info, 0);
    LUINV(3, a, ipiv, work, 64, info);
    ASSERT_EQ(info, 0);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(a[k], inverse[k], ROUNDING) << k;

    const int saved = CHANEL.listingUnit;
    CHANEL.listingUnit = 42;
    const auto lines = linesOfStop(42, [] {
        double b[1] = {};
        int pivots[1] = {};
        int status = 0;
        LUFAC(-1, b, pivots, status);
    });
    CHANEL.listingUnit = saved;
    EXPECT_EQ(lines, (std::vector<std::string>{" ** ON ENTRY TO DGETRF PARAMETER NUMBER  1 HAD AN ILLEGAL VALUE"}));
}

}  // namespace
}  // namespace quorb
