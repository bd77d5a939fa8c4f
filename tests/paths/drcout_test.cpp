// The pieces of the trajectory report on their own: the parabola QUADR against a known parabola,
// the time at which a fit reaches a level (also where there is none), and the point line of
// DRCOUT in both modes with its labels, the clipped error and the movement line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "paths/trajectory.hpp"

namespace quorb::test {
namespace {

constexpr double SAME_ARITHMETIC = 1.0E-12;  // a few roundings of values near 1

TEST(Quadr, ThroughThreePointsOfAKnownParabola) {
    const double A = -1.5, B = 0.75, C = 2.0;
    auto y = [&](double x) { return A * x * x + B * x + C; };
    double c = 0.0, b = 0.0, a = 0.0;
    QUADR(y(0.0), y(0.3), y(0.8), 0.3, 0.8, c, b, a);
    EXPECT_NEAR(a, A, SAME_ARITHMETIC);
    EXPECT_NEAR(b, B, SAME_ARITHMETIC);
    EXPECT_EQ(c, C);
}

// The level's time, checked by putting it back into the parabola; no time where the parabola
// has no slope and no curvature or never reaches the level.
TEST(TimeOfLevel, RootsAndNoRoots) {
    struct Case {
        const char* name;
        Fit fit;
        double level;
        bool found;
        double t;  // the expected root (NaN: check by the value only)
    };
    const std::vector<Case> cases = {
        {"line", {1.0, 2.0, 0.0}, 2.0, true, 0.5},
        {"nearly a line", {1.0, 2.0, 0.01}, 2.0, true, 0.5},
        {"rising parabola", {0.0, 1.0, 1.0}, 2.0, true, 1.0},
        {"falling slope, upward curvature", {1.0, -1.0, 0.2}, 0.5, true, NAN},
        {"flat", {1.0, 0.0, 0.0}, 2.0, false, 0.0},
        {"level above the vertex of a cap", {0.0, 1.0, -1.0}, 1.0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double t = -99.0;
        EXPECT_EQ(timeOfLevel(c.fit, c.level, t), c.found);
        if (!c.found) continue;
        ASSERT_TRUE(std::isfinite(t));
        if (!std::isnan(c.t)) {
            EXPECT_NEAR(t, c.t, 1.0E-12);
        }
        // The tangent's root (|B/A| > 30) misses the level by the curvature term A t^2.
        EXPECT_NEAR(c.fit.at(t), c.level, std::abs(c.fit.A) * t * t + 1.0E-12);
    }
}

// DRCOUT prints one line per call (a turning point of a watched coordinate also its movement
// line); everything at T from the fits. The error is clipped to -999.99999 .. 9999.99999.
class PointLineCase : public ::testing::Test {
  protected:
    void SetUp() override {
        beginJob(1);
        listing().openMemory();
        KEYWRD.keywords.assign(" DRC");
        TITLES.firstTextLine.assign(" title");
        TITLES.secondTextLine.assign(" ");
        MOLKST.realAtomCount = 1;
        MOLKST.realAtomElement(1) = 6;
        GEOKST.atomCount = 1;
        GEOKST.atomElement(1) = 6;
        GEOVAR.variableCount = 0;
        DRCCOM = DrccomRecord{};
    }
    void TearDown() override { listing().close(); }
};

TEST_F(PointLineCase, LinesOfBothModes) {
    struct Case {
        const char* name;
        bool intrinsic;
        double total;  // C of the reference total's fit
        const char* third;
        const char* second;
        int atom;
        std::vector<std::string> lines;
    };
    // Potential 1 + 2 t + 3 t^2, kinetic 2 - t, reference distance 0.25 + 0.1 t, at T = 0.5:
    // 2.75 + 1.5 = 4.25 in total, and 0.3 from the start.
    const std::vector<Case> cases = {
        {"dynamic", false, 4.0, "   ", "  ", 0,
         {"     1.500       3     2.75000    1.50000    4.25000   0.25000     1   %  0.3000"}},
        {"error clipped high", false, 4.25 - 12345.0, "   ", "  ", 0,
         {"     1.500       3     2.75000    1.50000    4.250009999.99999     1   %  0.3000"}},
        {"error clipped low", false, 4.25 + 5000.0, "   ", "  ", 0,
         {"     1.500       3     2.75000    1.50000    4.25000-999.99999     1   %  0.3000"}},
        {"potential minimum", false, 4.0, "MIN", "  ", 0,
         {"     1.500       3     2.75000    1.50000    4.25000   0.25000     1   %MIN  "}},
        {"turning bond", false, 4.0, "MAX", "BL", 2,
         {"     1.500       3     2.75000    1.50000    4.25000   0.25000     1   %MAXBL  2",
          "          MOVEMENT FROM START =   0.3000 ANGSTROMS"}},
        {"intrinsic", true, 4.0, "   ", "  ", 0,
         {"       3       2.75000      1.50000          4.25000   0.25000     1   %  0.3000"}},
        {"intrinsic turning dihedral", true, 4.0, "MIN", "DI", 12,
         {"       3       2.75000      1.50000          4.25000   0.25000     1   %MINDI 12",
          "          MOVEMENT FROM START =   0.3000 ANGSTROMS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        beginJob(1);
        listing().openMemory();
        DRCCOM = DrccomRecord{};
        DRCCOM.intrinsicMode = c.intrinsic;
        Mat<double, 3, 3> fits;  // one atom at rest at the origin
        const Fit potential{1.0, 2.0, 3.0}, kinetic{2.0, -1.0, 0.0}, total{c.total, 0.0, 0.0}, reference{0.25, 0.1, 0.0};
        Vec<double, 1> charges;
        int counter = 0;
        DRCOUT(fits, fits, fits, 3, 1.5, potential, kinetic, Fit{}, total, reference, 5, charges, 0.5, c.third,
               c.second, c.atom, counter);
        EXPECT_EQ(counter, 1);
        std::vector<std::string> lines = listing().memoryLines();
        // The heading and its two blank lines come first.
        ASSERT_EQ(lines.size(), 3 + c.lines.size());
        EXPECT_EQ(lines[2], c.intrinsic ? "     POINT   POTENTIAL  +  ENERGY LOST   =   TOTAL      ERROR    REF%   MOVEMENT"
                                        : " FEMTOSECONDS  POINT  POTENTIAL + KINETIC  =  TOTAL     ERROR    REF%   MOVEMENT");
        for (size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(lines[3 + k], c.lines[k]);
    }
}

}  // namespace
}  // namespace quorb::test
