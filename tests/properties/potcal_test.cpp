// The charge fit as the driver runs it: the dipole target is that of the SCF and geometry as they
// stand, not a dipole an earlier calculation left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/dipole.hpp"
#include "common/services.hpp"
#include "electronic/scf_job_fixture.hpp"
#include "properties/esp_routines.hpp"
#include "results/results.hpp"
#include "support/scratch.hpp"

namespace quorb::test {
namespace {

TEST(Potcal, DipoleTargetIsTheDipoleOfTheCurrentScf) {
    const ScopedCurrentFolder here(newScratchFolder("esp-potcal"));  // the kernels' dump goes there
    evaluate({O_, H1_, H2_}, "ESP DIPOLE");
    // The dipole of this SCF, as the final results would give it.
    Vec<double, MAX_ATOMS> population, charges;
    CHRGE(DENSTY.totalDensity, population);
    for (int ia = 1; ia <= 3; ++ia) charges(ia) = CORE.coreCharge(MOLKST.realAtomElement(ia)) - population(ia);
    Mat<double, 3, MAX_ATOMS> xyz;
    for (int ia = 1; ia <= 3; ++ia)
        for (int r = 1; r <= 3; ++r) xyz(r, ia) = GEOM.geometry(r, ia);
    Vec<double, 3> unused;
    DIPOLE(DENSTY.totalDensity, charges, xyz, unused, 0);
    const Vec<double, 3> scf = DIPSTO.dipoleVector;
    // A dipole left by an earlier calculation in another frame.
    DIPSTO.dipoleVector(1) = 9.0;
    DIPSTO.dipoleVector(2) = -9.0;
    DIPSTO.dipoleVector(3) = 9.0;

    POTESP.surfacePointCount = 0;
    for (double scale : {1.4, 1.6}) SURFAC(scale, 1.0, 1);
    ASSERT_TRUE(POTCAL());
    double D[3] = {0, 0, 0};
    for (int i = 1; i <= 3; ++i)
        for (int r = 0; r < 3; ++r)
            D[r] += ESPF.fitCharges(i) * ABC.espAtomCoordinates(r + 1, i) / BOHR_ANGSTROM * DEBYE_PER_ELECTRON_BOHR;
    // The constraint rows are met to rounding; the component normal to the plane of the atoms is
    // no constraint, and the SCF has none either.
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(D[r], scf(r + 1), 1e-10) << r;
    EXPECT_GT(std::hypot(D[0], D[1]), 1.0);
}

}  // namespace
}  // namespace quorb::test
