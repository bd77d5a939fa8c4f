// COMPFG and ITER on small molecules at fixed geometries: heats of formation against values
// computed independently from the same formulas, open shells, the SCF failure, the density file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "parameter_fixture.hpp"

namespace quorb {
namespace {

using namespace test;

// One evaluation as the single-SCF job makes it.
double singlePoint(std::initializer_list<Atom> atoms, const std::string& keywords) {
    startJob(atoms, keywords + " 1SCF NOINTER");
    GEOVAR = GeovarRecord{};
    GEOSYM = GeosymRecord{};
    MOLDAT(0);
    LAST.finalCalculation = 1;
    SCFTYP.lowestHeat = 0.0;
    SCFTYP.rapidScfExit = false;
    double heat = 0.0;
    try {
        COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false);
    } catch (const RunStop&) {
        for (const std::string& line : listingLines()) ADD_FAILURE() << line;
        throw;
    }
    return heat;
}

TEST(Compfg, H2) {
    EXPECT_NEAR(singlePoint({{1, 0, 0, 0}, {1, 0.74, 0, 0}}, "MNDO"), 2.82814, 1e-3);
}

}  // namespace
}  // namespace quorb
