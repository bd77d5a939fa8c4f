// The saddle-point search in this process on a flat model surface (no gradient anywhere): the
// bar is shortened step by step down to 0.01 with a swap after every step, and with no gradient
// on either side the two end points weigh the same in the best estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/job.hpp"
#include "scan_fixture.hpp"

namespace quorb::test {
namespace {

const std::vector<std::string> AMMONIA_SADDLE = {
    " MNDO SADDLE SYM NOLOG", " ammonia inversion", "",
    " XX", " N  1.0 0", " H  1.0 1 112.0 1   0.0 0  2 1 0", " H  1.0 0 112.0 0 120.0 0  2 1 3",
    " H  1.0 0 112.0 0 240.0 0  2 1 3", "", " 3 1 4 5", " 3 2 4 5", "",
    " XX", " N  1.0 0", " H  1.0 1  68.0 1   0.0 0  2 1 0", " H  1.0 0  68.0 0 120.0 0  2 1 3",
    " H  1.0 0  68.0 0 240.0 0  2 1 3", ""};

TEST_F(ScanJob, SaddleWithoutGradientOnEitherSideWeighsBothEndsAlike) {
    int evaluations = 0;
    const EnergyBody flat = [&evaluations](VecView x, bool, double& heat, bool, VecView gradient, bool wanted) {
        const GeovarRecord& var = GEOVAR;
        for (int i = 1; i <= var.variableCount; ++i) {
            GEOM.geometry(var.variableLocation(2, i), var.variableLocation(1, i)) = x(i);
            if (wanted) gradient(i) = 0.0;
        }
        heat = 0.0;
        ++evaluations;
    };
    const ScanRun r = run(AMMONIA_SADDLE, flat);
    ASSERT_FALSE(r.stopped) << r.listing.back();
    EXPECT_TRUE(r.has("           C1=   0.500C2=   0.500"));
    EXPECT_TRUE(r.has("  REACTANTS AND PRODUCTS SWAPPED AROUND"));
    EXPECT_GT(evaluations, 0);
    // Nothing moves on a flat surface: the estimate is the midpoint of 112 and 68 degrees.
    EXPECT_NEAR(GEOVAR.variableValue(2) * 180.0 / std::acos(-1.0), 90.0, 1e-6);
    EXPECT_NEAR(GEOVAR.variableValue(1), 1.0, 1e-12);
    EXPECT_EQ(REACTN.barStep, 0.0);
}

}  // namespace
}  // namespace quorb::test
