// Job reader, called in process on a memory deck: the variables that "OLDGEO" makes after a job
// in Cartesian variables, and the Cartesian variables of a polymer's real atoms. Expected values
// come from the hand construction of the geometries (bond lengths, angles, centres).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "control/control.hpp"

namespace quorb {
namespace {

// Same arithmetic through a conversion and back: a few hundred epsilon of the values.
constexpr double ROUND_TRIP = 1.0e-12;

class ReadmoTest : public ::testing::Test {
protected:
    void SetUp() override {
        GEOKST = GeokstRecord{};
        GEOM = GeomRecord{};
        GEOVAR = GeovarRecord{};
        GEOSYM = GeosymRecord{};
        PATH = PathRecord{};
        MOLKST = MolkstRecord{};
        listing().openMemory();
    }
    void TearDown() override {
        listing().close();
        unit(DECK_UNIT).close();
        NUMCAL.jobNumber = 0;
    }
    void deck(const std::vector<std::string>& lines) {
        TextFile& d = unit(DECK_UNIT);
        d.openMemory();
        for (const auto& l : lines) d.line(padRight(l, DECK_LINE_LENGTH));
        d.rewind();
    }
    void readJob(int job) {
        beginJob(job);
        try {
            READMO();
        } catch (const RunStop& stop) {
            FAIL() << "stopped with status " << stop.status;
        }
    }
};

TEST_F(ReadmoTest, OldGeometryAfterCartesianJobMakesInternalVariables) {
    deck({" 0SCF XYZ NOLOG", " water", " ", " O", " H  0.96 1", " H  0.96 1  105.0 1  0.0 0  1 2", "",
          " 0SCF OLDGEO NOLOG", " water again", " "});
    readJob(1);
    ASSERT_EQ(GEOKST.bondPartner(1), 99) << "the first job runs in Cartesian coordinates";
    readJob(2);
    const GeovarRecord& var = GEOVAR;
    ASSERT_EQ(var.variableCount, 3);
    const double expected[3] = {0.96, 0.96, 105.0 * std::acos(-1.0) / 180.0};
    const int location[3][2] = {{2, 1}, {3, 1}, {3, 2}};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(var.variableLocation(1, k), location[k - 1][0]);
        EXPECT_EQ(var.variableLocation(2, k), location[k - 1][1]);
        EXPECT_NEAR(var.variableValue(k), expected[k - 1], ROUND_TRIP);
        EXPECT_DOUBLE_EQ(var.variableValue(k), GEOM.geometry(var.variableLocation(2, k), var.variableLocation(1, k)));
    }
    EXPECT_NE(GEOKST.bondPartner(1), 99);
}

TEST_F(ReadmoTest, CartesianVariablesOfAPolymerTakeTheRealAtomsOnly) {
    deck({" 0SCF XYZ NOLOG", " H2 chain", " ", " H", " H  0.74 1", " Tv 2.0 0 180.0 0 0.0 0 1 2", ""});
    readJob(1);
    EXPECT_EQ(GEOKST.atomCount, 2);
    EXPECT_EQ(GEOKST.atomElement(1), 1);
    EXPECT_EQ(GEOKST.atomElement(2), 1);
    ASSERT_EQ(GEOVAR.variableCount, 1);
    EXPECT_EQ(GEOVAR.variableLocation(1, 1), 2);
    EXPECT_EQ(GEOVAR.variableLocation(2, 1), 1);
    // Centred on the two atoms: x = 0.74 - 0.37.
    EXPECT_NEAR(GEOVAR.variableValue(1), 0.37, ROUND_TRIP);
    EXPECT_NEAR(GEOM.geometry(1, 1), -0.37, ROUND_TRIP);
}

}  // namespace
}  // namespace quorb
