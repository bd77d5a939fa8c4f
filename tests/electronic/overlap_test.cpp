// Overlap integrals and resonance blocks: Slater overlaps against numerical quadrature, the
// closed formulas against the general expansion, the rotation into the molecular frame, the
// cuts (capped bond, 10 Angstrom, elements without a valence shell), the resonance rules of the
// methods, and the Gaussian overlaps of "ANALYT" with their element-type limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/geometry.hpp"
#include "common/integrals.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"
#include "integral_fixture.hpp"

namespace quorb {
namespace {

using namespace testing_integrals;

constexpr double BOHR = 0.529167;  // Angstrom per bohr of the overlap code

// A real Slater orbital: principal quantum number n, shell l (0, 1), component (0 s, 1 x, 2 y,
// 3 z), exponent zeta (bohr^-1).
struct Sto {
    int n, l, comp;
    double zeta;
};

double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

double slaterValue(const Sto& o, double x, double y, double z) {
    const double r = std::sqrt(x * x + y * y + z * z);
    const double radial = std::pow(2.0 * o.zeta, o.n + 0.5) / std::sqrt(factorial(2 * o.n)) *
                          std::pow(r, o.n - 1) * std::exp(-o.zeta * r);
    if (o.l == 0) return radial / std::sqrt(4.0 * M_PI);
    const double c = o.comp == 1 ? x : o.comp == 2 ? y : z;
    return std::sqrt(3.0 / (4.0 * M_PI)) * radial * c / r;
}

// Overlap of orbital a at the origin with orbital b at (0, 0, R), R in bohr, by quadrature in
// prolate spheroidal coordinates: Gauss-Legendre panels in xi - 1 and in eta, and a uniform rule
// in phi (exact for the low trigonometric powers of s and p products).
double overlapByQuadrature(const Sto& a, const Sto& b, double R) {
    std::vector<double> gx, gw;
    gaussLegendre(16, gx, gw);
    std::vector<double> ex, ew;
    gaussLegendre(40, ex, ew);
    const double p = 0.5 * (a.zeta + b.zeta) * R;
    const double uMax = 60.0 / p;
    const int panels = 20;
    const int nPhi = 8;
    const double h = R / 2.0;
    double sum = 0.0;
    for (int panel = 0; panel < panels; ++panel) {
        const double u0 = uMax * panel / panels, u1 = uMax * (panel + 1) / panels;
        for (size_t i = 0; i < gx.size(); ++i) {
            const double xi = 1.0 + 0.5 * (u0 + u1) + 0.5 * (u1 - u0) * gx[i];
            const double wxi = 0.5 * (u1 - u0) * gw[i];
            for (size_t j = 0; j < ex.size(); ++j) {
                const double eta = ex[j];
                const double rho = h * std::sqrt((xi * xi - 1.0) * (1.0 - eta * eta));
                const double z = h * (1.0 + xi * eta);
                double phiSum = 0.0;
                for (int k = 0; k < nPhi; ++k) {
                    const double phi = 2.0 * M_PI * k / nPhi;
                    const double x = rho * std::cos(phi), y = rho * std::sin(phi);
                    phiSum += slaterValue(a, x, y, z) * slaterValue(b, x, y, z - R);
                }
                sum += wxi * ew[j] * (xi * xi - eta * eta) * phiSum * (2.0 * M_PI / nPhi);
            }
        }
    }
    return sum * h * h * h;
}

Mat<double, 9, 9> diatBlock(int ni, int nj, const double xi[3], const double xj[3]) {
    Mat<double, 9, 9> block;
    DIAT(ni, nj, ConstVecView(xi, 3), ConstVecView(xj, 3), block);
    return block;
}

TEST(Overlap, HydrogenMoleculeMatchesTheClosedForm) {
    useMethod(METHOD_MNDO);
    const double xi[3] = {0, 0, 0}, xj[3] = {0.74, 0, 0};
    const double p = 1.331967 * 0.74 / BOHR;
    const double expected = std::exp(-p) * (1.0 + p + p * p / 3.0);  // 1s-1s, equal exponents
    EXPECT_NEAR(expected, 0.6240126, 1e-7);
    EXPECT_NEAR(diatBlock(1, 1, xi, xj)(1, 1), expected, 1e-9);
    EXPECT_NEAR(SS(1, 1, 1, 1, 1, 1.331967, 1.331967, 0.74), expected, 1e-12);
}

// Molecular-frame overlaps of atom i at the origin and atom j on the z axis above it, against the
// quadrature of the Slater functions (p_z of both atoms along +z).
TEST(Overlap, SlaterOverlapsAgreeWithQuadrature) {
    struct Case {
        const char* name;
        int method, ni, nj, niShell, njShell;
        double R;  // Angstrom
    };
    const Case cases[] = {
        {"H-C MNDO (1s-2s, 1s-2p sigma)", METHOD_MNDO, 1, 6, 1, 2, 1.09},
        {"C-H MNDO (2s-1s, 2p-1s sigma)", METHOD_MNDO, 6, 1, 2, 1, 1.09},
        {"N-O AM1 (2s-2p, 2p-2p sigma and pi)", METHOD_AM1, 7, 8, 2, 2, 1.25},
        {"C-C PM3 (different s and p exponents)", METHOD_PM3, 6, 6, 2, 2, 1.40},
        {"Cl-C MNDO (3s, 3p with 2s, 2p)", METHOD_MNDO, 17, 6, 3, 2, 1.76},
        {"Br-H MNDO (general expansion, 4s, 4p)", METHOD_MNDO, 35, 1, 4, 1, 1.41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useMethod(c.method);
        const double xi[3] = {0, 0, 0}, xj[3] = {0, 0, c.R};
        const Mat<double, 9, 9> block = diatBlock(c.ni, c.nj, xi, xj);
        const double R = c.R / BOHR;
        const double zsi = EXPONT.ZS(c.ni), zpi = EXPONT.ZP(c.ni), zsj = EXPONT.ZS(c.nj), zpj = EXPONT.ZP(c.nj);
        const bool pI = c.ni != 1, pJ = c.nj != 1;
        EXPECT_NEAR(block(1, 1), overlapByQuadrature({c.niShell, 0, 0, zsi}, {c.njShell, 0, 0, zsj}, R), 1e-7);
        if (pJ) {
            EXPECT_NEAR(block(1, 4), overlapByQuadrature({c.niShell, 0, 0, zsi}, {c.njShell, 1, 3, zpj}, R), 1e-7);
        }
        if (pI) {
            EXPECT_NEAR(block(4, 1), overlapByQuadrature({c.niShell, 1, 3, zpi}, {c.njShell, 0, 0, zsj}, R), 1e-7);
        }
        if (pI && pJ) {
            EXPECT_NEAR(block(4, 4), overlapByQuadrature({c.niShell, 1, 3, zpi}, {c.njShell, 1, 3, zpj}, R), 1e-7);
            const double pi = overlapByQuadrature({c.niShell, 1, 1, zpi}, {c.njShell, 1, 1, zpj}, R);
            EXPECT_NEAR(block(2, 2), pi, 1e-7);
            EXPECT_NEAR(block(3, 3), pi, 1e-7);
            EXPECT_EQ(block(2, 4), 0.0);
            EXPECT_EQ(block(2, 3), 0.0);
        }
    }
}

// A real Slater orbital of any of the nine orbitals (1 s, 2-4 px py pz, 5 x2-y2, 6 xz, 7 z2,
// 8 yz, 9 xy) at (x, y, z) bohr from its centre.
double orbitalValue(int n, int orbital, double zeta, double x, double y, double z) {
    const double r = std::sqrt(x * x + y * y + z * z), r2 = r * r;
    const double radial =
        std::pow(2.0 * zeta, n + 0.5) / std::sqrt(factorial(2 * n)) * std::pow(r, n - 1) * std::exp(-zeta * r);
    const double cp = std::sqrt(3.0 / (4.0 * M_PI)), cd = std::sqrt(15.0 / (4.0 * M_PI));
    switch (orbital) {
        case 1: return radial / std::sqrt(4.0 * M_PI);
        case 2: return cp * radial * x / r;
        case 3: return cp * radial * y / r;
        case 4: return cp * radial * z / r;
        case 5: return 0.5 * cd * radial * (x * x - y * y) / r2;
        case 6: return cd * radial * x * z / r2;
        case 7: return std::sqrt(5.0 / (16.0 * M_PI)) * radial * (3.0 * z * z - r2) / r2;
        case 8: return cd * radial * y * z / r2;
        default: return cd * radial * x * y / r2;
    }
}

// Overlap of orbital (na, k, za) at the origin with (nb, l, zb) at d (bohr, any direction), by
// the spheroidal quadrature above in a frame whose z axis runs along d.
double overlapAlong(int na, int k, double za, int nb, int l, double zb, const double d[3]) {
    const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double e3[3] = {d[0] / R, d[1] / R, d[2] / R};
    double t[3] = {1, 0, 0};
    if (std::fabs(e3[0]) > 0.6) {
        t[0] = 0;
        t[1] = 1;
    }
    double e1[3] = {t[1] * e3[2] - t[2] * e3[1], t[2] * e3[0] - t[0] * e3[2], t[0] * e3[1] - t[1] * e3[0]};
    const double len = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    for (double& c : e1) c /= len;
    const double e2[3] = {e3[1] * e1[2] - e3[2] * e1[1], e3[2] * e1[0] - e3[0] * e1[2], e3[0] * e1[1] - e3[1] * e1[0]};
    std::vector<double> gx, gw, ex, ew;
    gaussLegendre(16, gx, gw);
    gaussLegendre(32, ex, ew);
    const double uMax = 60.0 / (0.5 * (za + zb) * R);
    const int panels = 12, nPhi = 12;  // phi rule exact for the trigonometric powers of d products
    const double h = R / 2.0;
    double sum = 0.0;
    for (int panel = 0; panel < panels; ++panel) {
        const double u0 = uMax * panel / panels, u1 = uMax * (panel + 1) / panels;
        for (size_t i = 0; i < gx.size(); ++i) {
            const double xi = 1.0 + 0.5 * (u0 + u1) + 0.5 * (u1 - u0) * gx[i];
            const double wxi = 0.5 * (u1 - u0) * gw[i];
            for (size_t j = 0; j < ex.size(); ++j) {
                const double eta = ex[j];
                const double rho = h * std::sqrt((xi * xi - 1.0) * (1.0 - eta * eta));
                const double zl = h * (1.0 + xi * eta);
                double phiSum = 0.0;
                for (int p = 0; p < nPhi; ++p) {
                    const double phi = 2.0 * M_PI * p / nPhi;
                    const double xl = rho * std::cos(phi), yl = rho * std::sin(phi);
                    double m[3];
                    for (int c = 0; c < 3; ++c) m[c] = xl * e1[c] + yl * e2[c] + zl * e3[c];
                    phiSum += orbitalValue(na, k, za, m[0], m[1], m[2]) *
                              orbitalValue(nb, l, zb, m[0] - d[0], m[1] - d[1], m[2] - d[2]);
                }
                sum += wxi * ew[j] * (xi * xi - eta * eta) * phiSum * (2.0 * M_PI / nPhi);
            }
        }
    }
    return sum * h * h * h;
}

// The d rows of a 9-orbital atom (general expansion, the d rotation coefficients and the d
// orbital order) for a pair in a general direction, against quadrature. The d shell takes the
// atom's full principal quantum number (4 for chromium). Tolerance: the rounded angular
// factors 1.73205 and 1.224745 of the expansion.
TEST(Overlap, DOrbitalOverlapsAgreeWithQuadratureInAnyDirection) {
    useMethod(METHOD_MNDO);
    EXPONT.ZS(24) = 1.5;
    EXPONT.ZP(24) = 1.3;
    EXPONT.ZD(24) = 2.1;
    const double xi[3] = {0.1, -0.2, 0.3}, step[3] = {0.9, -1.3, 0.8};
    double xj[3], d[3];
    for (int a = 0; a < 3; ++a) {
        xj[a] = xi[a] + step[a];
        d[a] = step[a] / BOHR;
    }
    const Mat<double, 9, 9> block = diatBlock(24, 6, xi, xj);
    for (int k = 5; k <= 9; ++k)
        for (int l = 1; l <= 4; ++l) {
            const double zj = l == 1 ? EXPONT.ZS(6) : EXPONT.ZP(6);
            EXPECT_NEAR(block(k, l), overlapAlong(4, k, 2.1, 2, l, zj, d), 1e-6) << k << "," << l;
        }
}

// The closed formulas differ from the general expansion only through the B-integral rules: the
// series that BFN truncates at seven terms for 0.5 < |x| <= 1 leaves about 1E-6 in B_0 there.
TEST(Overlap, ClosedFormulasAgreeWithTheGeneralExpansion) {
    useMethod(METHOD_AM1);
    const int pairs[][2] = {{1, 1}, {6, 1}, {1, 8}, {7, 6}, {8, 8}, {5, 7}};
    for (const auto& pr : pairs) {
        for (double R : {0.7, 1.1, 1.5, 2.2, 3.5}) {
            SCOPED_TRACE(std::to_string(pr[0]) + "-" + std::to_string(pr[1]) + " at " + std::to_string(R));
            const int ni = pr[0], nj = pr[1];
            const int na = ni == 1 ? 1 : 2, nb = nj == 1 ? 1 : 2;
            LocalOverlaps local;
            DIAT2(ni, EXPONT.ZS(ni), EXPONT.ZP(ni), R, nj, EXPONT.ZS(nj), EXPONT.ZP(nj), local);
            const double zsi = EXPONT.ZS(ni), zpi = EXPONT.ZP(ni), zsj = EXPONT.ZS(nj), zpj = EXPONT.ZP(nj);
            EXPECT_NEAR(localOverlap(local, 1, 1, 1), SS(na, nb, 1, 1, 1, zsi, zsj, R), 1e-6);
            if (ni != 1) {
                EXPECT_NEAR(localOverlap(local, 2, 1, 1), SS(na, nb, 2, 1, 1, zpi, zsj, R), 1e-6);
            }
            if (nj != 1) {
                EXPECT_NEAR(localOverlap(local, 1, 2, 1), SS(na, nb, 1, 2, 1, zsi, zpj, R), 1e-6);
            }
            if (ni != 1 && nj != 1) {
                EXPECT_NEAR(localOverlap(local, 2, 2, 1), SS(na, nb, 2, 2, 1, zpi, zpj, R), 1e-6);
                EXPECT_NEAR(localOverlap(local, 2, 2, 2), SS(na, nb, 2, 2, 2, zpi, zpj, R), 1e-6);
            }
        }
    }
}

// B_k(x) = integral of t^k exp(-x t) over [-1, 1], by Gauss-Legendre quadrature.
// The factors of an overlap that do not depend on the distance are kept for the last few sets of
// shells and exponents: a block comes out bit for bit the same whether its sets were kept, were
// pushed out by many other pairs, or are made anew after a change of the exponents.
TEST(Overlap, KeptShellFactorsGiveTheSameBlocks) {
    useMethod(METHOD_AM1);
    const double xi[3] = {0.1, 0.2, -0.3}, xj[3] = {1.0, -0.4, 0.5};
    const auto values = [&] {
        const auto block = diatBlock(6, 8, xi, xj);
        return std::vector<double>(block.data, block.data + 81);
    };
    // Enough other pairs of elements, with s, p and d shells, to push every kept set out.
    const auto pushOut = [&] {
        for (const int el : {1, 3, 5, 7, 9, 14, 15, 16, 17, 22, 26, 30, 35, 53})
            for (const int partner : {1, 6, 17}) diatBlock(el, partner, xi, xj);
    };
    const double saved = EXPONT.ZP(8);
    pushOut();
    EXPONT.ZP(8) = 1.1 * saved;
    const auto otherExponent = values();  // made anew
    EXPONT.ZP(8) = saved;
    const auto first = values();
    EXPECT_NE(first, otherExponent);
    EXPECT_EQ(values(), first);  // kept
    EXPONT.ZP(8) = 1.1 * saved;
    EXPECT_EQ(values(), otherExponent);  // not the factors kept for the other exponent
    EXPONT.ZP(8) = saved;
    pushOut();
    EXPECT_EQ(values(), first);  // made anew
}

TEST(Overlap, BIntegralsAgreeWithQuadrature) {
    std::vector<double> gx, gw;
    gaussLegendre(40, gx, gw);
    for (double x : {-4.2, -2.5, -1.4, -0.8, -0.3, 0.0, 1e-7, 0.3, 0.8, 1.4, 2.5, 4.2}) {
        SCOPED_TRACE(x);
        double b[13];
        BFN(x, VecView(b, 13));
        for (int K : {2, 4, 6}) {
            BINTGS(x, K);
            for (int k = 0; k <= K; ++k) {
                double exact = 0.0;
                for (size_t i = 0; i < gx.size(); ++i) exact += gw[i] * std::pow(gx[i], k) * std::exp(-x * gx[i]);
                // The truncated series of the rules leave errors of a few 1E-6 at |x| = 1.
                EXPECT_NEAR(SETC.auxiliaryB(k + 1), exact, 1e-5);
                EXPECT_NEAR(b[k], exact, 1e-5);
            }
        }
    }
}

// Rotation matrix from three angles (rows: new axes).
Mat<double, 3, 3> rotation(double a, double b, double c) {
    Mat<double, 3, 3> q;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    const double rz1[3][3] = {{ca, -sa, 0}, {sa, ca, 0}, {0, 0, 1}};
    const double ry[3][3] = {{cb, 0, sb}, {0, 1, 0}, {-sb, 0, cb}};
    const double rz2[3][3] = {{cc, -sc, 0}, {sc, cc, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) s += rz1[i][k] * ry[k][l] * rz2[l][j];
            q(i + 1, j + 1) = s;
        }
    return q;
}

// Rotating both atoms rigidly turns the p blocks as vectors and leaves the s-s overlap alone.
TEST(Overlap, OverlapBlockTurnsWithThePair) {
    useMethod(METHOD_AM1);
    const double xi[3] = {0.3, -0.2, 0.1};
    const double d[3] = {0.4, 0.9, -0.7};
    for (const auto& angles : {std::array<double, 3>{0.3, 1.1, -0.4}, std::array<double, 3>{2.0, 3.14159265358979, 0.0},
                               std::array<double, 3>{-1.0, 0.5, 2.5}}) {
        SCOPED_TRACE(angles[0]);
        const Mat<double, 3, 3> q = rotation(angles[0], angles[1], angles[2]);
        double xj[3], xi2[3], xj2[3];
        for (int a = 0; a < 3; ++a) xj[a] = xi[a] + d[a];
        for (int a = 0; a < 3; ++a) {
            xi2[a] = 0;
            xj2[a] = 0;
            for (int b = 0; b < 3; ++b) {
                xi2[a] += q(a + 1, b + 1) * xi[b];
                xj2[a] += q(a + 1, b + 1) * xj[b];
            }
        }
        const Mat<double, 9, 9> s1 = diatBlock(7, 8, xi, xj);
        const Mat<double, 9, 9> s2 = diatBlock(7, 8, xi2, xj2);
        EXPECT_NEAR(s2(1, 1), s1(1, 1), 1e-13);
        for (int a = 1; a <= 3; ++a) {
            double ps = 0, sp = 0;
            for (int b = 1; b <= 3; ++b) {
                ps += q(a, b) * s1(b + 1, 1);
                sp += q(a, b) * s1(1, b + 1);
            }
            EXPECT_NEAR(s2(a + 1, 1), ps, 1e-13);
            EXPECT_NEAR(s2(1, a + 1), sp, 1e-13);
            for (int c = 1; c <= 3; ++c) {
                double pp = 0;
                for (int b = 1; b <= 3; ++b)
                    for (int e = 1; e <= 3; ++e) pp += q(a, b) * q(c, e) * s1(b + 1, e + 1);
                EXPECT_NEAR(s2(a + 1, c + 1), pp, 1e-13);
            }
        }
    }
}

// On the z axis the frame comes from the sign of dz alone.
TEST(Overlap, RotationCoefficientsOnTheZAxis) {
    RotationCoefficients C;
    double R = 0;
    COE(0, 0, 1.0, 0, 0, -0.2, 2, 2, C, R);  // atom 2 below atom 1
    EXPECT_DOUBLE_EQ(R, 1.2);
    EXPECT_EQ(C(1, 3, 3), 1.0);
    EXPECT_EQ(C(2, 2, 2), -1.0);  // CA
    EXPECT_EQ(C(2, 3, 3), -1.0);  // CB
    EXPECT_EQ(C(2, 4, 4), 1.0);   // CA CB
    EXPECT_EQ(C(2, 2, 3), 0.0);   // SA SB
    EXPECT_EQ(C(2, 3, 4), 0.0);   // -SB
    COE(0, 0, 0, 0, 0, 0.9, 2, 2, C, R);  // atom 2 above
    EXPECT_EQ(C(2, 2, 2), 1.0);
    EXPECT_EQ(C(2, 3, 3), 1.0);

    useMethod(METHOD_MNDO);
    for (double dz : {-1.2, 1.2}) {
        SCOPED_TRACE(dz);
        const double xi[3] = {0, 0, 0}, xj[3] = {0, 0, dz};
        const Mat<double, 9, 9> s = diatBlock(6, 7, xi, xj);
        const double sigma = SS(2, 2, 2, 2, 1, EXPONT.ZP(6), EXPONT.ZP(7), 1.2);
        const double pi = SS(2, 2, 2, 2, 2, EXPONT.ZP(6), EXPONT.ZP(7), 1.2);
        EXPECT_NEAR(s(4, 4), -sigma, 2e-7);
        EXPECT_NEAR(s(2, 2), pi, 2e-7);
        EXPECT_NEAR(s(3, 3), pi, 2e-7);
        // s of C with p_z of N: negative when N lies above (its lobe towards C is negative).
        const double sp = SS(2, 2, 1, 2, 1, EXPONT.ZS(6), EXPONT.ZP(7), 1.2);
        EXPECT_NEAR(s(1, 4), dz > 0 ? -sp : sp, 2e-7);
    }
}

TEST(Overlap, BlocksVanishBeyondTenAngstromAndWithoutAValenceShell) {
    useMethod(METHOD_MNDO);
    const double xi[3] = {0, 0, 0};
    const double far[3] = {6.0, 8.0, 0.0};  // exactly 10 Angstrom
    const double nearer[3] = {0, 0, 9.9};
    const double bond[3] = {0, 0, 2.0};
    EXPECT_EQ(diatBlock(1, 1, xi, far)(1, 1), 0.0);
    EXPECT_NE(diatBlock(1, 1, xi, nearer)(1, 1), 0.0);
    for (int el : {2, 10, 11, 18})  // He, Ne, Na, Ar: no overlaps are computed
        EXPECT_EQ(diatBlock(el, 6, xi, bond)(1, 1), 0.0) << el;
}

Mat<double, 9, 9> resonance(int ni, int nj, const double xi[3], const double xj[3]) {
    Mat<double, 9, 9> block;
    H1ELEC(ni, nj, ConstVecView(xi, 3), ConstVecView(xj, 3), block);
    return block;
}

// A capped bond acts only within 1.8 Angstrom (the single-precision value, so 1.8 is beyond it).
TEST(Resonance, CappedBondIsCutAtOnePointEight) {
    useMethod(METHOD_MNDO);
    EXPONT.ZS(CAPPED_BOND) = 4.0;
    EXPONT.ZP(CAPPED_BOND) = 0.3;
    EXPONT.ZD(CAPPED_BOND) = 0.3;
    BETAS.BETAS(CAPPED_BOND) = -9999999.0;
    const double xi[3] = {0, 0, 0};
    for (const auto& [R, cut] : {std::pair{1.7, false}, std::pair{1.79, false}, std::pair{1.8, true}, std::pair{1.9, true}}) {
        SCOPED_TRACE(R);
        const double xj[3] = {0, 0, R};
        const double value = resonance(6, CAPPED_BOND, xi, xj)(1, 1);
        if (cut) {
            EXPECT_EQ(value, 0.0);
        } else {
            EXPECT_LT(value, -1.0);  // overlap times a huge negative beta
        }
    }
}

TEST(Resonance, MethodRules) {
    const double xi[3] = {0, 0, 0}, xj[3] = {0.3, 0.4, 1.0};
    {
        SCOPED_TRACE("MNDO C-H: S (beta_k + beta_l) / 2");
        useMethod(METHOD_MNDO);
        const Mat<double, 9, 9> s = diatBlock(6, 1, xi, xj);
        const Mat<double, 9, 9> h = resonance(6, 1, xi, xj);
        EXPECT_NEAR(h(1, 1), s(1, 1) * (-18.985044 - 6.989064) / 2, 1e-12);
        EXPECT_NEAR(h(3, 1), s(3, 1) * (-7.934122 - 6.989064) / 2, 1e-12);
    }
    {
        SCOPED_TRACE("MINDO/3 C-H: S beta(pair) (I_k + I_l)");
        useMethod(METHOD_MINDO3);
        const Mat<double, 9, 9> s = diatBlock(6, 1, xi, xj);
        const Mat<double, 9, 9> h = resonance(6, 1, xi, xj);
        EXPECT_NEAR(h(1, 1), s(1, 1) * 0.315011 * (-21.34 - double(13.605f)), 1e-9);
        EXPECT_NEAR(h(4, 1), s(4, 1) * 0.315011 * (-11.54 - double(13.605f)), 1e-9);
    }
    {
        SCOPED_TRACE("an atom with 9 orbitals: -sqrt(beta_k beta_l) S");
        useMethod(METHOD_MNDO);
        EXPONT.ZS(24) = 1.5;
        EXPONT.ZP(24) = 1.5;
        EXPONT.ZD(24) = 2.884549;
        BETAS.BETAS(24) = -0.1;
        BETAS.BETAP(24) = -0.1;
        BETAS.BETAD(24) = -8.776636;
        const Mat<double, 9, 9> s = diatBlock(24, 1, xi, xj);
        const Mat<double, 9, 9> h = resonance(24, 1, xi, xj);
        EXPECT_NEAR(h(1, 1), -std::sqrt(0.1 * 6.989064) * s(1, 1), 1e-12);
        EXPECT_NEAR(h(7, 1), -std::sqrt(8.776636 * 6.989064) * s(7, 1), 1e-12);
        EXPECT_NE(s(7, 1), 0.0);  // the d overlaps exist on the general path
    }
}

// A polymer with one translation vector sums the overlaps over the cells -1, 0 and +1 along it.
TEST(Resonance, PolymerSumsTheNeighbouringCells) {
    useMethod(METHOD_MNDO);
    EULER.translationCount = 1;
    EULER.translationVector(1, 1) = 2.5;
    EULER.translationVector(2, 1) = 0.4;
    EULER.translationVector(3, 1) = 0.0;
    UCELL.cellLow(1) = 7;  // stale values of an earlier job are replaced
    const double xi[3] = {0, 0, 0}, xj[3] = {0.8, 0.1, 0.2};
    const Mat<double, 9, 9> h = resonance(1, 1, xi, xj);
    EULER.translationCount = 0;
    EXPECT_EQ(UCELL.cellLow(1), -1);
    EXPECT_EQ(UCELL.cellHigh(1), 1);
    EXPECT_EQ(UCELL.cellLow(2), 0);
    EXPECT_EQ(UCELL.cellHigh(3), 0);
    double sum = 0.0;
    for (int c = -1; c <= 1; ++c) {
        const double dx = 0.8 + 2.5 * c, dy = 0.1 + 0.4 * c, dz = 0.2;
        const double p = 1.331967 * std::sqrt(dx * dx + dy * dy + dz * dz) / BOHR;
        sum += std::exp(-p) * (1 + p + p * p / 3);
    }
    EXPECT_NEAR(h(1, 1), sum * -6.989064, 1e-9);
}

// MINDO/3 knows the pairs of elements 1 to 17 with published parameters only.
TEST(Resonance, MindoPairsWithoutParametersStop) {
    useMethod(METHOD_MINDO3);
    const double xi[3] = {0, 0, 0}, xj[3] = {0, 0, 1.5};
    EXPONT.ZS(30) = 2.0;
    EXPONT.ZP(30) = 1.5;
    EXPECT_THROW(resonance(30, 1, xi, xj), RunStop);  // zinc: above the pair tables
    EXPONT.ZS(15) = 1.926108;
    EXPONT.ZP(15) = 1.590665;
    EXPECT_THROW(resonance(15, 8, xi, xj), RunStop);  // P-O: a pair the tables lack
    EXPECT_NO_THROW(resonance(8, 1, xi, xj));
}

// Gaussian expansions: close to the Slater overlaps, and limited to the expanded element types.
TEST(GaussianOverlap, AnalyticOverlapsFollowTheExpansions) {
    useMethod(METHOD_MNDO, "ANALYT");
    NATYPE = NatypeRecord{};
    NATYPE.typeCount = 2;
    NATYPE.elementOfType(1) = 6;
    NATYPE.elementOfType(2) = 1;
    NATYPE.typeOfElement(6) = 1;
    NATYPE.typeOfElement(1) = 2;
    SETUPG();
    EXPECT_DOUBLE_EQ(STO6G.exponent(1, 1, 1), 23.10303149);
    EXPECT_DOUBLE_EQ(TEMP.gaussianExponent(5, 1), 23.10303149 * 1.331967 * 1.331967);  // H s slot
    EXPECT_EQ(TEMP.gaussianCoefficient(8, 1), 0.0);                                   // H has no p

    const double xi[3] = {0.1, 0.2, 0.3}, xj[3] = {0.5, -0.4, 1.1};
    const Mat<double, 9, 9> g = diatBlock(6, 1, xi, xj);
    newJob("");
    const Mat<double, 9, 9> s = diatBlock(6, 1, xi, xj);
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(g(k, 1), s(k, 1), 2e-3) << k;

    // The squared distance in bohr comes back in the distance argument.
    newJob("ANALYT");
    double R = 0.74;
    Mat<double, 9, 9> block;
    const double h1[3] = {0, 0, 0}, h2[3] = {0.74, 0, 0};
    GOVER(1, 1, ConstVecView(h1, 3), ConstVecView(h2, 3), R, block);
    EXPECT_NEAR(R, (0.74 / BOHR) * (0.74 / BOHR), 1e-14);
    EXPECT_NEAR(block(1, 1), 0.6240126, 1e-3);

    // An element without an expansion (no type, or beyond the ten expanded types) stops.
    EXPECT_THROW(diatBlock(8, 1, xi, xj), RunStop);
    NATYPE.typeOfElement(8) = 11;
    EXPECT_THROW(diatBlock(8, 1, xi, xj), RunStop);
    NATYPE.typeOfElement(8) = 0;
}

}  // namespace
}  // namespace quorb
