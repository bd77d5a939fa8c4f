// The Boys function of the potential kernels: FSUB against closed forms and independent series,
// and the kernels' look-up (table, Taylor series, asymptotic forms) against FSUB.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "properties/esp_routines.hpp"

namespace quorb::test {
namespace {

// F_0(T) = sqrt(pi / T) erf(sqrt T) / 2, the closed form.
double closedF0(double T) { return 0.5 * std::sqrt(std::numbers::pi / T) * std::erf(std::sqrt(T)); }

// F_m(T) by the upward recursion F_m+1 = ((2m+1) F_m - exp(-T)) / (2T) from the closed form; it
// shrinks the error of each step by (2m+1)/(2T), so it is used only for T >= 10 and m <= 8.
double recursionF(int m, double T) {
    double f = closedF0(T);
    for (int j = 0; j < m; ++j) f = ((2 * j + 1) * f - std::exp(-T)) / (2.0 * T);
    return f;
}

// F_m(T) = sum over k of (-T)^k / (k! (2m + 2k + 1)), the Taylor series of the integrand, for
// small T (every term below the last printed digit after 40 terms for T <= 2).
double seriesF(int m, double T) {
    double term = 1.0, sum = 0.0;
    for (int k = 0; k <= 40; ++k) {
        sum += term / (2 * m + 2 * k + 1);
        term *= -T / (k + 1);
    }
    return sum;
}

double fsub(int m, double T) {
    double F = 0.0;
    FSUB(m, T, F);
    return F;
}

// Relative error allowed against an independent formula: a few hundred ulps of the summed series.
constexpr double SERIES_RELATIVE = 1.0e-13;

TEST(Fsub, ZeroOrderMatchesErfOverTheWholeRange) {
    for (double T = 0.01; T <= 60.0; T += 0.0137) {
        SCOPED_TRACE(T);
        EXPECT_NEAR(fsub(0, T), closedF0(T), SERIES_RELATIVE * closedF0(T));
    }
}

TEST(Fsub, HigherOrdersMatchTheRecursionAndTheSeries) {
    for (int m = 0; m <= 8; ++m) {
        SCOPED_TRACE(m);
        EXPECT_DOUBLE_EQ(fsub(m, 0.0), 1.0 / (2 * m + 1));
        for (double T = 10.0; T <= 60.0; T += 0.37) EXPECT_NEAR(fsub(m, T), recursionF(m, T), SERIES_RELATIVE * recursionF(m, T)) << T;
        for (double T = 0.001; T <= 2.0; T += 0.0531) EXPECT_NEAR(fsub(m, T), seriesF(m, T), SERIES_RELATIVE * seriesF(m, T)) << T;
    }
}

TEST(Fsub, SmallAndBoundaryArguments) {
    // F_0(T) = 1 - T/3 + T^2/10 - T^3/42 + T^4/216 ..., the next term 2E-15 at T = 1E-3.
    const double t = 1.0e-3;
    EXPECT_NEAR(fsub(0, t), 1.0 - t / 3.0 + t * t / 10.0 - t * t * t / 42.0, 1.0e-14);
    // T = 24 exactly is summed by the power series, just above it by the asymptotic series: both
    // agree with the closed form.
    EXPECT_NEAR(fsub(0, 24.0), closedF0(24.0), SERIES_RELATIVE * closedF0(24.0));
    EXPECT_NEAR(fsub(0, std::nextafter(24.0, 25.0)), closedF0(24.0), SERIES_RELATIVE * closedF0(24.0));
    EXPECT_NEAR(fsub(8, 24.0), recursionF(8, 24.0), SERIES_RELATIVE * recursionF(8, 24.0));
    // At T = 30 erf(sqrt T) differs from 1 by 1E-14: F_0 is sqrt(pi/T)/2 to 12 digits.
    EXPECT_NEAR(fsub(0, 30.0), 0.5 * std::sqrt(std::numbers::pi / 30.0), 1.0e-12 * fsub(0, 30.0));
}

TEST(Fsub, DoubleFactorial) {
    // 1 below 2, else 1 x 3 x ... x (2k - 1) with k = (m + 1) / 2.
    const struct {
        int m;
        double value;
    } cases[] = {{-3, 1.0}, {0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 3.0}, {5, 15.0}, {6, 15.0}, {11, 10395.0}};
    for (const auto& c : cases) EXPECT_EQ(DEX2(c.m), c.value) << c.m;
}

class KernelBoys : public ::testing::Test {
  protected:
    void SetUp() override { fillBoysTable(); }
};

TEST_F(KernelBoys, TableAndTaylorSeriesFollowFsub) {
    // The seven-term Taylor series about points 0.05 apart leaves about 1E-15; the asymptotic
    // forms drop exp(-T)/(2T), below 1E-16 beyond T = 33.
    constexpr double LOOKUP = 1.0e-10;
    for (int m = 0; m <= 2; ++m)
        for (double T = 0.0; T <= 45.0; T += 0.0013) EXPECT_NEAR(kernelBoys(ESPC, m, T), fsub(m, T), LOOKUP) << m << " " << T;
}

TEST_F(KernelBoys, AsymptoticFormsStartAboveTheirThresholds) {
    const double starts[] = {33.0, 37.0, 41.0};
    for (int m = 0; m <= 2; ++m) {
        SCOPED_TRACE(m);
        const double T = starts[m];
        // At the threshold itself: the table point 20 T, the series over F_m .. F_m+6.
        const int k = static_cast<int>(20.0 * T + 0.5);
        double taylor = 0.0;
        for (int j = 0; j <= 6; ++j) taylor += ESPC.boys(m + j, k) * std::pow(-(T - 0.05 * k), j) / std::tgamma(j + 1.0);
        EXPECT_DOUBLE_EQ(kernelBoys(ESPC, m, T), taylor);
        // Just above: (2m - 1)!! / 2^(m+1) sqrt(pi) / T^(m + 1/2).
        const double above = std::nextafter(T, 100.0);
        const double odd[] = {1.0, 1.0, 3.0};
        EXPECT_DOUBLE_EQ(kernelBoys(ESPC, m, above),
                         odd[m] / std::pow(2.0, m + 1) * std::sqrt(std::numbers::pi) / std::pow(above, m + 0.5));
    }
}

}  // namespace
}  // namespace quorb::test
