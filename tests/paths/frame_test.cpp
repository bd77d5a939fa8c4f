// Principal axes, rigid-body frame and frequencies on given coordinates: the rotational constants
// are h / (8 pi^2 c I) of the principal moments; the printed lines appear once per job (none
// with "RC=", which still returns the constants); the six rigid-body projectors carry the shifts
// 500 to 1000; two hydrogens on a spring give sqrt(k / mu) / (2 pi c) with mu as reduced mass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/elements.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "force_fixture.hpp"
#include "numeric/numeric.hpp"
#include "paths/paths.hpp"
#include "paths/vibrations.hpp"

namespace quorb::test {
namespace {

struct Point {
    double m, x, y, z;
};

// A new job with the points as real atoms of COORD and their masses.
void startJob(const std::vector<Point>& points, const std::string& keywords) {
    beginJob(1);
    KEYWRD.keywords.assign(" " + keywords + " ");
    listing().openMemory();
    EULER = EulerRecord{};
    MOLKST.realAtomCount = static_cast<int>(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        const int ia = static_cast<int>(k) + 1;
        ATMASS.atomMass(ia) = points[k].m;
        MOLKST.realAtomElement(ia) = 1;
        COORD.vibrationCoordinates(1, ia) = points[k].x;
        COORD.vibrationCoordinates(2, ia) = points[k].y;
        COORD.vibrationCoordinates(3, ia) = points[k].z;
    }
}

// Eigenvalues of a symmetric 3 x 3 matrix by Jacobi rotations (ascending).
std::vector<double> jacobiEigenvalues(double a[3][3]) {
    for (int sweep = 0; sweep < 50; ++sweep)
        for (int p = 0; p < 3; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (std::abs(a[p][q]) < 1e-300) continue;
                const double theta = 0.5 * std::atan2(2.0 * a[p][q], a[q][q] - a[p][p]);
                const double c = std::cos(theta), s = std::sin(theta);
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
            }
    std::vector<double> e = {a[0][0], a[1][1], a[2][2]};
    std::sort(e.begin(), e.end());
    return e;
}

// The principal moments (amu A^2, ascending) of the points about their centre of mass.
std::vector<double> moments(const std::vector<Point>& points) {
    double M = 0, cx = 0, cy = 0, cz = 0;
    for (const Point& p : points) {
        M += p.m;
        cx += p.m * p.x;
        cy += p.m * p.y;
        cz += p.m * p.z;
    }
    cx /= M;
    cy /= M;
    cz /= M;
    double I[3][3] = {};
    for (const Point& p : points) {
        const double r[3] = {p.x - cx, p.y - cy, p.z - cz};
        const double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) I[i][j] += p.m * ((i == j ? r2 : 0.0) - r[i] * r[j]);
    }
    return jacobiEigenvalues(I);
}

// h / (8 pi^2 c I) in cm-1 for I in amu A^2 (CODATA).
double rotationalConstant(double I) { return PLANCK / (8.0 * PI * PI * LIGHT_CM * I * AMU_KG * 1.0e-20); }

const std::vector<Point> kAsymmetricTop = {
    {15.9994, 0.1, -0.2, 0.05}, {1.0079, 1.05, 0.1, -0.3}, {1.0079, -0.2, 0.8, 0.4}, {12.011, 0.3, 0.4, 1.3}};

struct AxisResult {
    double largest = -1.0, middle = -1.0, smallest = -1.0, weight = 0.0;
    Mat33 axes;
};

AxisResult callAxis(int mode) {
    AxisResult r;
    AXIS(COORD.vibrationCoordinates, MOLKST.realAtomCount, r.largest, r.middle, r.smallest, r.weight, mode, r.axes);
    return r;
}

int linesWith(const std::string& text) {
    int n = 0;
    for (const std::string& l : listing().memoryLines()) n += l.find(text) != std::string::npos;
    return n;
}

TEST(Axis, RotationalConstantsAreThoseOfThePrincipalMoments) {
    startJob(kAsymmetricTop, "FORCE");
    const AxisResult r = callAxis(2);
    const std::vector<double> I = moments(kAsymmetricTop);
    // The program's h / (8 pi^2 c) is rounded to 9 digits: well below 1e-5.
    EXPECT_NEAR(r.smallest / rotationalConstant(I[0]), 1.0, 1.0E-5);  // largest constant
    EXPECT_NEAR(r.middle / rotationalConstant(I[1]), 1.0, 1.0E-5);
    EXPECT_NEAR(r.largest / rotationalConstant(I[2]), 1.0, 1.0E-5);
    EXPECT_NEAR(r.weight, 15.9994 + 2 * 1.0079 + 12.011, 1.0E-12);

    // Centred on the centre of mass; the axes are orthonormal, right-handed eigenvectors.
    for (int c = 1; c <= 3; ++c) {
        double first = 0.0;
        for (int ia = 1; ia <= 4; ++ia) first += ATMASS.atomMass(ia) * COORD.vibrationCoordinates(c, ia);
        EXPECT_NEAR(first, 0.0, 1.0E-12);
    }
    const Mat33& R = r.axes;
    const double det = R(1, 1) * (R(2, 2) * R(3, 3) - R(3, 2) * R(2, 3)) - R(2, 1) * (R(1, 2) * R(3, 3) - R(3, 2) * R(1, 3)) +
                       R(3, 1) * (R(1, 2) * R(2, 3) - R(2, 2) * R(1, 3));
    EXPECT_NEAR(det, 1.0, 1.0E-12);

    // The lines once per job.
    EXPECT_EQ(linesWith("MOLECULAR WEIGHT ="), 1);
    EXPECT_EQ(linesWith(" PRINCIPAL MOMENTS OF INERTIA IN CM(-1)"), 1);
    const AxisResult again = callAxis(2);
    EXPECT_EQ(again.largest, -1.0);  // a later call returns nothing
    EXPECT_EQ(linesWith("MOLECULAR WEIGHT ="), 1);
}

TEST(Axis, RcReturnsTheConstantsWithoutPrintingThem) {
    startJob(kAsymmetricTop, "IRC=1 RC=1");
    const AxisResult r = callAxis(2);
    EXPECT_NEAR(r.smallest / rotationalConstant(moments(kAsymmetricTop)[0]), 1.0, 1.0E-5);
    EXPECT_EQ(linesWith("MOLECULAR WEIGHT ="), 1);  // this line does not depend on "RC="
    EXPECT_EQ(linesWith("PRINCIPAL MOMENTS"), 0);
}

TEST(Axis, EdgeCases) {
    // A linear molecule: no rotation about its axis.
    startJob({{15.9994, 0, 0, -1.16}, {12.011, 0, 0, 0}, {15.9994, 0, 0, 1.16}}, "FORCE");
    AxisResult r = callAxis(2);
    EXPECT_EQ(r.smallest, 0.0);
    EXPECT_NEAR(r.largest / rotationalConstant(2 * 15.9994 * 1.16 * 1.16), 1.0, 1.0E-5);
    EXPECT_EQ(linesWith("A =    0.000000"), 2);  // the constant and the moment

    // A single atom has no constant at all.
    startJob({{12.011, 0.3, 0.2, 0.1}}, "FORCE");
    r = callAxis(2);
    EXPECT_EQ(r.largest, 0.0);
    EXPECT_EQ(r.middle, 0.0);
    EXPECT_EQ(r.smallest, 0.0);

    // Unit weights: the centroid, nothing printed.
    startJob({{1.0, 0, 0, 0}, {100.0, 3, 0, 0}}, "FORCE");
    r = callAxis(0);
    EXPECT_NEAR(COORD.vibrationCoordinates(1, 1), -1.5, 1.0E-14);
    EXPECT_TRUE(listing().memoryLines().empty());

    // A heavy molecule's weight is printed as the largest value the field holds.
    startJob({{60000.0, 0, 0, 0}, {60000.0, 1, 0, 0}}, "FORCE");
    callAxis(2);
    EXPECT_EQ(linesWith("MOLECULAR WEIGHT =99999.99"), 1);
}

// Eigenvalues of a packed matrix of order n.
std::vector<double> eigenvalues(ConstPackedView F, int n) {
    std::vector<double> copy(F.ptr(), F.ptr() + n * (n + 1) / 2), values(n), vectors(n * n);
    RSP(PackedView(copy.data(), static_cast<int>(copy.size())), n, 1, VecView(values.data(), n),
        MatView(vectors.data(), n, n));
    return values;
}

TEST(Frame, TheSixRigidBodyModesCarryTheShifts) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        int translations;
        std::vector<double> shifted;
    };
    const std::vector<Case> cases = {
        {"asymmetric top", kAsymmetricTop, 0, {500, 600, 700, 800, 900, 1000}},
        // The rotation about the axis of a linear molecule does not exist: no shift 800.
        {"linear", {{15.9994, 0, 0, -1.16}, {12.011, 0, 0, 0}, {15.9994, 0, 0, 1.16}}, 0, {500, 600, 700, 900, 1000}},
        {"polymer", kAsymmetricTop, 1, {500, 600, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startJob(c.points, "FORCE");
        EULER.translationCount = c.translations;
        const int n3 = 3 * static_cast<int>(c.points.size());
        std::vector<double> packed(n3 * (n3 + 1) / 2, 0.0);
        Vec<double, 6> shifts;
        FRAME(PackedView(packed.data(), static_cast<int>(packed.size())), MOLKST.realAtomCount, 1, shifts);
        for (int k = 1; k <= 6; ++k) EXPECT_EQ(shifts(k), 400.0 + 100.0 * k);
        std::vector<double> e = eigenvalues(ConstPackedView(packed.data(), static_cast<int>(packed.size())), n3);
        std::vector<double> top(e.end() - c.shifted.size(), e.end());
        for (size_t k = 0; k < top.size(); ++k) EXPECT_NEAR(top[k], c.shifted[k], 1.0E-9);  // unit vectors
        for (size_t k = 0; k + c.shifted.size() < e.size(); ++k) EXPECT_NEAR(e[k], 0.0, 1.0E-6);
    }
}

// Two hydrogens on a spring along x: the packed force matrix holds half the second derivatives,
// 0.5 k [[1, -1], [-1, 1]] in the x block.
TEST(Frequencies, TwoHydrogensOnASpring) {
    const double m = 1.0079, k = 5.0;  // amu, millidyne/Angstrom
    startJob({{m, -0.37, 0, 0}, {m, 0.37, 0, 0}}, "FORCE");
    Vec<double, 21> F;
    F(packedIndex(1, 1)) = 0.5 * k;
    F(packedIndex(4, 1)) = -0.5 * k;
    F(packedIndex(4, 4)) = 0.5 * k;
    const Vec<double, 21> original = F;
    Vec<double, 6> frequencies, masses, travels;
    Mat<double, 6, 6> modes;
    Mat<double, 3, 6> dipoles;
    FREQCY(F, frequencies, modes, masses, travels, true, dipoles);

    // sqrt(k / mu) / (2 pi c) with k in N/m, mu in kg (CODATA).
    const double mu = m / 2.0;
    const double expected = std::sqrt(k * 100.0 / (mu * AMU_KG)) / (2.0 * PI * LIGHT_CM);
    EXPECT_NEAR(frequencies(1) / expected, 1.0, 1.0E-4);  // the program's rounded constants
    EXPECT_NEAR(frequencies(1), 4103.80, 0.005);
    // The weights use sqrt(2) to 8 digits: 5e-8 relative.
    EXPECT_NEAR(masses(1), mu, 1.0E-7 * mu);
    for (int i = 2; i <= 6; ++i) EXPECT_LT(std::abs(frequencies(i)), 1.0E-3);
    // The stretch as Cartesian displacements: the two atoms move apart along x.
    EXPECT_NEAR(modes(1, 1), -modes(4, 1), 1.0E-12);
    EXPECT_NEAR(modes(2, 1), 0.0, 1.0E-12);
    // A Cartesian request leaves the matrix as it came; a mass-weighted one weights it.
    for (int rc = 1; rc <= 21; ++rc) EXPECT_NEAR(F(rc), original(rc), 1.0E-14);
    FREQCY(F, frequencies, modes, masses, travels, false, dipoles);
    EXPECT_NEAR(F(packedIndex(1, 1)), 0.5 * k * 2.0 / m, 1.0E-7 * k / m);
    double length = 0.0;
    for (int r = 1; r <= 6; ++r) length += modes(r, 1) * modes(r, 1);
    EXPECT_NEAR(length, 1.0, 1.0E-12);
}

}  // namespace
}  // namespace quorb::test
