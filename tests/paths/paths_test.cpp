// The reaction path over listed points: the extrapolation of the start geometry (exact for
// variables quadratic in the coordinate, the straight line through points 1 and 2 for the third
// point), and a hydrogen peroxide torsion path stopped for lack of time inside its loop and
// resumed with "RESTART".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/limits.hpp"
#include "common/paths_records.hpp"
#include "paths/paths.hpp"
#include "scan_fixture.hpp"

namespace quorb::test {
namespace {

// The same polynomial through another sequence of operations: a few hundred epsilon of the
// values' size.
constexpr double ROUNDING = 1.0e-12;

TEST(PathExtrapolation, IsExactForVariablesQuadraticInTheCoordinate) {
    const double X[3] = {1.0, 1.3, 1.7};
    const double C = 2.1;
    const double a[3] = {0.7, -2.5, 0.0}, b[3] = {-1.1, 0.4, 3.0}, c[3] = {0.2, 5.0, -1.0};
    Mat<double, 3, MAX_VARIABLES> recent;
    for (int k = 1; k <= 3; ++k)
        for (int row = 1; row <= 3; ++row)
            recent(row, k) = a[k - 1] * X[row - 1] * X[row - 1] + b[k - 1] * X[row - 1] + c[k - 1];
    const Mat<double, 3, MAX_VARIABLES> before = recent;
    Vec<double, MAX_VARIABLES> values;
    extrapolatePathPoint(MatView(recent), 3, X[0], X[1], X[2], C, VecView(values));
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(values(k), a[k - 1] * C * C + b[k - 1] * C + c[k - 1], ROUNDING * 10.0);
        // Rows 1 and 2 move on; row 3 keeps the latest point.
        EXPECT_EQ(recent(1, k), before(2, k));
        EXPECT_EQ(recent(2, k), before(3, k));
        EXPECT_EQ(recent(3, k), before(3, k));
    }
}

TEST(PathExtrapolation, ThirdPointContinuesTheLineThroughTheFirstTwo) {
    // After a fresh start rows 1 and 2 both hold point 1 (X1 = X2).
    const double x1 = 1.0, x2 = 1.2, C = 1.5;
    const double y1[2] = {0.9, 2.0}, y2[2] = {1.1, 1.4};
    Mat<double, 3, MAX_VARIABLES> recent;
    for (int k = 1; k <= 2; ++k) {
        recent(1, k) = recent(2, k) = y1[k - 1];
        recent(3, k) = y2[k - 1];
    }
    Vec<double, MAX_VARIABLES> values;
    extrapolatePathPoint(MatView(recent), 2, x1, x1, x2, C, VecView(values));
    for (int k = 1; k <= 2; ++k)
        EXPECT_NEAR(values(k), y1[k - 1] + (y2[k - 1] - y1[k - 1]) * (C - x1) / (x2 - x1), ROUNDING);
}

TEST(PathExtrapolation, EqualLastValuesKeepTheLastGeometry) {
    Mat<double, 3, MAX_VARIABLES> recent;
    recent(1, 1) = 1.0;
    recent(2, 1) = 1.1;
    recent(3, 1) = 1.3;
    Vec<double, MAX_VARIABLES> values;
    extrapolatePathPoint(MatView(recent), 1, 0.5, 0.7, 0.7, 0.9, VecView(values));
    EXPECT_EQ(values(1), 1.3);
    EXPECT_TRUE(std::isfinite(values(1)));
}

// ---- The path in this process, with the real energy function ----

// The third listed point lies far from the second, so that its optimisation takes cycles.
const std::vector<std::string> PEROXIDE_PATH = {" MNDO NOLOG GNORM=0.1",
                                                " hydrogen peroxide torsion",
                                                "",
                                                " O",
                                                " O  1.30 1",
                                                " H  0.96 1  105.0 1    0.0 0  2 1 0",
                                                " H  0.96 1  105.0 1   60.0 -1  1 2 3",
                                                "",
                                                " 75 150 165 180",
                                                ""};

// The final heats of the points, in listing order.
std::vector<double> finalHeats(const ScanRun& r) {
    std::vector<double> heats;
    for (const std::string& line : r.listing) {
        const size_t at = line.find("FINAL HEAT OF FORMATION =");
        if (at != std::string::npos) heats.push_back(std::stod(line.substr(at + 25)));
    }
    return heats;
}

// The real energy function, logging the torsion it is given and running out of time at a chosen
// evaluation (0: never).
struct LoggedEnergy {
    std::vector<double> angles;
    std::vector<std::vector<double>> variables;
    int timeUpAt = 0;
    EnergyBody body() {
        return [this](VecView x, bool newGeometry, double& heat, bool fullScf, VecView gradient, bool gradientWanted) {
            COMPFG(x, newGeometry, heat, fullScf, gradient, gradientWanted);
            angles.push_back(GEOM.geometry(3, 4));
            variables.emplace_back(x.ptr(), x.ptr() + GEOVAR.variableCount);
            if (static_cast<int>(angles.size()) == timeUpAt) TIMDMP.timeLeft = -1.0;
        };
    }
    int at(double degrees) const {
        int n = 0;
        for (double a : angles)
            if (std::abs(a * 180.0 / std::acos(-1.0) - degrees) < 1e-6) ++n;
        return n;
    }
    int last(double degrees) const {
        int k = -1;
        for (size_t j = 0; j < angles.size(); ++j)
            if (std::abs(angles[j] * 180.0 / std::acos(-1.0) - degrees) < 1e-6) k = static_cast<int>(j);
        return k;
    }
    int first(double degrees) const {
        for (size_t k = 0; k < angles.size(); ++k)
            if (std::abs(angles[k] * 180.0 / std::acos(-1.0) - degrees) < 1e-6) return static_cast<int>(k);
        return -1;
    }
};

TEST_F(ScanJob, PathsStoppedInsideItsLoopResumesThatPoint) {
    LoggedEnergy whole;
    const ScanRun reference = run(PEROXIDE_PATH, whole.body());
    ASSERT_FALSE(reference.stopped) << reference.listing.back();
    const std::vector<double> heats = finalHeats(reference);
    ASSERT_EQ(heats.size(), 5u);
    const AlparmRecord finished = ALPARM;

    // Point 3 (150 degrees) runs out of time after its second evaluation.
    LoggedEnergy cut;
    cut.timeUpAt = whole.first(150.0) + 2;
    ASSERT_GT(cut.timeUpAt, 2);
    const ScanRun interrupted = run(PEROXIDE_PATH, cut.body());
    ASSERT_FALSE(interrupted.stopped);
    EXPECT_TRUE(interrupted.has("PATH STOPPED FOR LACK OF TIME AT POINT   3"));
    EXPECT_EQ(finalHeats(interrupted).size(), 2u) << "no final results for the interrupted point";
    EXPECT_EQ(ALPARM.pathPointIndex, 3);

    std::vector<std::string> restartDeck = PEROXIDE_PATH;
    restartDeck[0] += " RESTART";
    LoggedEnergy resumed;
    const ScanRun rest = run(restartDeck, resumed.body());
    ASSERT_FALSE(rest.stopped) << rest.listing.back();
    EXPECT_TRUE(rest.has("           RESTARTING AT POINT  3"));
    for (const double done : {60.0, 75.0}) EXPECT_EQ(resumed.at(done), 0) << done;
    const std::vector<double> later = finalHeats(rest);
    ASSERT_EQ(later.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(later[k], heats[k + 2], 0.001) << "point " << k + 3;
    // Point 4 starts from the extrapolation of points 1 to 3 that the restart file carried, as in
    // the uninterrupted path.
    const std::vector<double>& start = whole.variables.at(static_cast<size_t>(whole.first(165.0)));
    const std::vector<double>& point3 = whole.variables.at(static_cast<size_t>(whole.last(150.0)));
    const std::vector<double>& resumedStart = resumed.variables.at(static_cast<size_t>(resumed.first(165.0)));
    double moved = 0.0;
    for (size_t k = 0; k < start.size(); ++k) {
        moved = std::max(moved, std::abs(start[k] - point3[k]));
        EXPECT_NEAR(resumedStart[k], start[k], 1e-4) << "variable " << k + 1;
    }
    EXPECT_GT(moved, 1e-3) << "the extrapolation moves point 4's start away from point 3";
    // The last three values are those of the uninterrupted path.
    EXPECT_DOUBLE_EQ(ALPARM.recentPathValue1, finished.recentPathValue1);
    EXPECT_DOUBLE_EQ(ALPARM.recentPathValue2, finished.recentPathValue2);
    EXPECT_DOUBLE_EQ(ALPARM.recentPathValue3, finished.recentPathValue3);
    EXPECT_EQ(ALPARM.pathPointIndex, finished.pathPointIndex);
}

}  // namespace
}  // namespace quorb::test
