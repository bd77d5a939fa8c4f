// SPLINE, SCHMIT, SCHMIB and INTERP: the cubic fit recovers the minimum of an exact cubic, the
// orthonormalisations, and the rotation path between the new and the reference orbitals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/io.hpp"
#include "electronic/electronic.hpp"
#include "electronic/scf_records.hpp"
#include "numeric/numeric.hpp"
#include "scf_fixture.hpp"

namespace quorb {
namespace {

using namespace scftest;

struct Cubic {
    double c3, c2, c1, c0;
    double value(double x) const { return ((c3 * x + c2) * x + c1) * x + c0; }
    double slope(double x) const { return (3.0 * c3 * x + 2.0 * c2) * x + c1; }
};

void sample(int p, double x, const Cubic& f) {
    FIT.fitAngle(p) = x;
    FIT.fitEnergy(p) = f.value(x);
    FIT.fitSlope(p) = f.slope(x);
}

// E = 2 (X - 0.4)^2 (X + 1.5) + 5 = 2X^3 + 1.4X^2 - 2.08X + 5.48: minimum 5 at X = 0.4, a
// maximum at -0.8667; the Hermite cubics through exact samples are the cubic itself.
TEST(Spline, MinimumOfAnExactCubic) {
    const Cubic f{2.0, 1.4, -2.08, 5.48};
    ASSERT_NEAR(f.value(0.4), 5.0, 1e-14);
    FIT.fitLowerAngle = -10.0;
    FIT.fitUpperAngle = 10.0;
    FIT.fitPointCount = 2;
    sample(1, 0.0, f);
    sample(2, 1.0, f);
    SPLINE();
    EXPECT_NEAR(FIT.fitBestAngle, 0.4, 1e-12);
    EXPECT_NEAR(FIT.fitBestEnergy, 5.0, 1e-12);
    EXPECT_NEAR(FIT.fitBestSlope, 0.0, 1e-12);

    // A third sample between the two is sorted in; the minimum stays.
    FIT.fitPointCount = 3;
    sample(3, 0.7, f);
    SPLINE();
    EXPECT_EQ(FIT.fitAngle(1), 0.0);
    EXPECT_EQ(FIT.fitAngle(2), 0.7);
    EXPECT_EQ(FIT.fitAngle(3), 1.0);
    EXPECT_NEAR(FIT.fitBestAngle, 0.4, 1e-12);
    EXPECT_NEAR(FIT.fitBestEnergy, 5.0, 1e-12);
}

// A nearly quadratic cubic takes the series form of the root; compare with the root of the
// derivative written in its cancellation-free form.
TEST(Spline, NearlyQuadraticSeriesRoot) {
    const Cubic f{1.0e-6, 1.0, -0.6, 1.09};
    FIT.fitLowerAngle = -10.0;
    FIT.fitUpperAngle = 10.0;
    FIT.fitPointCount = 2;
    sample(1, 0.0, f);
    sample(2, 1.0, f);
    SPLINE();
    const double root = -f.c1 / (f.c2 + std::sqrt(f.c2 * f.c2 - 3.0 * f.c3 * f.c1));
    EXPECT_NEAR(FIT.fitBestAngle, root, 1e-12);
}

TEST(Schmit, OrthonormalColumnsWithZeroAndDependentColumns) {
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "SCHMIB" : "SCHMIT");
        const int k = 4;
        // Column 2 is zero, column 3 a multiple of the first column processed.
        std::vector<double> u = {0.3, -0.2, 0.9, 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, 2.0, -1.0, 0.5};
        const int firstDone = backwards ? 4 : 1;
        for (int i = 0; i < k; ++i) u[2 * k + i] = -2.0 * u[(firstDone - 1) * k + i];
        const std::vector<double> original = u;
        if (backwards)
            SCHMIB(MatView(u.data(), k, k), k);
        else
            SCHMIT(MatView(u.data(), k, k), k);
        for (double x : u) EXPECT_TRUE(std::isfinite(x));
        EXPECT_LT(orthonormalityError(u.data(), k, k, k), 1e-14);
        double norm = 0.0;
        for (int i = 0; i < k; ++i) norm += original[(firstDone - 1) * k + i] * original[(firstDone - 1) * k + i];
        for (int i = 0; i < k; ++i)
            EXPECT_NEAR(u[(firstDone - 1) * k + i], original[(firstDone - 1) * k + i] / std::sqrt(norm), 1e-15);
    }
}

// ||A_occ^T B_occ||^2 = trace of the product of the two occupied projectors.
double projectorOverlap(const double* a, const double* b, int n, int no) {
    double s = 0.0;
    for (int i = 0; i < no; ++i)
        for (int j = 0; j < no; ++j) {
            double d = 0.0;
            for (int r = 0; r < n; ++r) d += a[i * n + r] * b[j * n + r];
            s += d * d;
        }
    return s;
}

struct InterpWork {
    std::vector<double> w1 = std::vector<double>(22650, 0.0), w2 = w1, w3 = w1, w4 = w1;
    void call(int n, int no, int& mode, double energy, const std::vector<double>& F,
              std::vector<double>& C) {
        INTERP(n, no, n - no, mode, energy, ConstPackedView(F.data(), F.size()),
               MatView(C.data(), n, n), VecView(w1.data(), 22650), VecView(w2.data(), 22650),
               VecView(w3.data(), 22650), VecView(w4.data(), 22650));
    }
};

// A new set much higher in energy than the reference: INTERP hands back trial orbitals on the
// rotation path at the predicted X: orthonormal, at principal angles X theta(k) from the new
// occupied space and (1 - X) theta(k) from the reference. Three occupied and two empty
// orbitals: only two pairs rotate, the common occupied direction stays.
TEST(Interp, TrialOrbitalsLieOnTheRotationPath) {
    newJob(" CAMP");
    Random random(77);
    const int n = 5, no = 3;
    const auto F = randomPacked(random, n);
    auto reference = randomOrthonormal(random, n);
    const auto R = reference;
    const auto newOrbitals = randomOrthonormal(random, n);
    int mode = 1;
    InterpWork work;
    work.call(n, no, mode, 0.0, F, reference);
    ASSERT_EQ(mode, 2);

    auto C = newOrbitals;
    work.call(n, no, mode, 10.0, F, C);
    ASSERT_EQ(mode, 3);
    EXPECT_EQ(FIT.fitPointCount, 2);
    EXPECT_EQ(FIT.fitAngle(1), 0.0);
    EXPECT_EQ(FIT.fitAngle(2), 1.0);
    EXPECT_LT(orthonormalityError(C.data(), n, n, n), 1e-12);

    // Principal angles between the new and the reference occupied spaces: cos^2 are the
    // eigenvalues of M^T M, M = C_occ^T R_occ.
    std::vector<double> MtM;
    for (int a = 0; a < no; ++a)
        for (int b = 0; b <= a; ++b) {
            double s = 0.0;
            for (int k = 0; k < no; ++k) {
                double ma = 0.0, mb = 0.0;
                for (int r = 0; r < n; ++r) {
                    ma += newOrbitals[k * n + r] * R[a * n + r];
                    mb += newOrbitals[k * n + r] * R[b * n + r];
                }
                s += ma * mb;
            }
            MtM.push_back(s);
        }
    std::vector<double> cos2(no), vectors(no * no);
    HQRII(PackedView(MtM.data(), MtM.size()), no, no, VecView(cos2.data(), no),
          MatView(vectors.data(), no, no));
    const double X = FIT.fitBestAngle;
    double toNew = 0.0, toReference = 0.0;
    for (double c : cos2) {
        const double theta = std::acos(std::sqrt(std::min(std::max(c, 0.0), 1.0)));
        toNew += std::pow(std::cos(X * theta), 2);
        toReference += std::pow(std::cos((1.0 - X) * theta), 2);
    }
    EXPECT_NEAR(projectorOverlap(C.data(), newOrbitals.data(), n, no), toNew, 1e-10);
    EXPECT_NEAR(projectorOverlap(C.data(), R.data(), n, no), toReference, 1e-10);
}

// The orbitals of a diagonalisation that lowers the energy by far more than the fit predicts
// are accepted at once; with "INTERP" the table of points is printed.
TEST(Interp, LowerEnergyAcceptedAtOnce) {
    newJob(" CAMP INTERP");
    listing().openMemory();
    Random random(5);
    const int n = 4, no = 2;
    const auto C0 = randomOrthonormal(random, n);
    // F has the new orbitals as eigenvectors, levels 0.1 apart: small slopes everywhere.
    std::vector<double> F;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) s += C0[k * n + i - 1] * 0.1 * k * C0[k * n + j - 1];
            F.push_back(s);
        }
    auto reference = randomOrthonormal(random, n);
    int mode = 1;
    InterpWork work;
    work.call(n, no, mode, 0.0, F, reference);
    auto C = C0;
    work.call(n, no, mode, -10.0, F, C);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(C, C0);
    // The kept reference (the paired basis) spans the accepted occupied space.
    EXPECT_NEAR(projectorOverlap(work.w1.data(), C0.data(), n, no), no, 1e-12);
    const auto& lines = listing().memoryLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[1], std::string(14, ' ') + " X " + std::string(10, ' ') + " F(X) " +
                            std::string(9, ' ') + " DF/DX " + "   ROTATION (DEGREES)");
    EXPECT_EQ(lines[2].substr(0, 20), "      OLD    1.00000");
    EXPECT_EQ(lines[3].substr(0, 20), "  CURRENT    0.00000");
    EXPECT_EQ(lines[4].substr(0, 10), " PREDICTED");
    listing().close();
}

// New orbitals spanning the reference occupied space (theta(1) = 0): nothing to rotate, no
// division by zero, the point is accepted as it is.
TEST(Interp, NoRotationBetweenTheSets) {
    newJob(" CAMP");
    Random random(6);
    const int n = 4, no = 2;
    const auto F = randomPacked(random, n);
    auto reference = randomOrthonormal(random, n);
    auto C = reference;
    // Mix the two occupied orbitals among themselves: the same occupied space.
    const double c = std::cos(0.4), s = std::sin(0.4);
    for (int r = 0; r < n; ++r) {
        const double a = C[r], b = C[n + r];
        C[r] = c * a - s * b;
        C[n + r] = s * a + c * b;
    }
    const auto before = C;
    int mode = 1;
    InterpWork work;
    work.call(n, no, mode, 0.0, F, reference);
    work.call(n, no, mode, 0.5, F, C);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(C, before);
    for (int k = 0; k < n * n; ++k) EXPECT_TRUE(std::isfinite(work.w1[k]));
    EXPECT_TRUE(std::isfinite(FIT.fitUpperAngle));
}

}  // namespace
}  // namespace quorb
