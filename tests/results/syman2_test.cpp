// Symmetry labels of orbitals. Vectors are built here from symmetry-adapted combinations of the
// atomic orbitals, whose representations follow by hand from the character tables, then turned
// with the molecule to an arbitrary orientation; water's MNDO orbitals come from a real SCF and
// must follow the textbook (photoelectron) order 1a1 < 1b2 < 2a1 < 1b1 (valence numbering).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/symmetry.hpp"
#include "electronic/electronic.hpp"
#include "electronic/parameter_fixture.hpp"
#include "numeric/numeric.hpp"
#include "results/results.hpp"
#include "results/syman2.hpp"
#include "results/symmetry_package.hpp"

namespace quorb {
namespace {

using P3 = std::array<double, 3>;
using R3 = std::array<P3, 3>;  // rows

constexpr double DEG = std::numbers::pi / 180.0;

R3 rotation(double a, double b, double g) {
    auto rz = [](double t) { return R3{{{std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}}}; };
    auto rx = [](double t) { return R3{{{1, 0, 0}, {0, std::cos(t), -std::sin(t)}, {0, std::sin(t), std::cos(t)}}}; };
    auto mul = [](const R3& x, const R3& y) {
        R3 z{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) z[i][j] += x[i][k] * y[k][j];
        return z;
    };
    return mul(rz(g), mul(rx(b), rz(a)));
}

P3 turnPoint(const R3& r, const P3& p) {
    P3 q{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) q[i] += r[i][k] * p[k];
    return q;
}

// A molecule in its own frame, turned by R and shifted when loaded; vectors are written in the
// own frame as s and p terms and turned with it.
struct Case {
    std::vector<int> element;
    std::vector<P3> xyz;
    R3 turn = rotation(0, 0, 0);
    std::vector<std::vector<double>> vectors;  // columns over the orbitals

    int firstRow(int atom) const {  // 0-based row of the atom's s orbital
        int r = 0;
        for (int a = 0; a < atom; ++a) r += element[a] == 1 ? 1 : 4;
        return r;
    }
    int orbitals() const { return firstRow(static_cast<int>(element.size())); }
    struct Term {
        int atom;          // 0-based
        double s;          // s coefficient
        P3 p;              // p coefficients (own frame)
    };
    void vector(std::initializer_list<Term> terms) {
        std::vector<double> v(orbitals(), 0.0);
        for (const Term& t : terms) {
            const int r = firstRow(t.atom);
            v[r] += t.s;
            const P3 q = turnPoint(turn, t.p);
            if (element[t.atom] != 1)
                for (int c = 0; c < 3; ++c) v[r + 1 + c] += q[c];
        }
        vectors.push_back(v);
    }
};

double massOf(int el) {
    switch (el) {
        case 1: return 1.008;
        case 6: return 12.011;
        case 7: return 14.007;
        case 8: return 15.999;
        case 9: return 18.998;
        case 17: return 35.45;
        default: return 79.904;  // bromine
    }
}

struct Work {
    Mat<double, 3, MAX_ATOMS> coordinates;
    std::vector<double> vectors;
};

// Loads the case into MOLKST, ATMASS and the coordinates, and runs SYMTRZ with classification.
void classify(const Case& c, Work& w) {
    const int n = static_cast<int>(c.element.size());
    MOLKST.realAtomCount = n;
    for (int a = 0; a < n; ++a) {
        MOLKST.realAtomElement(a + 1) = c.element[a];
        ATMASS.atomMass(a + 1) = massOf(c.element[a]);
        const P3 p = turnPoint(c.turn, c.xyz[a]);
        const P3 shift = {0.3, -1.1, 2.4};
        for (int k = 0; k < 3; ++k) w.coordinates(k + 1, a + 1) = p[k] + shift[k];
    }
    const int N = c.orbitals();
    MOLKST.systemOrbitalCount = N;
    w.vectors.assign(static_cast<size_t>(N) * N, 0.0);
    for (size_t j = 0; j < c.vectors.size(); ++j)
        for (int i = 0; i < N; ++i) w.vectors[j * N + i] = c.vectors[j][i];
    SYMTRZ(MatView(w.coordinates), MatView(w.vectors.data(), N, N), N, N, false, true);
}

// ---- Molecules and their symmetry-adapted orbitals -----------------------------------------

const double R2 = 1.0 / std::sqrt(2.0);

// Water in its own yz plane (the package's frame), O-H 0.96, H-O-H 104.5 degrees.
Case waterFrame(const R3& turn) {
    Case c;
    c.turn = turn;
    const double y = 0.96 * std::sin(52.25 * DEG), z = 0.96 * std::cos(52.25 * DEG);
    c.element = {8, 1, 1};
    c.xyz = {{0, 0, 0}, {0, y, z}, {0, -y, z}};
    return c;
}

// Three orthonormal a1 combinations of O s, O pz and the H sum, from a fixed 3 x 3 rotation.
void waterA1(Case& c, int which) {
    const R3 mix = rotation(0.4, 1.1, -0.7);
    const double a = mix[which][0], b = mix[which][1], h = mix[which][2];
    c.vector({{0, a, {0, 0, b}}, {1, h * R2, {}}, {2, h * R2, {}}});
}
void waterB2(Case& c, int which) {
    const double t = 0.6;
    const double a = which == 0 ? std::cos(t) : -std::sin(t), h = which == 0 ? std::sin(t) : std::cos(t);
    c.vector({{0, 0, {0, a, 0}}, {1, h * R2, {}}, {2, -h * R2, {}}});
}
void waterB1(Case& c) { c.vector({{0, 0, {1, 0, 0}}}); }

Case water(const R3& turn) {
    Case c = waterFrame(turn);
    waterA1(c, 0);
    waterB2(c, 0);
    waterA1(c, 1);
    waterB1(c);
    waterA1(c, 2);
    waterB2(c, 1);
    return c;
}

// Ammonia, N-H 1.012, H-N-H 106.67 degrees, C3 axis z, first H in the xz plane.
Case ammoniaFrame(const R3& turn) {
    Case c;
    c.turn = turn;
    const double hh = 2.0 * 1.012 * std::sin(106.67 / 2 * DEG), rho = hh / std::sqrt(3.0);
    const double h = std::sqrt(1.012 * 1.012 - rho * rho);
    c.element = {7, 1, 1, 1};
    for (int k = 0; k < 3; ++k) c.xyz.push_back({rho * std::cos(120 * k * DEG), rho * std::sin(120 * k * DEG), -h});
    c.xyz.insert(c.xyz.begin(), P3{0, 0, 0});
    return c;
}
void ammoniaA1(Case& c, int which) {
    const R3 mix = rotation(-0.3, 0.8, 1.9);
    const double a = mix[which][0], b = mix[which][1], h = mix[which][2] / std::sqrt(3.0);
    c.vector({{0, a, {0, 0, b}}, {1, h, {}}, {2, h, {}}, {3, h, {}}});
}
// Component x (0) or y (1) of e pair `which`, mixing N p and the H combinations by 0.5 rad.
void ammoniaE(Case& c, int which, int component, double mixInPair) {
    const double t = 0.5;
    const double a = which == 0 ? std::cos(t) : -std::sin(t), h = which == 0 ? std::sin(t) : std::cos(t);
    // x-like: N px and (2 h1 - h2 - h3)/sqrt 6; y-like: N py and (h2 - h3)/sqrt 2.
    const double s6 = 1.0 / std::sqrt(6.0);
    const double cx = component == 0 ? std::cos(mixInPair) : -std::sin(mixInPair);
    const double cy = component == 0 ? std::sin(mixInPair) : std::cos(mixInPair);
    c.vector({{0, 0, {a * cx, a * cy, 0}},
              {1, h * cx * 2 * s6, {}},
              {2, h * (-cx * s6 + cy * R2), {}},
              {3, h * (-cx * s6 - cy * R2), {}}});
}

// Dinitrogen along z, N-N 1.098.
Case nitrogen(const R3& turn) {
    Case c;
    c.turn = turn;
    c.element = {7, 7};
    c.xyz = {{0, 0, 0.549}, {0, 0, -0.549}};
    c.vector({{0, R2, {}}, {1, R2, {}}});                            // sigma g
    c.vector({{0, R2, {}}, {1, -R2, {}}});                           // sigma u
    c.vector({{0, 0, {0, 0, R2}}, {1, 0, {0, 0, -R2}}});             // sigma g (p along the axis)
    c.vector({{0, 0, {R2, 0, 0}}, {1, 0, {R2, 0, 0}}});              // pi u pair
    c.vector({{0, 0, {0, R2, 0}}, {1, 0, {0, R2, 0}}});
    c.vector({{0, 0, {0.6 * R2, 0.8 * R2, 0}}, {1, 0, {-0.6 * R2, -0.8 * R2, 0}}});  // pi g pair
    c.vector({{0, 0, {-0.8 * R2, 0.6 * R2, 0}}, {1, 0, {0.8 * R2, -0.6 * R2, 0}}});
    c.vector({{0, 0, {0, 0, R2}}, {1, 0, {0, 0, R2}}});              // sigma u (p along the axis)
    return c;
}

// CHFClBr: five different atoms about a tetrahedral carbon, no symmetry element.
Case chiral() {
    Case c;
    c.turn = rotation(0.2, 0.5, 0.9);
    const double s = 1.0 / std::sqrt(3.0);
    c.element = {6, 1, 9, 17, 35};
    c.xyz = {{0, 0, 0}, {1.09 * s, 1.09 * s, 1.09 * s}, {1.35 * s, -1.35 * s, -1.35 * s},
             {-1.77 * s, 1.77 * s, -1.77 * s}, {-1.94 * s, -1.94 * s, 1.94 * s}};
    std::mt19937 engine(7);
    std::uniform_real_distribution<double> random(-1.0, 1.0);
    for (int j = 0; j < c.orbitals(); ++j) {
        std::vector<double> v(c.orbitals());
        for (double& x : v) x = random(engine);
        c.vectors.push_back(v);
    }
    return c;
}

struct Expected {
    const char* name;
    Case molecule;
    const char* group;
    std::vector<std::string> labels;
    std::vector<int> numbers;
    int status;  // symmetryStatus after the call
};

std::vector<Expected> cases() {
    const R3 tilted = rotation(0.7, 1.2, -0.4);
    std::vector<Expected> list;
    list.push_back({"water in its own frame", water(rotation(0, 0, 0)), "C2V ",
                    {"A1  ", "B2  ", "A1  ", "B1  ", "A1  ", "B2  "}, {1, 1, 2, 1, 3, 2}, 0});
    list.push_back({"water turned", water(tilted), "C2V ",
                    {"A1  ", "B2  ", "A1  ", "B1  ", "A1  ", "B2  "}, {1, 1, 2, 1, 3, 2}, 0});
    {
        // A vector of zero length has no character: it stays "????" with its own number, and the
        // next a1 orbital is the second one.
        Case c = water(tilted);
        std::fill(c.vectors[2].begin(), c.vectors[2].end(), 0.0);
        list.push_back({"water with an empty vector", c, "C2V ",
                        {"A1  ", "B2  ", "????", "B1  ", "A1  ", "B2  "}, {1, 1, 3, 1, 2, 2}, 99});
    }
    {
        // Each e pair mixed inside itself by an arbitrary angle, as a solver leaves it.
        Case c = ammoniaFrame(tilted);
        ammoniaA1(c, 0);
        ammoniaE(c, 0, 0, 0.3);
        ammoniaE(c, 0, 1, 0.3);
        ammoniaA1(c, 1);
        ammoniaE(c, 1, 0, -1.1);
        ammoniaE(c, 1, 1, -1.1);
        ammoniaA1(c, 2);
        list.push_back({"ammonia e pairs", c, "C3V ",
                        {"A1  ", "E   ", "E   ", "A1  ", "E   ", "E   ", "A1  "}, {1, 1, 1, 2, 2, 2, 3}, 0});
    }
    {
        // A pair split by an a1 orbital: no set of e-x, a1, e-y matches one representation
        // (its C3 sums are -0.5, 0.5, 0 and its dimension reaches 3), and the vectors run out.
        Case c = ammoniaFrame(tilted);
        ammoniaA1(c, 0);
        ammoniaE(c, 0, 0, 0.3);
        ammoniaE(c, 0, 1, 0.3);
        ammoniaA1(c, 1);
        ammoniaE(c, 1, 0, 0.0);
        ammoniaA1(c, 2);
        ammoniaE(c, 1, 1, 0.0);
        list.push_back({"ammonia pair split", c, "C3V ",
                        {"A1  ", "E   ", "E   ", "A1  ", "????", "????", "????"}, {1, 1, 1, 2, 5, 6, 7}, 99});
    }
    list.push_back({"dinitrogen", nitrogen(tilted), "D*H ",
                    {"SIG ", "SIU ", "SIG ", "PIU ", "PIU ", "PIG ", "PIG ", "SIU "}, {1, 1, 2, 1, 1, 1, 1, 2}, 0});
    {
        Case c = chiral();
        std::vector<std::string> labels(c.orbitals(), "A   ");
        std::vector<int> numbers;
        for (int i = 1; i <= c.orbitals(); ++i) numbers.push_back(i);
        list.push_back({"no symmetry", c, "C1  ", labels, numbers, 0});
    }
    return list;
}

TEST(OrbitalLabels, TableOfMolecules) {
    listing().openMemory();
    static Work w;
    for (const Expected& e : cases()) {
        SCOPED_TRACE(e.name);
        classify(e.molecule, w);
        ASSERT_EQ(SYMRES.pointGroupName.str(), e.group);
        EXPECT_EQ(S00002.symmetryStatus, e.status);
        for (size_t i = 0; i < e.labels.size(); ++i) {
            SCOPED_TRACE("vector " + std::to_string(i + 1));
            EXPECT_EQ(SYMRES.vectorSymmetryLabel(static_cast<int>(i) + 1).str(), e.labels[i]);
            EXPECT_EQ(SYMRES.vectorSymmetryNumber(static_cast<int>(i) + 1), e.numbers[i]);
        }
    }
    EXPECT_TRUE(listing().memoryLines().empty());
    listing().close();
}

// The summary of a classification: sets per representation, in table order.
TEST(OrbitalLabels, SummaryCountsSets) {
    static Work w;
    classify(water(rotation(0.7, 1.2, -0.4)), w);
    ASSERT_EQ(SYMINF.orbitalEntryCount, 3);
    EXPECT_EQ(SYMINF.orbitalSetLabel(1).str(), "A1  ");
    EXPECT_EQ(SYMINF.orbitalSetCount(1), 3);
    EXPECT_EQ(SYMINF.orbitalSetLabel(2).str(), "B1  ");
    EXPECT_EQ(SYMINF.orbitalSetCount(2), 1);
    EXPECT_EQ(SYMINF.orbitalSetLabel(3).str(), "B2  ");
    EXPECT_EQ(SYMINF.orbitalSetCount(3), 2);
}

// Refused arguments: the message, status 1, and the labels and numbers the point-group step left.
TEST(OrbitalLabels, RefusedArguments) {
    struct Args {
        const char* name;
        int count, dimension;
        const char* line;
    };
    const Args args[] = {
        {"one vector", 1, 6, " ILLEGAL SYMA - ARGUMENTS: NUM1 =          1 NUM2 =          6"},
        {"leading dimension 1", 6, 1, " ILLEGAL SYMA - ARGUMENTS: NUM1 =          6 NUM2 =          1"},
        {"241 vectors", 241, 241, " ILLEGAL SYMA - ARGUMENTS: NUM1 =        241 NUM2 =        241"},
    };
    static Work w;
    for (const Args& a : args) {
        SCOPED_TRACE(a.name);
        listing().openMemory();
        const Case c = water(rotation(0.7, 1.2, -0.4));
        classify(c, w);
        SYMAN1(3, 2, MatView(w.coordinates), ConstIntView(MOLKST.realAtomElement));
        ASSERT_EQ(S00002.symmetryStatus, 0);
        SYMAN2(a.count, a.dimension, MatView(w.vectors.data(), 6, 6), 0);
        EXPECT_EQ(S00002.symmetryStatus, 1);
        ASSERT_EQ(listing().memoryLines().size(), 1u);
        EXPECT_EQ(listing().memoryLines().back(), a.line);
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(SYMRES.vectorSymmetryLabel(i).str(), "????");
        EXPECT_EQ(SYMRES.vectorSymmetryNumber(1), 8);
        EXPECT_EQ(SYMRES.vectorSymmetryNumber(2), 1);
        EXPECT_EQ(SYMRES.vectorSymmetryNumber(3), 1);
        listing().close();
    }
}

// The d-shell matrix carries the coefficients of f to those of f(R^T r): checked by evaluating
// the five functions, written here as polynomials, at a few points, for a proper and an improper
// matrix.
TEST(OrbitalLabels, DShellTransformation) {
    auto value = [](const Vec<double, 5>& c, const P3& r) {
        const double x = r[0], y = r[1], z = r[2];
        return c(1) * (x * x - y * y) * R2 + c(2) * std::sqrt(2.0) * x * z +
               c(3) * (2 * z * z - x * x - y * y) / std::sqrt(6.0) + c(4) * std::sqrt(2.0) * y * z +
               c(5) * std::sqrt(2.0) * x * y;
    };
    for (double mirror : {1.0, -1.0}) {
        SCOPED_TRACE(mirror > 0 ? "proper" : "improper");
        R3 r = rotation(0.3, 1.4, -2.2);
        for (int i = 0; i < 3; ++i) r[2][i] *= mirror;
        Mat3 m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m(i + 1, j + 1) = r[i][j];
        Mat5 d;
        R00013(m, d);
        Vec<double, 5> c, moved;
        for (int i = 1; i <= 5; ++i) c(i) = 0.3 * i - 0.8;
        for (int i = 1; i <= 5; ++i) {
            moved(i) = 0.0;
            for (int j = 1; j <= 5; ++j) moved(i) += d(i, j) * c(j);
        }
        R3 rt;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) rt[i][j] = r[j][i];
        for (const P3& p : {P3{1, 0, 0}, P3{0.3, -0.7, 1.1}, P3{-1.2, 0.4, 0.5}, P3{0.2, 0.9, -0.6}}) {
            // Same arithmetic in another order: a few hundred epsilon.
            EXPECT_NEAR(value(moved, p), value(c, turnPoint(rt, p)), 1e-13);
        }
    }
}

// d functions on the oxygen of water (in the package's frame): x2-y2 and z2 are a1, xz is b1
// like x, yz is b2 like y, xy is a2; read through the characters of the four classes.
TEST(OrbitalLabels, DShellCharacters) {
    // SYMTRZ puts the caller's frame back, so the analysis runs through SYMAN1, which leaves
    // the frame, the slots and the atom images of this molecule.
    static Work w;
    classify(water(rotation(0, 0, 0)), w);
    SYMAN1(3, 2, MatView(w.coordinates), ConstIntView(MOLKST.realAtomElement));
    ASSERT_EQ(SYMRES.pointGroupName.str(), "C2V ");
    // Rows: O s px py pz, O d (five), H s, H s.
    const int n = 11;
    Vec<int, MAX_SYMMETRY_VECTORS> codes;
    const int layout[n] = {110, 111, 112, 113, 124, 125, 126, 127, 128, 210, 310};
    for (int r = 1; r <= n; ++r) codes(r) = layout[r - 1];
    std::vector<double> v(n * n, 0.0);
    for (int j = 0; j < 5; ++j) v[j * n + 4 + j] = 1.0;
    const double expected[5][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, 1, 1}, {1, -1, -1, 1}, {1, 1, -1, -1}};
    const char* names[5] = {"x2-y2", "xz", "z2", "yz", "xy"};
    S00002.dTransformReady = 0;
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(names[j]);
        for (int k = 1; k <= 4; ++k)
            EXPECT_NEAR(R00011(ConstMatView(v.data(), n, n), ConstIntView(codes), j + 1, k, n), expected[j][k - 1], 1e-12);
    }
    EXPECT_EQ(S00002.symmetryStatus, 0);
}

// Water from a real MNDO SCF, tilted out of every coordinate plane: the labels follow the
// textbook order, and the eigenvector print heads each orbital with them.
TEST(OrbitalLabels, WaterScfAndEigenvectorPrint) {
    const R3 turn = rotation(0.9, 0.6, 2.1);
    const Case c = waterFrame(turn);
    std::vector<test::Atom> atoms;
    for (size_t a = 0; a < c.xyz.size(); ++a) {
        const P3 p = turnPoint(turn, c.xyz[a]);
        atoms.push_back({c.element[a], p[0], p[1], p[2]});
    }
    test::startJob({atoms[0], atoms[1], atoms[2]}, "1SCF VECT");
    MOLDAT(0);
    for (int a = 1; a <= 3; ++a) ATMASS.atomMass(a) = massOf(MOLKST.realAtomElement(a));
    double heat = 0.0;
    COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false);
    const int N = MOLKST.systemOrbitalCount;
    ASSERT_EQ(N, 6);

    Mat<double, 3, MAX_ATOMS> xyz;
    for (int a = 1; a <= 3; ++a)
        for (int k = 1; k <= 3; ++k) xyz(k, a) = GEOM.geometry(k, a);
    const MatView vectors = VECTOR.alphaVectors(N);
    SYMTRZ(xyz, vectors, N, N, false, true);
    ASSERT_EQ(SYMRES.pointGroupName.str(), "C2V ");
    EXPECT_EQ(S00002.symmetryStatus, 0);
    const char* labels[6] = {"A1  ", "B2  ", "A1  ", "B1  ", "A1  ", "B2  "};
    const int numbers[6] = {1, 1, 2, 1, 3, 2};
    for (int i = 1; i <= N; ++i) {
        EXPECT_EQ(SYMRES.vectorSymmetryLabel(i).str(), labels[i - 1]) << "orbital " << i;
        EXPECT_EQ(SYMRES.vectorSymmetryNumber(i), numbers[i - 1]) << "orbital " << i;
    }

    listing().openMemory();
    MATOU1(vectors, VECTOR.alphaEnergies, N, N, MAX_ORBITALS, 2);
    const std::string heading = std::string(12, ' ') + "  1 A1    1 B2    2 A1    1 B1    3 A1    2 B2  ";
    bool found = false;
    for (const std::string& line : listing().memoryLines()) found = found || line == heading;
    EXPECT_TRUE(found);
    listing().close();
}

// ---- Every axial group of the table, from its generators -------------------------------------

R3 mul3(const R3& x, const R3& y) {
    R3 z{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) z[i][j] += x[i][k] * y[k][j];
    return z;
}

// All products of the generators (brute-force closure).
std::vector<R3> closure(const std::vector<R3>& generators) {
    std::vector<R3> g = {rotation(0, 0, 0)};
    auto same = [](const R3& a, const R3& b) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (std::abs(a[i][j] - b[i][j]) > 1.0e-9) return false;
        return true;
    };
    for (size_t i = 0; i < g.size(); ++i)
        for (const R3& h : generators) {
            const R3 m = mul3(g[i], h);
            bool known = false;
            for (const R3& q : g) known = known || same(q, m);
            if (!known) g.push_back(m);
        }
    return g;
}

// A molecule of exactly the group's symmetry: an oxygen orbit from a point in the xz plane
// (listed first, so that the first off-axis atom lies on a mirror plane or a C2 axis), and
// carbon and hydrogen orbits from general points (angles 86.1 and 1.8 degrees, clear of every
// symmetry element of these groups). Its vectors are the eigenvectors of a random symmetric
// matrix averaged over the group, so each is symmetry-adapted and degenerate partners come
// together; every one must be classified, in sets the size of their representation.
Case fromGenerators(const std::vector<R3>& generators, std::mt19937& random) {
    const std::vector<R3> group = closure(generators);
    Case c;
    c.turn = rotation(0.7, 1.1, -0.4);
    auto addOrbit = [&](int el, const P3& p) {
        std::vector<P3> orbit;
        for (const R3& m : group) {
            const P3 q = turnPoint(m, p);
            bool known = false;
            for (const P3& o : orbit) known = known || std::abs(o[0] - q[0]) + std::abs(o[1] - q[1]) + std::abs(o[2] - q[2]) < 1.0e-6;
            if (!known) orbit.push_back(q);
        }
        for (const P3& q : orbit) {
            c.element.push_back(el);
            c.xyz.push_back(q);
        }
    };
    addOrbit(8, {0.9, 0.0, 0.45});
    addOrbit(6, {0.092, 1.347, 0.61});
    if (c.orbitals() + static_cast<int>(group.size()) <= MAX_ORBITALS) addOrbit(1, {1.859, 0.058, -0.83});

    // The orbital representation of each element, in the turned frame, applied to a matrix.
    const int N = c.orbitals();
    const int atoms = static_cast<int>(c.element.size());
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> h0(static_cast<size_t>(N) * N), h(static_cast<size_t>(N) * N, 0.0);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j <= i; ++j) h0[i * N + j] = h0[j * N + i] = u(random);
    const R3 t = c.turn;
    R3 tt{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) tt[i][j] = t[j][i];
    for (const R3& m : group) {
        const R3 g = mul3(t, mul3(m, tt));
        // (D x)(target row) = sum of weight x x(source row)
        struct Entry {
            int source;
            double weight;
        };
        std::vector<std::vector<Entry>> d(N);
        for (int a = 0; a < atoms; ++a) {
            const P3 q = turnPoint(m, c.xyz[a]);
            int b = -1;
            for (int k = 0; k < atoms; ++k)
                if (c.element[k] == c.element[a] &&
                    std::abs(c.xyz[k][0] - q[0]) + std::abs(c.xyz[k][1] - q[1]) + std::abs(c.xyz[k][2] - q[2]) < 1.0e-6)
                    b = k;
            EXPECT_GE(b, 0);
            if (b < 0) return c;
            const int ra = c.firstRow(a), rb = c.firstRow(b);
            d[rb].push_back({ra, 1.0});
            if (c.element[a] != 1)
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) d[rb + 1 + i].push_back({ra + 1 + j, g[i][j]});
        }
        // h += D h0 D^T, as D (D h0)^T with h0 symmetric.
        std::vector<double> y(static_cast<size_t>(N) * N, 0.0);
        for (int r = 0; r < N; ++r)
            for (const Entry& e : d[r])
                for (int col = 0; col < N; ++col) y[r * N + col] += e.weight * h0[e.source * N + col];
        for (int r = 0; r < N; ++r)
            for (const Entry& e : d[r])
                for (int col = 0; col < N; ++col) h[r * N + col] += e.weight * y[col * N + e.source];
    }
    std::vector<double> packed, values(N), vectors(static_cast<size_t>(N) * N);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j <= i; ++j) packed.push_back(h[i * N + j]);
    RSP(PackedView(packed.data(), static_cast<int>(packed.size())), N, 1, VecView(values.data(), N),
        MatView(vectors.data(), N, N));
    for (int j = 0; j < N; ++j) c.vectors.emplace_back(vectors.begin() + j * N, vectors.begin() + (j + 1) * N);
    return c;
}

TEST(OrbitalLabels, EveryAxialGroupFromItsGenerators) {
    const double pi = std::numbers::pi;
    auto turnZ = [](double a, double zz) {
        return R3{{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, zz}}};
    };
    auto C = [&](int n) { return turnZ(2 * pi / n, 1); };
    auto S = [&](int n) { return turnZ(2 * pi / n, -1); };
    const R3 sh = {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, c2x = {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    const R3 inv = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, sxz = {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    struct Group {
        std::string name;
        std::vector<R3> generators;
    };
    std::vector<Group> groups = {{"CS  ", {sh}}, {"CI  ", {inv}}, {"S4  ", {S(4)}}, {"S6  ", {S(6)}}, {"S8  ", {S(8)}}};
    for (int n = 2; n <= 8; ++n) groups.push_back({"C" + std::to_string(n) + "  ", {C(n)}});
    for (int n = 2; n <= 6; ++n) {
        const std::string k = std::to_string(n);
        groups.push_back({"D" + k + "  ", {C(n), c2x}});
        groups.push_back({"C" + k + "V ", {C(n), sxz}});
        groups.push_back({"C" + k + "H ", {C(n), sh}});
        groups.push_back({"D" + k + "H ", {C(n), c2x, sh}});
        groups.push_back({"D" + k + "D ", {S(2 * n), c2x}});
    }
    std::mt19937 random(11);
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        const Case c = fromGenerators(g.generators, random);
        Work w;
        classify(c, w);
        EXPECT_EQ(SYMRES.pointGroupName.str(), g.name);
        EXPECT_EQ(S00002.symmetryStatus, 0) << "a vector stayed unclassified";
        const int N = c.orbitals();
        int covered = 0;
        for (int e = 1; e <= SYMINF.orbitalEntryCount; ++e) {
            int j = 0;
            for (int r = 1; r <= S00001.irrepCount; ++r)
                if (S00001.classRecords(r).label.str() == SYMINF.orbitalSetLabel(e).str()) j = r;
            ASSERT_GT(j, 0);
            const int dimension = static_cast<int>(std::lround(S00001.characterTable(j, 1)));
            int labelled = 0;
            for (int i = 1; i <= N; ++i) labelled += SYMRES.vectorSymmetryLabel(i).str() == SYMINF.orbitalSetLabel(e).str();
            EXPECT_EQ(labelled, SYMINF.orbitalSetCount(e) * dimension) << SYMINF.orbitalSetLabel(e).str();
            covered += labelled;
        }
        EXPECT_EQ(covered, N);
    }
}

}  // namespace
}  // namespace quorb
