// Point group of a molecule: molecules built here from standard bond lengths and angles, turned
// and moved to an arbitrary place, must get their textbook groups.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/symmetry.hpp"
#include "results/results.hpp"
#include "results/symmetry_package.hpp"

namespace quorb {
namespace {

using Point = std::array<double, 3>;

struct Molecule {
    std::vector<int> element;
    std::vector<Point> xyz;
    void add(int el, Point p) {
        element.push_back(el);
        xyz.push_back(p);
    }
};

constexpr double DEG = std::numbers::pi / 180.0;

double massOf(int el) {
    static const std::map<int, double> masses = {{1, 1.008},   {5, 10.81},   {6, 12.011}, {7, 14.007},
                                                 {8, 15.999},  {9, 18.998},  {16, 32.06}, {17, 35.45},
                                                 {35, 79.904}, {54, 131.29}};
    return masses.at(el);
}

// ---- The molecules, in a frame of their own ------------------------------------------------

Molecule water(Point shiftOfFirstH = {0, 0, 0}) {
    // O-H 0.9572, H-O-H 104.52 degrees, in the yz plane.
    const double y = 0.9572 * std::sin(52.26 * DEG), z = 0.9572 * std::cos(52.26 * DEG);
    Molecule m;
    m.add(8, {0, 0, 0});
    m.add(1, {shiftOfFirstH[0], y + shiftOfFirstH[1], z + shiftOfFirstH[2]});
    m.add(1, {0, -y, z});
    return m;
}

Molecule diatomic(int a, int b, double r) {
    Molecule m;
    m.add(a, {0, 0, 0});
    m.add(b, {0, 0, r});
    return m;
}

Molecule benzene() {
    Molecule m;
    for (int k = 0; k < 6; ++k) m.add(6, {1.397 * std::cos(60 * k * DEG), 1.397 * std::sin(60 * k * DEG), 0});
    for (int k = 0; k < 6; ++k)
        m.add(1, {2.481 * std::cos(60 * k * DEG), 2.481 * std::sin(60 * k * DEG), 0});
    return m;
}

Molecule methane() {
    const double s = 1.087 / std::sqrt(3.0);
    Molecule m;
    m.add(6, {0, 0, 0});
    m.add(1, {s, s, s});
    m.add(1, {s, -s, -s});
    m.add(1, {-s, s, -s});
    m.add(1, {-s, -s, s});
    return m;
}

Molecule octahedron() {  // SF6, S-F 1.561
    const double r = 1.561;
    Molecule m;
    m.add(16, {0, 0, 0});
    for (int c = 0; c < 3; ++c)
        for (double sign : {1.0, -1.0}) {
            Point p{0, 0, 0};
            p[c] = sign * r;
            m.add(9, p);
        }
    return m;
}

Molecule ammonia() {  // N-H 1.012, H-N-H 106.67 degrees
    const double hh = 2.0 * 1.012 * std::sin(106.67 / 2 * DEG);
    const double rho = hh / std::sqrt(3.0);
    const double h = std::sqrt(1.012 * 1.012 - rho * rho);
    Molecule m;
    m.add(7, {0, 0, 0});
    for (int k = 0; k < 3; ++k) m.add(1, {rho * std::cos(120 * k * DEG), rho * std::sin(120 * k * DEG), -h});
    return m;
}

Molecule ethylene() {  // C=C 1.339, C-H 1.086, H-C-H 117.6 degrees
    const double c = 1.339 / 2, x = 1.086 * std::sin(58.8 * DEG), z = c + 1.086 * std::cos(58.8 * DEG);
    Molecule m;
    m.add(6, {0, 0, c});
    m.add(6, {0, 0, -c});
    m.add(1, {x, 0, z});
    m.add(1, {-x, 0, z});
    m.add(1, {x, 0, -z});
    m.add(1, {-x, 0, -z});
    return m;
}

Molecule stagEthane() {  // C-C 1.535, C-H 1.094, H-C-C 111.2 degrees
    const double c = 1.535 / 2, rho = 1.094 * std::sin(68.8 * DEG), z = c + 1.094 * std::cos(68.8 * DEG);
    Molecule m;
    m.add(6, {0, 0, c});
    m.add(6, {0, 0, -c});
    for (int k = 0; k < 3; ++k) m.add(1, {rho * std::cos(120 * k * DEG), rho * std::sin(120 * k * DEG), z});
    for (int k = 0; k < 3; ++k)
        m.add(1, {rho * std::cos((120 * k + 60) * DEG), rho * std::sin((120 * k + 60) * DEG), -z});
    return m;
}

Molecule allene() {  // C=C 1.308, C-H 1.087, H-C-H 118.2 degrees
    const double c = 1.308, d = 1.087 * std::sin(59.1 * DEG), z = c + 1.087 * std::cos(59.1 * DEG);
    Molecule m;
    m.add(6, {0, 0, 0});
    m.add(6, {0, 0, c});
    m.add(6, {0, 0, -c});
    m.add(1, {d, 0, z});
    m.add(1, {-d, 0, z});
    m.add(1, {0, d, -z});
    m.add(1, {0, -d, -z});
    return m;
}

Molecule peroxide() {  // O-O 1.475, O-H 0.950, O-O-H 94.8 degrees, dihedral 111.5 degrees
    const double half = 1.475 / 2, along = -0.95 * std::cos(94.8 * DEG), across = 0.95 * std::sin(94.8 * DEG);
    const double tau = 111.5 / 2 * DEG;
    Molecule m;
    m.add(8, {0, half, 0});
    m.add(8, {0, -half, 0});
    m.add(1, {across * std::cos(tau), half + along, across * std::sin(tau)});
    m.add(1, {across * std::cos(tau), -half - along, -across * std::sin(tau)});
    return m;
}

Molecule chfclbr() {
    const double s = 1.0 / std::sqrt(3.0);
    Molecule m;
    m.add(6, {0, 0, 0});
    m.add(1, {1.09 * s, 1.09 * s, 1.09 * s});
    m.add(9, {1.35 * s, -1.35 * s, -1.35 * s});
    m.add(17, {-1.77 * s, 1.77 * s, -1.77 * s});
    m.add(35, {-1.93 * s, -1.93 * s, 1.93 * s});
    return m;
}

Molecule trifluoride() {  // BF3, B-F 1.307
    Molecule m;
    m.add(5, {0, 0, 0});
    for (int k = 0; k < 3; ++k) m.add(9, {1.307 * std::cos(120 * k * DEG), 1.307 * std::sin(120 * k * DEG), 0});
    return m;
}

Molecule squarePlanar() {  // XeF4, Xe-F 1.95
    Molecule m;
    m.add(54, {0, 0, 0});
    for (int k = 0; k < 4; ++k) m.add(9, {1.95 * std::cos(90 * k * DEG), 1.95 * std::sin(90 * k * DEG), 0});
    return m;
}

Molecule cubane() {  // C-C 1.57, C-H 1.10; the atoms lie on the C3 axes
    const double c = 1.57 / 2, h = c + 1.10 / std::sqrt(3.0);
    Molecule m;
    for (int el : {6, 1})
        for (double x : {1.0, -1.0})
            for (double y : {1.0, -1.0})
                for (double z : {1.0, -1.0}) {
                    const double r = el == 6 ? c : h;
                    m.add(el, {r * x, r * y, r * z});
                }
    return m;
}

Molecule icosahedron() {  // B12H12, B-B 1.78, B-H 1.20
    const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<Point> v;
    for (double a : {1.0, -1.0})
        for (double b : {phi, -phi}) {
            v.push_back({0, a, b});
            v.push_back({a, b, 0});
            v.push_back({b, 0, a});
        }
    Molecule m;
    const double scale = 1.78 / 2.0, radius = scale * std::sqrt(1.0 + phi * phi);
    for (const Point& p : v) m.add(5, {scale * p[0], scale * p[1], scale * p[2]});
    for (const Point& p : v) {
        const double f = scale * (radius + 1.20) / radius;
        m.add(1, {f * p[0], f * p[1], f * p[2]});
    }
    return m;
}

// ---- Running the search ---------------------------------------------------------------------

// An arbitrary turn (Euler angles 0.3, 1.1, -0.7) and shift, so no axis of the input helps.
Point scramble(const Point& p) {
    const double a = 0.3, b = 1.1, g = -0.7;
    auto rz = [](Point q, double t) { return Point{std::cos(t) * q[0] - std::sin(t) * q[1], std::sin(t) * q[0] + std::cos(t) * q[1], q[2]}; };
    auto rx = [](Point q, double t) { return Point{q[0], std::cos(t) * q[1] - std::sin(t) * q[2], std::sin(t) * q[1] + std::cos(t) * q[2]}; };
    Point q = rz(rx(rz(p, a), b), g);
    return {q[0] + 0.4, q[1] - 1.3, q[2] + 2.2};
}

struct Loaded {
    Mat<double, 3, MAX_ATOMS> coordinates;
    Mat<double, MAX_ORBITALS, MAX_ORBITALS> vectors;
};

// Sets MOLKST and ATMASS for the molecule and fills the coordinates (turned and shifted).
void load(const Molecule& m, Loaded& out, bool turn = true) {
    MOLKST.realAtomCount = static_cast<int>(m.element.size());
    int orbitals = 0;
    for (size_t i = 0; i < m.element.size(); ++i) {
        const int ia = static_cast<int>(i) + 1;
        MOLKST.realAtomElement(ia) = m.element[i];
        ATMASS.atomMass(ia) = massOf(m.element[i]);
        orbitals += m.element[i] == 1 ? 1 : 4;
        const Point p = turn ? scramble(m.xyz[i]) : m.xyz[i];
        for (int c = 1; c <= 3; ++c) out.coordinates(c, ia) = p[c - 1];
    }
    MOLKST.systemOrbitalCount = orbitals;
}

std::string groupOf(const Molecule& m, bool classify = false) {
    static Loaded work;
    load(m, work);
    SYMTRZ(MatView(work.coordinates), MatView(work.vectors), MOLKST.systemOrbitalCount, MOLKST.systemOrbitalCount,
           false, classify);
    return SYMRES.pointGroupName.str();
}

struct Case {
    const char* name;
    Molecule molecule;
    const char* group;
};

TEST(PointGroup, TextbookMolecules) {
    const std::vector<Case> cases = {
        {"water", water(), "C2V "},
        {"dinitrogen", diatomic(7, 7, 1.098), "D*H "},
        {"carbon monoxide", diatomic(6, 8, 1.128), "C*V "},
        {"benzene", benzene(), "D6H "},
        {"methane", methane(), "TD  "},
        {"sulphur hexafluoride", octahedron(), "OH  "},
        {"ammonia", ammonia(), "C3V "},
        {"ethylene", ethylene(), "D2H "},
        {"staggered ethane", stagEthane(), "D3D "},
        {"allene", allene(), "D2D "},
        {"hydrogen peroxide", peroxide(), "C2  "},
        {"CHFClBr", chfclbr(), "C1  "},
        {"boron trifluoride", trifluoride(), "D3H "},
        {"xenon tetrafluoride", squarePlanar(), "D4H "},
        {"cubane", cubane(), "OH  "},
        {"B12H12", icosahedron(), "IH  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groupOf(c.molecule), c.group);
        EXPECT_EQ(S00002.symmetryStatus, 0);
        // The elements of the first atoms are left for the classification.
        for (size_t i = 0; i < c.molecule.element.size(); ++i)
            EXPECT_EQ(SYMRES.vectorSymmetryNumber(static_cast<int>(i) + 1), c.molecule.element[i]);
    }
}

// The group depends on the elements MOLKST gives for the current geometry.
TEST(PointGroup, ElementsComeFromMolkst) {
    EXPECT_EQ(groupOf(diatomic(7, 7, 1.1)), "D*H ");
    EXPECT_EQ(groupOf(diatomic(6, 8, 1.1)), "C*V ");
}

// Water puts its molecular plane into yz: the reflection in yz leaves all three atoms in place,
// the one in xz only the oxygen.
TEST(PointGroup, WaterLiesInTheYzPlane) {
    const Molecule m = water();
    Loaded work;
    load(m, work);
    S00004.symmetryFrame = S00004Record::identity();
    SYMAN1(3, 2, MatView(work.coordinates), ConstIntView(MOLKST.realAtomElement));
    ASSERT_EQ(SYMRES.pointGroupName.str(), "C2V ");
    // The frame's x axis is the plane's normal: orthogonal to both O-H bonds.
    for (int h = 2; h <= 3; ++h) {
        double dot = 0.0;
        for (int c = 1; c <= 3; ++c) dot += S00004.symmetryFrame(c, 1) * (work.coordinates(c, h) - work.coordinates(c, 1));
        EXPECT_NEAR(dot, 0.0, 1.0e-9);
    }
    EXPECT_EQ(S00001.classRecords(4).atomsLeftInPlace, 3);  // sigma(yz)
    EXPECT_EQ(S00001.classRecords(3).atomsLeftInPlace, 1);  // sigma(xz)
    EXPECT_EQ(S00001.classRecords(2).atomsLeftInPlace, 1);  // C2(z)
}

// Within 0.01 Angstrom an image still counts; 0.02 Angstrom in the plane breaks C2 and one plane.
// (A shift across the bond only opens the H-O-H angle, which keeps C2V, so it is not a case.)
TEST(PointGroup, MovedHydrogenOfWater) {
    const double s = 0.005 / std::sqrt(3.0);
    const double y = std::sin(52.26 * DEG), z = std::cos(52.26 * DEG);
    const std::vector<Case> cases = {
        {"0.005 out of the plane", water({0.005, 0, 0}), "C2V "},
        {"0.005 along y", water({0, 0.005, 0}), "C2V "},
        {"0.005 along z", water({0, 0, 0.005}), "C2V "},
        {"0.005 along a diagonal", water({s, -s, s}), "C2V "},
        {"0.02 along the bond", water({0, 0.02 * y, 0.02 * z}), "CS  "},
        {"0.02 along y", water({0, 0.02, 0}), "CS  "},
        {"0.02 along z", water({0, 0, 0.02}), "CS  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groupOf(c.molecule), c.group);
    }
}

// The vibrations per representation, counted by hand from the textbook tables.
TEST(PointGroup, VibrationRepresentations) {
    struct Vib {
        const char* name;
        Molecule molecule;
        std::vector<std::pair<int, std::string>> entries;
    };
    const std::vector<Vib> cases = {
        {"water", water(), {{2, "A1  "}, {1, "B2  "}}},
        {"ammonia", ammonia(), {{2, "A1  "}, {2, "E   "}}},
        {"methane", methane(), {{1, "A1  "}, {1, "E   "}, {2, "T2  "}}},
        {"dinitrogen", diatomic(7, 7, 1.098), {{1, "SIG "}}},
        {"carbon monoxide", diatomic(6, 8, 1.128), {{1, "SI  "}}},
    };
    for (const Vib& c : cases) {
        SCOPED_TRACE(c.name);
        groupOf(c.molecule);
        ASSERT_EQ(SYMINF.vibrationEntryCount, static_cast<int>(c.entries.size()));
        for (int e = 1; e <= SYMINF.vibrationEntryCount; ++e) {
            EXPECT_EQ(SYMINF.vibrationCount(e), c.entries[e - 1].first);
            EXPECT_EQ(SYMINF.vibrationLabel(e).str(), c.entries[e - 1].second);
        }
    }
}

// The search moves and turns the atoms; the caller gets its own numbers back, and the frame.
TEST(PointGroup, CoordinatesComeBackBitForBit) {
    for (const Molecule& m : {benzene(), methane(), ammonia(), chfclbr()}) {
        Loaded work;
        load(m, work);
        const Loaded before = work;
        Mat3 frame;
        frame(1, 2) = 0.25;  // any frame a caller left must survive too
        S00004.symmetryFrame = frame;
        SYMTRZ(MatView(work.coordinates), MatView(work.vectors), 0, 0, false, false);
        EXPECT_EQ(std::memcmp(work.coordinates.data, before.coordinates.data, sizeof(work.coordinates.data)), 0);
        EXPECT_EQ(std::memcmp(S00004.symmetryFrame.data, frame.data, sizeof(frame.data)), 0);
    }
}

// A single atom gets the argument message and keeps the name the previous molecule left.
TEST(PointGroup, SingleAtomKeepsThePreviousName) {
    listing().openMemory();
    ASSERT_EQ(groupOf(water()), "C2V ");
    Loaded work;
    MOLKST.realAtomCount = 1;
    MOLKST.realAtomElement(1) = 10;  // neon
    ATMASS.atomMass(1) = 20.18;
    work.coordinates(1, 1) = 1.0;
    SYMTRZ(MatView(work.coordinates), MatView(work.vectors), 4, 4, false, false);
    EXPECT_EQ(SYMRES.pointGroupName.str(), "C2V ");
    EXPECT_EQ(S00002.symmetryStatus, 1);
    ASSERT_FALSE(listing().memoryLines().empty());
    EXPECT_EQ(listing().memoryLines().back(), " ILLEGAL SYMA - ARGUMENTS: NUM1 =          1 NUM2 =          2");
    listing().close();
}

// With the classify switch on, the group is still found; vectors of zero length cannot be
// classified and keep the unset label.
TEST(PointGroup, ClassifySwitchLeavesZeroVectorsUnlabelled) {
    EXPECT_EQ(groupOf(ammonia(), true), "C3V ");
    for (int i = 1; i <= MOLKST.systemOrbitalCount; ++i) EXPECT_EQ(SYMRES.vectorSymmetryLabel(i).str(), "????");
}

}  // namespace
}  // namespace quorb
