// The polymer builder: a three-atom unit times two mers, and the refusals of cells that do not
// fit or do not follow the unit / next-unit atom / translation-vector layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"

namespace quorb {
namespace {

// Positions rebuilt through two coordinate conversions; the rebuild's sqrt(1 - sin^2) keeps
// only about half the digits of an angle near 90 degrees.
constexpr double CONVERTED = 1.0E-7;
constexpr double PERIOD = 2.5;  // length of the translation vector of the fixture

class MakpolTest : public ::testing::Test {
public:
    // A zig-zag chain of three carbons, the first carbon of the next unit one period along x,
    // and the translation vector measured from atom 1.
    void SetUp() override {
        GEOKST = {};
        GEOM = {};
        GEOVAR = {};
        GEOSYM = {};
        ATOMTX = AtomtxRecord{};
        SIMBOL = SimbolRecord{};
        EULER = {};
        beginJob(1);
        listing().openMemory();
        const double p[5][3] = {{0.0, 0.0, 0.0}, {0.8, 0.6, 0.0}, {1.6, 0.0, 0.3},
                                {PERIOD, 0.0, 0.0}, {PERIOD, 0.0, 0.0}};
        const int partners[5][3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}, {1, 2, 3}};
        Mat<double, 3, MAX_ATOMS> xyz;
        for (int i = 1; i <= 5; ++i) {
            for (int j = 1; j <= 3; ++j) xyz(j, i) = p[i - 1][j - 1];
            GEOKST.atomElement(i) = i == 5 ? TRANSLATION_VECTOR : 6;
            GEOKST.bondPartner(i) = partners[i - 1][0];
            GEOKST.anglePartner(i) = partners[i - 1][1];
            GEOKST.dihedralPartner(i) = partners[i - 1][2];
        }
        GEOKST.atomCount = 5;
        GEOKST.bondPartner(2) = -2;
        XYZINT(xyz, 5, GEOKST.bondPartner, GEOKST.anglePartner, GEOKST.dihedralPartner, 1.0,
               GEOM.geometry);
        const int vars[5][2] = {{2, 1}, {3, 1}, {3, 2}, {4, 1}, {5, 1}};
        for (const auto& v : vars) {
            const int k = ++GEOVAR.variableCount;
            GEOVAR.variableLocation(1, k) = v[0];
            GEOVAR.variableLocation(2, k) = v[1];
            GEOVAR.variableValue(k) = GEOM.geometry(v[1], v[0]);
        }
        KEYWRD.keywords.assign(" MERS=2");
    }
    void TearDown() override { listing().close(); }
    bool listed(const std::string& text) const {
        for (const auto& l : listing().memoryLines())
            if (l == text) return true;
        return false;
    }
    Mat<double, 3, MAX_ATOMS> work;
};

double distance(const Mat<double, 3, MAX_ATOMS>& c, int a, int b) {
    double s = 0.0;
    for (int j = 1; j <= 3; ++j) s += (c(j, a) - c(j, b)) * (c(j, a) - c(j, b));
    return std::sqrt(s);
}

TEST_F(MakpolTest, ThreeAtomUnitTimesTwoMersGivesEightAtoms) {
    // The old translation vector in the frame the conversion builds.
    Mat<double, 3, MAX_ATOMS> before;
    GMETRY(GEOM.geometry, before);
    ASSERT_EQ(EULER.translationCount, 1);
    double oldT[3];
    for (int j = 0; j < 3; ++j) oldT[j] = EULER.translationVector(j + 1, 1);

    MAKPOL(work);

    ASSERT_EQ(GEOKST.atomCount, 8);
    const int elements[8] = {6, 6, 6, 6, 6, 6, DUMMY_ATOM, TRANSLATION_VECTOR};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(GEOKST.atomElement(i), elements[i - 1]) << i;
    for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(EULER.translationVector(j, 1), 2.0 * oldT[j - 1], CONVERTED);
    EXPECT_NEAR(GEOM.geometry(1, 8), 2.0 * PERIOD, CONVERTED);
    EXPECT_TRUE(listed(std::string(10, ' ') + " EXPANDED POLYMER UNIT CELL"));

    // Relations, in the order atom of the unit, coordinate, unit: the second unit's atoms 2
    // and 3 follow the first unit where the first unit has the coordinate; atom 1 of the second
    // unit is the reference of the cell's end (atom 7).
    const int relations[6][3] = {{4, 1, 7}, {4, 2, 7}, {4, 3, 7}, {2, 1, 5}, {3, 1, 6}, {3, 2, 6}};
    ASSERT_EQ(GEOSYM.dependencyCount, 6);
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE("relation " + std::to_string(k));
        EXPECT_EQ(GEOSYM.referenceAtom(k), relations[k - 1][0]);
        EXPECT_EQ(GEOSYM.symmetryFunction(k), relations[k - 1][1]);
        EXPECT_EQ(GEOSYM.dependentAtom(k), relations[k - 1][2]);
        // The expanded geometry already obeys every relation.
        const int f = relations[k - 1][1];
        EXPECT_NEAR(GEOM.geometry(f, relations[k - 1][2]) - GEOM.geometry(f, relations[k - 1][0]),
                    0.0, CONVERTED);
    }

    // Variables: those of atoms 4 and 5 leave, seven are appended with the new values.
    const int variables[10][2] = {{2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2},
                                  {4, 3}, {5, 2}, {5, 3}, {6, 3}, {8, 1}};
    ASSERT_EQ(GEOVAR.variableCount, 10);
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE("variable " + std::to_string(k));
        EXPECT_EQ(GEOVAR.variableLocation(1, k), variables[k - 1][0]);
        EXPECT_EQ(GEOVAR.variableLocation(2, k), variables[k - 1][1]);
        EXPECT_NEAR(GEOVAR.variableValue(k), GEOM.geometry(variables[k - 1][1], variables[k - 1][0]),
                    CONVERTED);
    }

    // Rebuilt, the second unit lies one old period beyond the first, and the new vector spans two.
    Mat<double, 3, MAX_ATOMS> after;
    GMETRY(GEOM.geometry, after);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(distance(after, k, k + 3), PERIOD, CONVERTED) << k;
    double length = 0.0;
    for (int j = 1; j <= 3; ++j) length += EULER.translationVector(j, 1) * EULER.translationVector(j, 1);
    EXPECT_NEAR(std::sqrt(length), 2.0 * PERIOD, CONVERTED);
}

TEST_F(MakpolTest, CellsThatCannotBeExpandedStopWithAMessage) {
    struct Case {
        const char* name;
        const char* keywords;
        int lastElement;
        int atomCount;
        std::string message;
    };
    const Case cases[] = {
        {"one mer", " MERS=1", TRANSLATION_VECTOR, 5, " THE NUMBER OF MERS MUST BE AT LEAST 2"},
        {"no number of mers", " MERS", TRANSLATION_VECTOR, 5, " THE NUMBER OF MERS MUST BE AT LEAST 2"},
        {"last atom not Tv", " MERS=2", 6, 5,
         " FOR MERS THE LAST ATOM, AND ONLY THE LAST ATOM, MUST BE A TRANSLATION VECTOR (Tv)"},
        {"more atoms than fit", " MERS=20", TRANSLATION_VECTOR, 5,
         std::string(10, ' ') + "****  MAX. NUMBER OF ATOMS ALLOWED:  60"},
        {"huge number of mers", " MERS=1E12", TRANSLATION_VECTOR, 5,
         std::string(10, ' ') + "****  MAX. NUMBER OF ATOMS ALLOWED:  60"},
        {"unit of two atoms", " MERS=2", TRANSLATION_VECTOR, 4,
         " FOR MERS THE REPEAT UNIT MUST HOLD AT LEAST THREE ATOMS, FOLLOWED BY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        KEYWRD.keywords.assign(c.keywords);
        GEOKST.atomCount = c.atomCount;
        GEOKST.atomElement(c.atomCount) = c.lastElement;
        EXPECT_THROW(MAKPOL(work), RunStop);
        EXPECT_TRUE(listed(c.message));
        EXPECT_EQ(GEOKST.atomCount, c.atomCount);  // nothing changed
    }
}

}  // namespace
}  // namespace quorb
