// The Gaussian integral kernels of the potential fit on a basis of single primitives: the
// electronic potential of a density with one orbital pair against the closed form of the s-s
// integral (std::erf) and central differences of it for the p primitives, which are derivatives
// of s primitives in their centre (p_i = d/dA_i s / 2a); the same for the overlaps; and the
// normalised contractions on one atom.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

#include "common/constants.hpp"
#include "common/integrals.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "properties/esp_routines.hpp"
#include "support/scratch.hpp"

namespace quorb::test {
namespace {

const double PI = std::numbers::pi;

using Point = std::array<double, 3>;

// (s_a | 1/|r - C| | s_b) of unnormalised primitives: (2 pi / g) K F_0(g |P - C|^2).
double ssPotential(double a, const Point& A, double b, const Point& B, const Point& C) {
    const double g = a + b;
    double AB2 = 0.0, T = 0.0;
    for (int r = 0; r < 3; ++r) {
        AB2 += (A[r] - B[r]) * (A[r] - B[r]);
        const double P = (a * A[r] + b * B[r]) / g;
        T += g * (P - C[r]) * (P - C[r]);
    }
    const double F0 = T < 1.0e-30 ? 1.0 : 0.5 * std::sqrt(PI / T) * std::erf(std::sqrt(T));
    return 2.0 * PI / g * std::exp(-a * b / g * AB2) * F0;
}

// (s_a | s_b) of unnormalised primitives: (pi / g)^1.5 K.
double ssOverlap(double a, const Point& A, double b, const Point& B, const Point&) {
    const double g = a + b;
    double AB2 = 0.0;
    for (int r = 0; r < 3; ++r) AB2 += (A[r] - B[r]) * (A[r] - B[r]);
    return std::pow(PI / g, 1.5) * std::exp(-a * b / g * AB2);
}

using SsIntegral = std::function<double(double, const Point&, double, const Point&, const Point&)>;

// Fourth-order central difference of f in coordinate `axis` (0..2) of a point, step h.
double derivative(const std::function<double(const Point&)>& f, Point X, int axis, double h) {
    const auto at = [&](double s) {
        Point Y = X;
        Y[axis] += s * h;
        return f(Y);
    };
    return (-at(2) + 8.0 * at(1) - 8.0 * at(-1) + at(-2)) / (12.0 * h);
}

// The integral of the orbitals (axis 0 = s, 1..3 = p) of two primitives from the s-s integral:
// p_i(a, A) = d/dA_i s(a, A) / (2a).
double reference(const SsIntegral& ss, double a, const Point& A, int axisA, double b, const Point& B, int axisB,
                 const Point& C) {
    constexpr double h = 1.0e-2;  // bohr; the fourth-order error is below 1E-9 here
    const auto overB = [&](const Point& Aa) {
        if (axisB == 0) return ss(a, Aa, b, B, C);
        return derivative([&](const Point& Bb) { return ss(a, Aa, b, Bb, C); }, B, axisB - 1, h) / (2.0 * b);
    };
    if (axisA == 0) return overB(A);
    return derivative(overB, A, axisA - 1, h) / (2.0 * a);
}

// A basis of one primitive per orbital, unit coefficients: s on A and B, then the p sets of A
// and B; grouped order s_A, s_B, px_A, px_B, py_A, py_B, pz_A, pz_B (building order the same).
constexpr double EXPONENT_A = 0.8, EXPONENT_B = 0.45;  // bohr^-2
const Point CENTRE_A = {0.1, -0.2, 0.3}, CENTRE_B = {0.9, 0.35, -0.4};  // bohr
constexpr int N_BASIS = 8, N_S = 2, NPX = 2, NG = 1;

struct Orbital {
    bool onA;
    int axis;
};
constexpr Orbital ORBITALS[N_BASIS + 1] = {{}, {true, 0}, {false, 0}, {true, 1}, {false, 1},
                                           {true, 2}, {false, 2}, {true, 3}, {false, 3}};

void setBasis() {
    EspcRecord& c = ESPC;
    for (int q = 1; q <= N_BASIS; ++q) {
        const Orbital& o = ORBITALS[q];
        const Point& X = o.onA ? CENTRE_A : CENTRE_B;
        c.primitiveCoefficient(q) = 1.0;
        c.primitiveExponent(q) = o.onA ? EXPONENT_A : EXPONENT_B;
        c.primitiveX(q) = X[0];
        c.primitiveY(q) = X[1];
        c.primitiveZ(q) = X[2];
        c.primitiveL(q) = o.axis == 0 ? 0 : 1;
        c.primitiveAxis(q) = o.axis;
        INDX.orbitalsByType(q) = q;
    }
}

class EspKernels : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYWRD.keywords.assign(" 1SCF ESP");
        beginJob(1);
        listing().openMemory();
        fillBoysTable();
        setBasis();
    }
    std::filesystem::path folder_ = newScratchFolder("esp-kernels");
};

// Points near the pair (small T), at a middle distance and far out (T above every threshold).
const Point POINTS[] = {{0.4, 0.1, 0.0}, {2.5, -1.5, 1.0}, {-9.0, 7.0, 6.0}};
constexpr int N_POINTS = 3;

TEST_F(EspKernels, PotentialOfEachOrbitalPairFollowsTheClosedForm) {
    ScopedCurrentFolder here(folder_);
    for (int k = 1; k <= N_POINTS; ++k)
        for (int r = 1; r <= 3; ++r) ESPWRK.espPoints(r, k) = POINTS[k - 1][r - 1] * BOHR_ANGSTROM;
    POTESP.surfacePointCount = N_POINTS;
    // Agreement required of the kernels (table look-up, about 1E-13) against a fourth-order
    // difference quotient (about 1E-10).
    constexpr double INTEGRAL = 1.0e-8;
    const int pairs[][2] = {{1, 1}, {1, 2}, {2, 2}, {1, 4}, {1, 8}, {2, 3}, {2, 4}, {2, 6}, {3, 3},
                            {3, 4}, {3, 6}, {4, 8}, {5, 5}, {5, 6}, {7, 8}, {6, 7}};
    for (const auto& p : pairs) {
        const int mu = p[0], nu = p[1];
        SCOPED_TRACE(testing::Message() << "orbitals " << mu << ", " << nu);
        ESPF.espDensity.fill(0.0);
        ESPF.espDensity(mu, nu) = ESPF.espDensity(nu, mu) = 1.0;
        for (int k = 1; k <= N_POINTS; ++k) ESPWRK.electronicPotential(k) = 0.0;
        NAICAS(N_S, N_S, N_BASIS, N_BASIS, N_BASIS, N_S + NPX, NPX, NG);
        NAICAP(N_S, N_S, N_BASIS, N_BASIS, N_BASIS, N_S + NPX, NPX, NG);
        const Orbital &a = ORBITALS[mu], &b = ORBITALS[nu];
        for (int k = 1; k <= N_POINTS; ++k) {
            const double V = reference(ssPotential, a.onA ? EXPONENT_A : EXPONENT_B, a.onA ? CENTRE_A : CENTRE_B, a.axis,
                                       b.onA ? EXPONENT_A : EXPONENT_B, b.onA ? CENTRE_A : CENTRE_B, b.axis,
                                       POINTS[k - 1]);
            EXPECT_NEAR(ESPWRK.electronicPotential(k), (mu == nu ? 1.0 : 2.0) * V, INTEGRAL) << "point " << k;
        }
    }
}

TEST_F(EspKernels, OverlapsFollowTheClosedForm) {
    for (int I = 1; I <= N_BASIS; ++I) OVLP(I, 0, N_S, N_BASIS, N_BASIS, N_BASIS, NG);
    constexpr double INTEGRAL = 1.0e-8;  // a fourth-order difference quotient of the s-s form
    for (int I = 1; I <= N_BASIS; ++I)
        for (int J = 1; J <= N_BASIS; ++J) {
            const Orbital &a = ORBITALS[I], &b = ORBITALS[J];
            const double S = reference(ssOverlap, a.onA ? EXPONENT_A : EXPONENT_B, a.onA ? CENTRE_A : CENTRE_B, a.axis,
                                       b.onA ? EXPONENT_A : EXPONENT_B, b.onA ? CENTRE_A : CENTRE_B, b.axis, Point{});
            EXPECT_NEAR(ESPC.overlapMatrix(I, J), S, INTEGRAL) << I << ", " << J;
        }
}

TEST_F(EspKernels, ContractedOrbitalsOfOneAtomAreOrthonormal) {
    // A carbon atom alone, with the contractions of both tables.
    ABC.espAtomCount = 1;
    ABC.espAtomNumber(1) = 6;
    for (int r = 1; r <= 3; ++r) ABC.espAtomCoordinates(r, 1) = 0.3 * r;
    EXPONT.ZS(6) = 1.787537;
    EXPONT.ZP(6) = 1.787537;
    for (int NGterms : {3, 6}) {
        SCOPED_TRACE(NGterms);
        if (NGterms == 3)
            SETUP3();
        else
            SETUPG();
        int nBasis = 0, nS = 0, NS = 0, nPx = 0;
        buildEspBasis(NGterms, nBasis, nS, NS, nPx);
        ASSERT_EQ(nBasis, 4);
        for (int I = 1; I <= nBasis; ++I) OVLP(I, 0, NS, nBasis * NGterms, nBasis * NGterms, nBasis, NGterms);
        // The published expansions are least-squares fits normalised to the digits they give.
        constexpr double NORMALISED = 1.0e-6;
        for (int I = 1; I <= 4; ++I)
            for (int J = 1; J <= 4; ++J)
                EXPECT_NEAR(ESPC.overlapMatrix(I, J), I == J ? 1.0 : 0.0, I == J ? NORMALISED : 1.0e-15) << I << ", " << J;
    }
}

}  // namespace
}  // namespace quorb::test
