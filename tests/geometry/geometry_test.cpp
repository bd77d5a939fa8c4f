// Coordinate conversions and symmetry relations. Positions are checked against hand-placed atoms
// and against an independent measurement written here (distances from the dot product, angles
// from acos of normalised vectors, torsions from the atan2 formula of the IUPAC convention);
// round trips go internal -> Cartesian -> internal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"

namespace quorb {
namespace {

const double PI = std::acos(-1.0);
const double DEG = PI / 180.0;
// Same arithmetic in another order: a few hundred epsilon on values of order 1.
constexpr double TIGHT = 1.0E-12;
// The relation constants carry ten decimals.
constexpr double TEN_DECIMALS = 1.0E-10;

struct ZAtom {
    int el;
    double r, aDeg, dDeg;
    int na, nb, nc;
};

using Coords = Mat<double, 3, MAX_ATOMS>;

std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

void resetRecords() {
    GEOKST = {};
    GEOM = {};
    GEOVAR = {};
    GEOSYM = {};
    PATH = {};
    EULER = {};
    GEOOK = {};
    REACTN = {};
    ATOMTX = AtomtxRecord{};
    KEYWRD = {};
    beginJob(1);
}

void setZMatrix(const std::vector<ZAtom>& atoms) {
    GEOKST.atomCount = static_cast<int>(atoms.size());
    for (int i = 1; i <= GEOKST.atomCount; ++i) {
        const ZAtom& z = atoms[static_cast<size_t>(i - 1)];
        GEOKST.atomElement(i) = z.el;
        GEOKST.bondPartner(i) = z.na;
        GEOKST.anglePartner(i) = z.nb;
        GEOKST.dihedralPartner(i) = z.nc;
        GEOM.geometry(1, i) = z.r;
        GEOM.geometry(2, i) = z.aDeg * DEG;
        GEOM.geometry(3, i) = z.dDeg * DEG;
    }
}

Coords cartesian() {
    Coords c;
    GMETRY(MatView(GEOM.geometry), MatView(c));
    return c;
}

struct P {
    double x, y, z;
};
P at(const Coords& c, int i) { return {c(1, i), c(2, i), c(3, i)}; }
P sub(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P cross(P a, P b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(P a) { return std::sqrt(dot(a, a)); }
double distance(const Coords& c, int i, int j) { return norm(sub(at(c, i), at(c, j))); }
// Angle i-j-k at j.
double angleAt(const Coords& c, int i, int j, int k) {
    const P u = sub(at(c, i), at(c, j));
    const P v = sub(at(c, k), at(c, j));
    return std::acos(dot(u, v) / (norm(u) * norm(v)));
}
// Torsion of the chain i-j-k-l, IUPAC sign, in (-pi, pi].
double torsion(const Coords& c, int i, int j, int k, int l) {
    const P b1 = sub(at(c, j), at(c, i));
    const P b2 = sub(at(c, k), at(c, j));
    const P b3 = sub(at(c, l), at(c, k));
    return std::atan2(norm(b2) * dot(b1, cross(b2, b3)), dot(cross(b1, b2), cross(b2, b3)));
}
// Difference of two angles modulo 2 pi, in (-pi, pi].
double angleDiff(double a, double b) { return std::remainder(a - b, 2.0 * PI); }

class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetRecords();
        listing().openMemory();
    }
    void TearDown() override {
        listing().close();
        unit(DECK_UNIT).close();
        resetRecords();
    }
    bool listed(const std::string& text) {
        for (const auto& l : listing().memoryLines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// ---- Internal to Cartesian ----

TEST_F(GeometryTest, WaterIsPlacedInTheXyPlane) {
    setZMatrix({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}, {1, 0.96, 105, 0, 1, 2, 0}});
    const Coords c = cartesian();
    EXPECT_NEAR(c(1, 1), 0.0, TIGHT);
    EXPECT_NEAR(c(1, 2), 0.96, TIGHT);
    EXPECT_NEAR(c(2, 2), 0.0, TIGHT);
    EXPECT_NEAR(c(1, 3), 0.96 * std::cos(105 * DEG), TIGHT);
    EXPECT_NEAR(c(2, 3), 0.96 * std::sin(105 * DEG), TIGHT);
    EXPECT_NEAR(c(3, 3), 0.0, TIGHT);
    EXPECT_EQ(EULER.translationCount, 0);
}

// A build that takes the leading atoms from the last one must give every coordinate bit for bit as
// a build from scratch, whichever atom moved (the first three included) and whether or not the
// one before moved another atom; a dummy atom sits in the middle. Reference: GMETRY without reuse.
TEST_F(GeometryTest, ReusedLeadingAtomsGiveTheSameCoordinatesBitForBit) {
    setZMatrix({{6, 0, 0, 0, 0, 0, 0},
                {6, 1.54, 0, 0, 1, 0, 0},
                {1, 1.10, 109.5, 0, 2, 1, 0},
                {DUMMY_ATOM, 1.0, 90, 120, 2, 1, 3},
                {8, 1.43, 108, 60, 2, 1, 3},
                {1, 0.96, 105, -70, 5, 2, 1},
                {1, 1.10, 110, 180, 1, 2, 5},
                {1, 1.10, 111, 60, 1, 2, 7}});
    const int n = GEOKST.atomCount;
    GeometryReuse reuse;
    Coords reused;
    int checked = 0;
    for (int atom = 1; atom <= n; ++atom) {
        for (int c = 1; c <= 3; ++c) {
            for (const double step : {1.0E-3, -1.0E-3}) {
                SCOPED_TRACE("atom " + std::to_string(atom) + " coordinate " + std::to_string(c));
                const double kept = GEOM.geometry(c, atom);
                GEOM.geometry(c, atom) = kept + step;
                GMETRY(MatView(GEOM.geometry), MatView(reused), reuse);
                const Coords fresh = cartesian();
                for (int i = 1; i <= n - 1; ++i)
                    for (int j = 1; j <= 3; ++j) EXPECT_EQ(reused(j, i), fresh(j, i)) << j << " " << i;
                GEOM.geometry(c, atom) = kept;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 6 * n);
}

TEST_F(GeometryTest, ThirdAtomBondedToAtomTwoIsPlacedFromItsSide) {
    setZMatrix({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}, {1, 1.1, 60, 0, 2, 1, 0}});
    const Coords c = cartesian();
    EXPECT_NEAR(c(1, 3), 0.96 - 1.1 * std::cos(60 * DEG), TIGHT);
    EXPECT_NEAR(c(2, 3), 1.1 * std::sin(60 * DEG), TIGHT);
    EXPECT_NEAR(angleAt(c, 3, 2, 1), 60 * DEG, TIGHT);
}

// Chain 1-2-3-4 with unit bonds and 120 degree angles: hand-placed zigzag (trans) and U (cis).
TEST_F(GeometryTest, CisAndTransDihedrals) {
    struct Case {
        const char* name;
        double dihedral;
        double x4, y4;
    };
    const double h = std::sqrt(3.0) / 2.0;
    const Case cases[] = {{"cis", 0.0, 1.0, 2.0 * h}, {"trans", 180.0, 2.5, h}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setZMatrix({{6, 0, 0, 0, 0, 0, 0},
                    {6, 1.0, 0, 0, 1, 0, 0},
                    {6, 1.0, 120, 0, 2, 1, 0},
                    {6, 1.0, 120, k.dihedral, 3, 2, 1}});
        const Coords c = cartesian();
        EXPECT_NEAR(c(1, 3), 1.5, TIGHT);
        EXPECT_NEAR(c(2, 3), h, TIGHT);
        EXPECT_NEAR(c(1, 4), k.x4, 1.0E-12);
        EXPECT_NEAR(c(2, 4), k.y4, 1.0E-12);
        EXPECT_NEAR(c(3, 4), 0.0, 1.0E-12);
        double d = -1.0;
        DIHED(ConstMatView(c), 4, 3, 2, 1, d);
        EXPECT_NEAR(angleDiff(d, k.dihedral * DEG), 0.0, 1.0E-9);
    }
}

// Every atom sits at its bond length, angle and dihedral as measured independently, and the
// Cartesian-to-internal conversion with the same partners gives the input back.
TEST_F(GeometryTest, RoundTripsReproduceTheZMatrix) {
    struct Case {
        const char* name;
        std::vector<ZAtom> atoms;
    };
    const std::vector<Case> cases = {
        {"water", {{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}, {1, 0.96, 105, 0, 1, 2, 0}}},
        {"ethane",
         {{6, 0, 0, 0, 0, 0, 0},
          {6, 1.54, 0, 0, 1, 0, 0},
          {1, 1.09, 109.5, 0, 1, 2, 0},
          {1, 1.09, 109.5, 120, 1, 2, 3},
          {1, 1.09, 109.5, 240, 1, 2, 3},
          {1, 1.09, 109.5, 60, 2, 1, 3},
          {1, 1.09, 109.5, 180, 2, 1, 3},
          {1, 1.09, 109.5, 300, 2, 1, 3}}},
        {"chiral chain with mixed signs",
         {{6, 0, 0, 0, 0, 0, 0},
          {7, 1.47, 0, 0, 1, 0, 0},
          {8, 1.22, 117, 0, 2, 1, 0},
          {1, 1.01, 95, 73, 2, 1, 3},
          {9, 1.35, 131, 287, 1, 2, 4},
          {17, 1.76, 88, 13, 3, 2, 1}}},
        {"bond axis along z (turned frame)",
         {{6, 0, 0, 0, 0, 0, 0},
          {6, 1.0, 0, 0, 1, 0, 0},
          {6, 1.0, 90, 0, 2, 1, 0},
          {1, 1.0, 90, 90, 3, 2, 1},
          {1, 1.2, 100, 40, 4, 3, 2},
          {1, 1.1, 110, 250, 5, 4, 3}}},
        // The turn about y would leave this short x-axis bond without an xy component.
        {"short bond axis along x",
         {{6, 0, 0, 0, 0, 0, 0},
          {6, 0.05, 0, 0, 1, 0, 0},
          {6, 1.0, 90, 0, 2, 1, 0},
          {1, 1.1, 100, 30, 1, 2, 3}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetRecords();
        setZMatrix(k.atoms);
        const Coords c = cartesian();
        const int n = GEOKST.atomCount;
        for (int i = 2; i <= n; ++i) {
            const ZAtom& z = k.atoms[static_cast<size_t>(i - 1)];
            EXPECT_NEAR(distance(c, i, z.na), z.r, 1.0E-10) << "atom " << i;
            if (i >= 3) {
                EXPECT_NEAR(angleAt(c, i, z.na, z.nb), z.aDeg * DEG, 1.0E-9) << "atom " << i;
            }
            if (i >= 4) {
                EXPECT_NEAR(angleDiff(torsion(c, i, z.na, z.nb, z.nc), z.dDeg * DEG), 0.0, 1.0E-9) << "atom " << i;
            }
        }
        // Back to internal coordinates with the same partners.
        Vec<int, MAX_ATOMS> na = GEOKST.bondPartner, nb = GEOKST.anglePartner, nc = GEOKST.dihedralPartner;
        na(2) = -2;
        Coords back;
        XYZINT(ConstMatView(c), n, IntView(na), IntView(nb), IntView(nc), 1.0, MatView(back));
        for (int i = 2; i <= n; ++i) {
            EXPECT_NEAR(back(1, i), GEOM.geometry(1, i), 1.0E-10) << "atom " << i;
            if (i >= 3) {
                EXPECT_NEAR(back(2, i), GEOM.geometry(2, i), 1.0E-9) << "atom " << i;
            }
            if (i >= 4) {
                EXPECT_EQ(nc(i), GEOKST.dihedralPartner(i)) << "atom " << i;
                EXPECT_NEAR(angleDiff(back(3, i), GEOM.geometry(3, i)), 0.0, 1.0E-9) << "atom " << i;
                EXPECT_GE(back(3, i), 0.0);
                EXPECT_LT(back(3, i), 2.0 * PI);
            }
        }
        EXPECT_EQ(na(2), 1);
    }
}

// Dummy atoms leave the coordinates; the Cartesian-to-internal conversion then builds its own
// connectivity over the real atoms, and converting back reproduces the molecule up to a rigid
// motion (same distances, same handedness).
TEST_F(GeometryTest, DummyAtomsDropOutAndTheMoleculeSurvivesARoundTrip) {
    setZMatrix({{99, 0, 0, 0, 0, 0, 0},
                {7, 1.0, 0, 0, 1, 0, 0},
                {1, 1.01, 110, 0, 2, 1, 0},
                {1, 1.01, 110, 120, 2, 1, 3},
                {99, 1.0, 90, 60, 2, 1, 3},
                {1, 1.01, 110, 240, 2, 1, 3}});
    const Coords c = cartesian();
    // Real atoms N, H, H, H in input order: N is the second geometry atom.
    const double nx = 1.0;
    EXPECT_NEAR(c(1, 1), nx, TIGHT);
    EXPECT_NEAR(c(2, 1), 0.0, TIGHT);
    for (int ia = 2; ia <= 4; ++ia) EXPECT_NEAR(distance(c, ia, 1), 1.01, 1.0E-10);

    Vec<int, MAX_ATOMS> na, nb, nc;
    Coords internal;
    XYZINT(ConstMatView(c), 4, IntView(na), IntView(nb), IntView(nc), 1.0, MatView(internal));
    resetRecords();
    GEOKST.atomCount = 4;
    for (int i = 1; i <= 4; ++i) {
        GEOKST.atomElement(i) = i == 1 ? 7 : 1;
        GEOKST.bondPartner(i) = na(i);
        GEOKST.anglePartner(i) = nb(i);
        GEOKST.dihedralPartner(i) = nc(i);
        for (int j = 1; j <= 3; ++j) GEOM.geometry(j, i) = internal(j, i);
    }
    const Coords again = cartesian();
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j < i; ++j) EXPECT_NEAR(distance(again, i, j), distance(c, i, j), 1.0E-10);
    const auto volume = [](const Coords& x) {
        return dot(sub(at(x, 2), at(x, 1)), cross(sub(at(x, 3), at(x, 1)), sub(at(x, 4), at(x, 1))));
    };
    EXPECT_NEAR(volume(again), volume(c), 1.0E-10);
}

// Atom 4's partners lie on one line at a chosen distance yza from it: below 1E-4 the dihedral is
// ignored, from 1E-4 to 0.02 the run stops (unless a Cartesian-to-internal conversion has run),
// above 0.02 the atom is placed normally.
TEST_F(GeometryTest, CollinearAndNearlyCollinearReferenceAtoms) {
    struct Case {
        const char* name;
        double yza;
        bool allowed;
        bool stops;
    };
    const Case cases[] = {
        {"collinear", 5.0E-5, false, false},
        {"nearly collinear", 0.01, false, true},
        {"nearly collinear after a conversion", 0.01, true, false},
        {"just off the limit", 0.03, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetRecords();
        listing().openMemory();
        // Atom 3 at 1.0 from atom 2 with an angle 180 - delta: its distance from the 1-2 line is sin(delta).
        const double delta = std::asin(k.yza) / DEG;
        setZMatrix({{6, 0, 0, 0, 0, 0, 0},
                    {6, 1.2, 0, 0, 1, 0, 0},
                    {99, 1.0, 180.0 - delta, 0, 2, 1, 0},
                    {1, 1.06, 70, 35, 2, 1, 3}});
        if (k.allowed) GEOOK.nearLinearAllowed = 99;
        if (k.stops) {
            EXPECT_THROW(cartesian(), RunStop);
            EXPECT_TRUE(listed(std::string(20, ' ') + " CALCULATION ABANDONED AT THIS POINT"));
            EXPECT_TRUE(listed("THE FAULTY ATOM IS ATOM NUMBER   4"));
            EXPECT_TRUE(listed("       ATOMS  2,  1, AND  3 ARE WITHIN 0.0100 ANGSTROMS OF A STRAIGHT LINE"));
            continue;
        }
        const Coords c = cartesian();
        EXPECT_NEAR(distance(c, 3, 2), 1.06, 1.0E-10);
        EXPECT_NEAR(angleAt(c, 3, 2, 1), 70 * DEG, 1.0E-9);
        if (k.yza > 0.02) {
            // Real atoms are 1, 2 and the hydrogen; the dummy atom 3 is gone: rebuild it by hand.
            Coords all = c;
            all(1, 4) = c(1, 3);
            all(2, 4) = c(2, 3);
            all(3, 4) = c(3, 3);
            all(1, 3) = 1.2 + std::cos(delta * DEG);
            all(2, 3) = std::sin(delta * DEG);
            all(3, 3) = 0.0;
            EXPECT_NEAR(angleDiff(torsion(all, 4, 2, 1, 3), 35 * DEG), 0.0, 1.0E-8);
        }
    }
}

TEST_F(GeometryTest, UnusableReferenceAtomsStopTheRun) {
    struct Case {
        const char* name;
        std::vector<ZAtom> atoms;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"coincident", {{6, 0, 0, 0, 0, 0, 0}, {6, 0.0, 0, 0, 1, 0, 0}, {6, 1.0, 90, 0, 1, 2, 0}, {1, 1.0, 90, 0, 1, 2, 3}},
         " ATOMS   2 AND   1 ARE COINCIDENT"},
        {"later partner", {{6, 0, 0, 0, 0, 0, 0}, {6, 1.0, 0, 0, 1, 0, 0}, {6, 1.0, 90, 0, 1, 2, 0}, {1, 1.0, 90, 0, 1, 2, 7}},
         " ATOM   4 REFERS TO ATOM   7, WHICH IS NOT AN EARLIER ATOM"},
        {"missing partner", {{6, 0, 0, 0, 0, 0, 0}, {6, 1.0, 0, 0, 1, 0, 0}, {6, 1.0, 90, 0, 1, 2, 0}, {1, 1.0, 90, 0, 0, 2, 3}},
         " ATOM   4 REFERS TO ATOM   0, WHICH IS NOT AN EARLIER ATOM"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetRecords();
        listing().openMemory();
        setZMatrix(k.atoms);
        EXPECT_THROW(cartesian(), RunStop);
        EXPECT_TRUE(listed(k.message));
    }
}

TEST_F(GeometryTest, TranslationVectorIsTakenFromItsBondPartnerAndAnnouncedOncePerJob) {
    setZMatrix({{1, 0, 0, 0, 0, 0, 0},
                {1, 0.74, 0, 0, 1, 0, 0},
                {99, 1.0, 90, 0, 1, 2, 0},
                {107, 3.0, 90, 90, 2, 1, 3}});
    Coords c = cartesian();
    ASSERT_EQ(EULER.translationCount, 1);
    // Tv is 3.0 from atom 2, perpendicular to the 1-2 axis, 90 degrees out of the 1-2-3 plane.
    EXPECT_NEAR(EULER.translationVector(1, 1), 0.0, TIGHT);
    EXPECT_NEAR(EULER.translationVector(2, 1), 0.0, TIGHT);
    EXPECT_NEAR(std::fabs(EULER.translationVector(3, 1)), 3.0, TIGHT);
    EXPECT_NEAR(c(1, 2), 0.74, TIGHT);
    const std::vector<std::string> expected = {
        "",
        "              THE SYSTEM IS A  POLYMER       ",
        "",
        "",
        "                UNIT CELL TRANSLATION VECTORS",
        "",
        "              X              Y              Z",
    };
    auto lines = listing().memoryLines();
    ASSERT_EQ(lines.size(), 8u);
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(lines[k], expected[k]);
    const std::string prefix = "    T1 =   0.0000000      0.0000000    ";
    EXPECT_TRUE(lines[7] == prefix + "  3.0000000" || lines[7] == prefix + " -3.0000000") << lines[7];
    c = cartesian();
    EXPECT_EQ(listing().memoryLines().size(), 8u);  // same job: no second announcement
    beginJob(2);
    c = cartesian();
    EXPECT_EQ(listing().memoryLines().size(), 16u);

    // A following geometry without a vector.
    setZMatrix({{1, 0, 0, 0, 0, 0, 0}, {1, 0.74, 0, 0, 1, 0, 0}});
    c = cartesian();
    EXPECT_EQ(EULER.translationCount, 0);
}

TEST_F(GeometryTest, MoreThanThreeTranslationVectorsStop) {
    std::vector<ZAtom> atoms = {{6, 0, 0, 0, 0, 0, 0}, {6, 1.5, 0, 0, 1, 0, 0}, {6, 1.5, 100, 0, 2, 1, 0}};
    for (int t = 0; t < 4; ++t) atoms.push_back({107, 2.0 + t, 90, 90.0 * t, 1, 2, 3});
    setZMatrix(atoms);
    EXPECT_THROW(cartesian(), RunStop);
    EXPECT_TRUE(listed("TRANSLATION VECTORS"));
}

// The saddle-search pull leaves the geometry at barStep from the other end point on the line
// between them; coincident end points give no pull and no division by zero.
TEST_F(GeometryTest, SaddlePull) {
    setZMatrix({{6, 0, 0, 0, 0, 0, 0}, {8, 1.2, 0, 0, 1, 0, 0}, {1, 1.1, 120, 0, 1, 2, 0}});
    GEOKST.bondPartner(1) = 99;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) GEOM.geometry(j, i) = 0.3 * i + 0.1 * j;
    const Coords start = [] {
        Coords s;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) s(j, i) = GEOM.geometry(j, i);
        return s;
    }();
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) REACTN.otherGeometry(j, i) = start(j, i) + (j == 1 ? 2.0 : 0.0) + (i == 2 ? 1.0 : 0.0);
    REACTN.barStep = 0.5;
    double R0 = 0.0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) R0 += std::pow(start(j, i) - REACTN.otherGeometry(j, i), 2);
    R0 = std::sqrt(R0);
    const Coords c = cartesian();
    double sum = 0.0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            const double d = GEOM.geometry(j, i) - REACTN.otherGeometry(j, i);
            sum += d * d;
            // Still on the line: the offset is the original one scaled to length 0.5.
            const double original = start(j, i) - REACTN.otherGeometry(j, i);
            EXPECT_NEAR(d, original * 0.5 / R0, 1.0E-12);
            EXPECT_NEAR(c(j, i), GEOM.geometry(j, i), TIGHT);
        }
    EXPECT_NEAR(std::sqrt(sum), 0.5, 1.0E-12);

    // Coincident end points.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) REACTN.otherGeometry(j, i) = GEOM.geometry(j, i);
    const Coords before = [] {
        Coords s;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) s(j, i) = GEOM.geometry(j, i);
        return s;
    }();
    cartesian();
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(GEOM.geometry(j, i), before(j, i));
}

// ---- Cartesian to internal ----

TEST_F(GeometryTest, BuiltConnectivityForThreeAtomsAndTheDegreeFactor) {
    Coords c;
    // O at the origin, H1 at 0.96 on x, H2 nearer to O than to H1.
    c(1, 2) = 0.96;
    c(1, 3) = 0.96 * std::cos(104.5 * DEG);
    c(2, 3) = 0.96 * std::sin(104.5 * DEG);
    Vec<int, MAX_ATOMS> na, nb, nc;
    Coords internal;
    XYZINT(ConstMatView(c), 3, IntView(na), IntView(nb), IntView(nc), 90.0 / std::asin(1.0), MatView(internal));
    EXPECT_EQ(na(1), 0);
    EXPECT_EQ(na(2), 1);
    EXPECT_EQ(nb(2), 0);
    EXPECT_EQ(na(3), 1);
    EXPECT_EQ(nb(3), 2);
    EXPECT_EQ(nc(3), 0);
    EXPECT_NEAR(internal(1, 3), 0.96, 1.0E-12);
    EXPECT_NEAR(internal(2, 3), 104.5, 1.0E-10);
    EXPECT_EQ(internal(3, 3), 0.0);
    EXPECT_EQ(GEOOK.nearLinearAllowed, 99);
}

// Atoms 2, 3, 4 on the x axis: atom 5's natural dihedral partner (2) lies on its bond axis 4-3
// and is replaced by the nearest atom to 3 that makes a proper angle (atom 1, at 135 degrees).
TEST_F(GeometryTest, CollinearDihedralPartnerIsReplaced) {
    Coords c;
    const double xyz[5][3] = {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0.5}};
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 3; ++j) c(j, i) = xyz[i - 1][j - 1];
    Vec<int, MAX_ATOMS> na, nb, nc;
    Coords internal;
    XYZINT(ConstMatView(c), 5, IntView(na), IntView(nb), IntView(nc), 1.0, MatView(internal));
    EXPECT_EQ(na(5), 4);
    EXPECT_EQ(nb(5), 3);
    EXPECT_EQ(nc(5), 1);
    EXPECT_NEAR(angleDiff(internal(3, 5), torsion(c, 5, 4, 3, 1)), 0.0, 1.0E-9);
}

// bondPartner(2) = -1 builds partners and keeps them for later calls of the same job.
TEST_F(GeometryTest, ConnectivityKeptWithinAJob) {
    Coords c;
    const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {1.5, 0.9, 0}, {-0.5, 0.9, 0.2}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) c(j, i) = xyz[i - 1][j - 1];
    Vec<int, MAX_ATOMS> na, nb, nc;
    Coords internal;
    beginJob(7);
    na(2) = -1;
    XYZINT(ConstMatView(c), 4, IntView(na), IntView(nb), IntView(nc), 1.0, MatView(internal));
    EXPECT_EQ(na(3), 2);
    EXPECT_EQ(na(4), 1);
    // Atom 4 moves next to atom 3: a fresh build would bond it there, the kept one does not.
    c(1, 4) = 1.6;
    c(2, 4) = 1.8;
    na(2) = -1;
    XYZINT(ConstMatView(c), 4, IntView(na), IntView(nb), IntView(nc), 1.0, MatView(internal));
    EXPECT_EQ(na(4), 1);
    EXPECT_EQ(na(2), 1);
    beginJob(8);
    na(2) = -1;
    XYZINT(ConstMatView(c), 4, IntView(na), IntView(nb), IntView(nc), 1.0, MatView(internal));
    EXPECT_EQ(na(4), 3);
}

TEST_F(GeometryTest, KeptPartnersOutsideTheEarlierAtomsStop) {
    Coords c;
    c(1, 2) = 1.0;
    c(2, 3) = 1.0;
    Vec<int, MAX_ATOMS> na, nb, nc;
    na(2) = -2;
    na(3) = 5;
    nb(3) = 1;
    Coords internal;
    EXPECT_THROW(XYZINT(ConstMatView(c), 3, IntView(na), IntView(nb), IntView(nc), 1.0, MatView(internal)), RunStop);
    EXPECT_TRUE(listed(" ATOM   3 REFERS TO ATOM   5, WHICH IS NOT AN EARLIER ATOM"));
}

TEST_F(GeometryTest, SingleAnglesAgainstIndependentMeasurement) {
    Coords c;
    const double xyz[6][3] = {{0.3, -0.2, 0.1}, {1.1, 0.4, -0.3}, {1.9, -0.5, 0.8}, {2.2, 1.3, 1.9}, {0, 0, 0}, {0, 0, 1}};
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 3; ++j) c(j, i) = xyz[i - 1][j - 1];
    double a = 0.0;
    BANGLE(ConstMatView(c), 1, 2, 3, a);
    EXPECT_NEAR(a, angleAt(c, 1, 2, 3), 1.0E-12);
    const int quads[][4] = {{1, 2, 3, 4}, {4, 3, 2, 1}, {2, 3, 4, 1}, {1, 5, 6, 4}, {4, 6, 5, 2}};
    for (const auto& q : quads) {
        SCOPED_TRACE(std::to_string(q[0]) + std::to_string(q[1]) + std::to_string(q[2]) + std::to_string(q[3]));
        double d = -1.0;
        DIHED(ConstMatView(c), q[0], q[1], q[2], q[3], d);
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 2.0 * PI);
        EXPECT_NEAR(angleDiff(d, torsion(c, q[0], q[1], q[2], q[3])), 0.0, 1.0E-10);
    }
    // A zero-length side gives 0 rather than NaN.
    BANGLE(ConstMatView(c), 1, 5, 5, a);
    EXPECT_EQ(a, 0.0);
}

// ---- Symmetry relations ----

TEST_F(GeometryTest, EveryRelationFunction) {
    // Reference atom 2: bond 1.3 A, angle 110 degrees, dihedral 40 degrees.
    Coords g;
    g(1, 2) = 1.3;
    g(2, 2) = 110 * DEG;
    g(3, 2) = 40 * DEG;
    KEYWRD.keywords.assign(" 1SCF DEPVAR=1.5");
    beginJob(3);
    struct Case {
        int function;
        int coordinate;
        double value;  // Angstrom, or degrees for angles
    };
    const Case cases[] = {
        {1, 1, 1.3},    {2, 2, 110},   {3, 3, 40},    {4, 3, 50},    {5, 3, 130},   {6, 3, 80},
        {7, 3, 160},    {8, 3, 140},   {9, 3, 220},   {10, 3, 200},  {11, 3, 280},  {12, 3, 230},
        {13, 3, 310},   {14, 3, -40},  {15, 1, 0.65}, {16, 2, 55},   {17, 2, 70},   {18, 1, 1.95},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("function " + std::to_string(k.function));
        double value = 0.0;
        int coordinate = 0;
        HADDON(value, coordinate, k.function, 2, ConstMatView(g));
        EXPECT_EQ(coordinate, k.coordinate);
        EXPECT_NEAR(value, k.coordinate == 1 ? k.value : k.value * DEG, TEN_DECIMALS);
    }
    // The factor line comes once per job.
    int count = 0;
    for (const auto& l : listing().memoryLines()) count += l == "  UNIT CELL LENGTH =" + sp(5) + "1.5000000 TIMES BOND LENGTH";
    EXPECT_EQ(count, 1);
    double value = 0.0;
    int coordinate = 0;
    beginJob(4);
    HADDON(value, coordinate, 18, 2, ConstMatView(g));
    EXPECT_EQ(listing().memoryLines().size(), 2u);

    EXPECT_THROW(HADDON(value, coordinate, 19, 2, ConstMatView(g)), RunStop);
    EXPECT_TRUE(listed("          UNDEFINED SYMMETRY FUNCTION USED"));
}

// Two hydrogens on a common frame: function 14 makes atom 5 the mirror image of atom 4 through the
// 1-2-3 plane (z negated), function 9 turns it by 180 degrees about the 1-2 axis (y and z negated).
TEST_F(GeometryTest, RelationsGiveTheExpectedGeometry) {
    struct Case {
        int function;
        double sy, sz;
    };
    for (const Case& k : {Case{14, 1.0, -1.0}, Case{9, -1.0, -1.0}}) {
        SCOPED_TRACE("function " + std::to_string(k.function));
        resetRecords();
        setZMatrix({{6, 0, 0, 0, 0, 0, 0},
                    {6, 1.5, 0, 0, 1, 0, 0},
                    {1, 1.1, 109, 0, 1, 2, 0},
                    {1, 1.1, 109, 60, 1, 2, 3},
                    {1, 1.1, 109, 0, 1, 2, 3}});
        GEOSYM.dependencyCount = 1;
        GEOSYM.referenceAtom(1) = 4;
        GEOSYM.symmetryFunction(1) = k.function;
        GEOSYM.dependentAtom(1) = 5;
        SYMTRY();
        const Coords c = cartesian();
        EXPECT_NEAR(c(1, 5), c(1, 4), 1.0E-9);
        EXPECT_NEAR(c(2, 5), k.sy * c(2, 4), 1.0E-9);
        EXPECT_NEAR(c(3, 5), k.sz * c(3, 4), 1.0E-9);
        EXPECT_GT(std::fabs(c(3, 4)), 0.5);
    }
}

// Relations apply in list order: a later relation sees the values set by earlier ones.
TEST_F(GeometryTest, RelationsApplyInListOrder) {
    setZMatrix({{6, 0, 0, 0, 0, 0, 0},
                {6, 1.5, 0, 0, 1, 0, 0},
                {1, 1.1, 109, 10, 1, 2, 0},
                {1, 1.1, 109, 20, 1, 2, 3},
                {1, 1.1, 109, 30, 1, 2, 3}});
    GEOSYM.dependencyCount = 2;
    GEOSYM.referenceAtom(1) = 4;
    GEOSYM.symmetryFunction(1) = 3;
    GEOSYM.dependentAtom(1) = 5;
    GEOSYM.referenceAtom(2) = 3;
    GEOSYM.symmetryFunction(2) = 3;
    GEOSYM.dependentAtom(2) = 4;
    SYMTRY();
    EXPECT_DOUBLE_EQ(GEOM.geometry(3, 5), 20 * DEG);  // atom 4's value before its update
    EXPECT_DOUBLE_EQ(GEOM.geometry(3, 4), 10 * DEG);
    // The other order passes atom 3's value on to atom 5.
    std::swap(GEOSYM.referenceAtom(1), GEOSYM.referenceAtom(2));
    std::swap(GEOSYM.dependentAtom(1), GEOSYM.dependentAtom(2));
    GEOM.geometry(3, 4) = 20 * DEG;
    SYMTRY();
    EXPECT_DOUBLE_EQ(GEOM.geometry(3, 5), 10 * DEG);
}

TEST_F(GeometryTest, RelationAtomOutsideTheGeometryStops) {
    setZMatrix({{6, 0, 0, 0, 0, 0, 0}, {6, 1.5, 0, 0, 1, 0, 0}, {1, 1.1, 109, 0, 1, 2, 0}});
    GEOSYM.dependencyCount = 1;
    GEOSYM.referenceAtom(1) = 2;
    GEOSYM.symmetryFunction(1) = 1;
    GEOSYM.dependentAtom(1) = 61;
    EXPECT_THROW(SYMTRY(), RunStop);
    EXPECT_TRUE(listed(" SYMMETRY RELATION   1 REFERS TO ATOM  61, WHICH IS NOT IN THE GEOMETRY"));
}

class GetsymTest : public GeometryTest {
protected:
    void deck(const std::vector<std::string>& lines) {
        TextFile& d = unit(DECK_UNIT);
        d.openMemory();
        for (const auto& l : lines) d.line(l);
        d.rewind();
    }
    std::vector<std::string> lines() { return listing().memoryLines(); }
};

TEST_F(GetsymTest, RelationLinesAreReadAndEchoed) {
    GEOKST.atomCount = 20;
    deck({"2 1 3 4", "4,3,5", "1 2 2 3 4 5 6 7 8 9 10 11 12 13 14 15", "", "7 1 8"});
    GETSYM();
    ASSERT_EQ(GEOSYM.dependencyCount, 17);
    EXPECT_EQ(GEOSYM.referenceAtom(1), 2);
    EXPECT_EQ(GEOSYM.symmetryFunction(2), 1);
    EXPECT_EQ(GEOSYM.dependentAtom(2), 4);
    EXPECT_EQ(GEOSYM.referenceAtom(3), 4);
    EXPECT_EQ(GEOSYM.symmetryFunction(3), 3);
    EXPECT_EQ(GEOSYM.dependentAtom(17), 15);
    const std::vector<std::string> expected = {
        "", "", "",
        "     PARAMETER DEPENDENCE DATA",
        "", "",
        "        REFERENCE ATOM      FUNCTION NO.    DEPENDENT ATOM(S)",
        sp(12) + "2" + sp(18) + "1" + sp(13) + "3" + "  4",
        sp(12) + "4" + sp(18) + "3" + sp(13) + "5",
        sp(12) + "1" + sp(18) + "2" + sp(13) + "2" + "  3  4  5  6  7  8  9 10 11 12 13",
        sp(43) + " 14 15",
        "",
        "             DESCRIPTIONS OF THE FUNCTIONS USED",
        "",
        "   1" + sp(5) + " BOND LENGTH    IS SET EQUAL TO THE REFERENCE BOND LENGTH   ",
        "   2" + sp(5) + " BOND ANGLE     IS SET EQUAL TO THE REFERENCE BOND ANGLE    ",
        "   3" + sp(5) + " DIHEDRAL ANGLE IS SET EQUAL TO THE REFERENCE DIHEDRAL ANGLE",
    };
    EXPECT_EQ(lines(), expected);
    // The blank line ended the block: the next line is still unread.
    std::string next;
    ASSERT_TRUE(unit(DECK_UNIT).readLine(next));
    EXPECT_EQ(next, "7 1 8");
}

TEST_F(GetsymTest, BlankFirstLineGivesOnlyTheHeadings) {
    GEOSYM.dependencyCount = 5;
    deck({"", "2 1 3"});
    GETSYM();
    EXPECT_EQ(GEOSYM.dependencyCount, 0);
    EXPECT_EQ(lines().size(), 10u);
    EXPECT_EQ(lines().back(), "");
}

TEST_F(GetsymTest, EveryDescriptionHasSixtyColumns) {
    GEOKST.atomCount = 60;
    std::vector<std::string> d;
    for (int f = 1; f <= 18; ++f) d.push_back("1 " + std::to_string(f) + " 2");
    deck(d);
    GETSYM();
    const auto l = lines();
    ASSERT_EQ(l.size(), 7u + 18u + 3u + 18u);
    for (int f = 1; f <= 18; ++f) {
        const std::string& text = l[static_cast<size_t>(7 + 18 + 3 + f - 1)];
        EXPECT_EQ(text.size(), 69u) << f;
        EXPECT_EQ(std::stoi(text.substr(0, 4)), f);
    }
    EXPECT_EQ(l[7 + 18 + 3 + 12], "  13" + sp(5) + " DIHEDRAL ANGLE VARIES AS 270 DEGREES + REFERENCE DIHEDRAL  ");
}

TEST_F(GetsymTest, TooManyRelationsStop) {
    std::vector<std::string> d;
    std::string many = "1 1";
    for (int k = 0; k < 30; ++k) many += " 2";
    for (int k = 0; k < 7; ++k) d.push_back(many);
    deck(d);
    EXPECT_THROW(GETSYM(), RunStop);
    EXPECT_EQ(GEOSYM.dependencyCount, 180);
    EXPECT_TRUE(listed("SYMMETRY RELATIONS ARE NOT ALLOWED"));
}

}  // namespace
}  // namespace quorb
