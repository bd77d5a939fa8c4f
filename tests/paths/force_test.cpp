// The force calculation in the test process: the genuine frequencies of small molecules agree
// with those of a Hessian built here from central differences of heats alone; the force matrix
// and the dipole derivatives are invariant under a translation of the molecule; a real atom
// without mass stops the run after the matrix with a complete restart file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/fmatrx.hpp"
#include "common/geometry.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "force_fixture.hpp"
#include "geometry/geometry.hpp"
#include "paths/paths.hpp"
#include "paths/vibrations.hpp"

namespace quorb::test {
namespace {

using gradtest::ZLine;

struct MoleculeCase {
    const char* name;
    std::vector<ZLine> lines;
};

// Geometries near their MNDO minima (bond lengths in Angstrom, angles in degrees).
std::vector<MoleculeCase> molecules() {
    return {
        {"water", {{8}, {1, 0.943, 0, 0, 1, 0, 0}, {1, 0.943, 106.8, 0, 1, 2, 0}}},
        {"formaldehyde",
         {{6}, {8, 1.217, 0, 0, 1, 0, 0}, {1, 1.106, 123.5, 0, 1, 2, 0}, {1, 1.106, 123.5, 180.0, 1, 2, 3}}},
        {"ammonia",
         {{7},
          {1, 1.006, 0, 0, 1, 0, 0},
          {1, 1.006, 105.3, 0, 1, 2, 0},
          {1, 1.006, 105.3, 111.7, 1, 2, 3}}},
    };
}

std::vector<double> forceCoordinates() {
    std::vector<double> xyz;
    for (int ia = 1; ia <= MOLKST.realAtomCount; ++ia)
        for (int c = 1; c <= 3; ++c) xyz.push_back(COORD.vibrationCoordinates(c, ia));
    return xyz;
}

std::vector<double> masses() {
    std::vector<double> m;
    for (int ia = 1; ia <= MOLKST.realAtomCount; ++ia) m.push_back(ATMASS.atomMass(ia));
    return m;
}

TEST(ForceCalculation, GenuineFrequenciesAgreeWithAHessianOfHeats) {
    for (const MoleculeCase& c : molecules()) {
        SCOPED_TRACE(c.name);
        ForceFiles files("force");
        setUpForceJob(c.lines, "FORCE LET");
        gradtest::showingListing([] { FORCE(); });
        const int count = VIBRAT.vibrationCount;
        ASSERT_EQ(count, 3 * MOLKST.realAtomCount - 6);
        std::vector<double> genuine(VIBRAT.vibrationFrequencies.data, VIBRAT.vibrationFrequencies.data + count);

        // Reference: the same molecule, every coordinate displaced by 0.005 Angstrom; the
        // 3N-6 highest frequencies are the vibrations.
        std::vector<double> reference = hessianFrequencies(forceCoordinates(), masses(), 0.005);
        std::sort(reference.begin(), reference.end());
        reference.erase(reference.begin(), reference.end() - count);
        std::sort(genuine.begin(), genuine.end());
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            // The two methods differ by the finite-difference errors of both (of the order of
            // the step squared) and by the program's rounded unit constants (a few 1e-4).
            EXPECT_NEAR(genuine[i], reference[i], 1.0E-3 * std::abs(reference[i]) + 0.5);
        }
    }
}

// The force matrix and the dipole derivatives of a neutral molecule do not change when every
// atom moves by the same amount, so their sums over the atoms vanish for every row and
// direction. Tolerance: the SCF ends anywhere within its pseudo-diagonalisation's smallest
// rotation (about 1e-7 in the density), which leaves about 1e-4 kcal/mol/A in each gradient;
// over the 1/120 A step that is some 1e-5 of the largest element, and 1e-4 debye/A in the
// dipole derivatives.
TEST(ForceCalculation, TranslationLeavesTheMatrixAndTheDipoleUnchanged) {
    ForceFiles files("fmat");
    setUpForceJob(molecules()[1].lines, "FORCE");
    GMETRY(GEOM.geometry, COORD.vibrationCoordinates);
    int vibrations = 6;
    double heat = 0.0;
    Mat<double, 3, MAX_FORCE_COORDINATES> dipole;
    gradtest::showingListing([&] { FMAT(FMATRX.packedMatrix, vibrations, -1.0, -1.0, dipole, heat); });
    EXPECT_EQ(vibrations, 6);
    const int N = MOLKST.realAtomCount;
    const int n3 = 3 * N;
    const auto F = [](int r, int c) { return FMATRX.packedMatrix(packedIndexAny(r, c)); };
    double largest = 0.0;
    for (int r = 1; r <= n3; ++r)
        for (int c = 1; c <= n3; ++c) largest = std::max(largest, std::abs(F(r, c)));
    for (int r = 1; r <= n3; ++r)
        for (int direction = 1; direction <= 3; ++direction) {
            double sum = 0.0;
            for (int b = 1; b <= N; ++b) sum += F(r, 3 * (b - 1) + direction);
            EXPECT_LT(std::abs(sum), 5.0E-5 * largest) << "row " << r << " direction " << direction;
        }
    for (int component = 1; component <= 3; ++component)
        for (int direction = 1; direction <= 3; ++direction) {
            double sum = 0.0;
            for (int b = 1; b <= N; ++b) sum += dipole(component, 3 * (b - 1) + direction);
            EXPECT_LT(std::abs(sum), 1.0E-3) << component << " " << direction;
        }
    // The geometry is left in Cartesian form over the real atoms, one variable per coordinate.
    EXPECT_EQ(GEOKST.bondPartner(1), 99);
    EXPECT_EQ(GEOVAR.variableCount, n3);
}

TEST(ForceCalculation, AnAtomWithoutMassStopsWithACompleteRestartFile) {
    ForceFiles files("zeromass");
    setUpForceJob(molecules()[0].lines, "FORCE");
    ATMASS.atomMass(2) = 0.0;
    GMETRY(GEOM.geometry, COORD.vibrationCoordinates);
    int vibrations = 3;
    double heat = -60.0;
    Mat<double, 3, MAX_FORCE_COORDINATES> dipole;
    EXPECT_THROW(FMAT(FMATRX.packedMatrix, vibrations, -1.0, -1.0, dipole, heat), RunStop);
    EXPECT_EQ(listingCount(" AT LEAST ONE ATOM HAS A ZERO MASS. A RESTART"), 1);
    EXPECT_EQ(listingCount(" FILE HAS BEEN WRITTEN AND THE JOB STOPPED"), 1);
    EXPECT_EQ(listingCount(" STEP:"), 9);  // every line first: masses are tested at the end

    // The file holds all nine lines.
    double time = 0.0, readHeat = 0.0;
    int done = 0, word = -1;
    Vec<double, MAX_FORCE_COORDINATES * MAX_FORCE_COORDINATES> work;
    Vec<double, MAX_FORCE_COORDINATES> kept, xyz;
    Vec<double, FMATRX_SIZE> F;
    Mat<double, 3, MAX_FORCE_COORDINATES> readDipole;
    FORSAV(time, readDipole, done, F, xyz, 9, readHeat, work, word, kept);
    EXPECT_EQ(done, 9);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(readHeat, -60.0);
    for (int k = 1; k <= 45; ++k) EXPECT_EQ(F(k), FMATRX.packedMatrix(k));
}

}  // namespace
}  // namespace quorb::test
