// COMPFG and ITER on small molecules at fixed geometries: heats of formation against values
// computed independently from the same formulas, open shells, the SCF failure, the density file.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "common/services.hpp"
#include "electronic/electronic.hpp"
#include "scf_job_fixture.hpp"

namespace quorb {
namespace {

using namespace test;

// Reference heats, orbital and total energies: an independent evaluation of the same NDDO
// formulas and published parameters (a separate script, written apart from this program),
// agreeing within HEAT_TOLERANCE; the SCF is checked as self-consistent through FP - PF.
TEST(CompfgHeat, ReferenceMolecules) {
    struct Case {
        const char* name;
        std::vector<Atom> atoms;
        const char* keywords;
        double heat;
    };
    const std::vector<Case> cases = {
        {"H2 MNDO", {{1, 0, 0, 0}, {1, 0.74, 0, 0}}, "", 2.82814},
        {"H2 PM3", {{1, 0, 0, 0}, {1, 0.74, 0, 0}}, "PM3", -12.70923},
        {"CH4 MNDO", methaneAtoms(), "", -11.94699},
        {"C2H4 MNDO", ethylene(), "", 15.40481},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(evaluate(c.atoms, c.keywords), c.heat, HEAT_TOLERANCE);
        EXPECT_LT(commutatorNorm(FOKMAT.alphaFock, DENSTY.alphaDensity), 1e-3);
    }
}

// Reference values as for ReferenceMolecules: an independent evaluation of the same formulas.
TEST(CompfgHeat, MethaneEnergies) {
    evaluate(methaneAtoms(), "");
    EXPECT_NEAR(VECTOR.alphaEnergies(4), -13.87277, 1e-4);  // HOMO
    EXPECT_NEAR(ELECT.electronicEnergy, -388.607546, 1e-4);
    EXPECT_NEAR(ENUCLR.coreRepulsion, 203.516180, 1e-5);
    // The closed shell's density holds the eight valence electrons.
    double trace = 0.0;
    for (int i = 1; i <= 8; ++i) trace += DENSTY.totalDensity(packedIndex(i, i));
    EXPECT_NEAR(trace, 8.0, 1e-10);
}

// A lone hydrogen atom has no electronic energy beyond its own one-centre energy, so the heat is
// the tabulated heat of the atom.
TEST(CompfgHeat, LoneHydrogenAtomByUhf) {
    for (const char* method : {"MNDO", "AM1", "PM3"}) {
        SCOPED_TRACE(method);
        EXPECT_NEAR(evaluate({{1, 0, 0, 0}}, std::string(method) + " UHF"), 52.102, 1e-9);
    }
}

TEST(CompfgHeat, UhfOnClosedShellHydrogenEqualsRhf) {
    const double rhf = evaluate({{1, 0, 0, 0}, {1, 0.74, 0, 0}}, "");
    const double uhf = evaluate({{1, 0, 0, 0}, {1, 0.74, 0, 0}}, "UHF");
    EXPECT_NEAR(uhf, rhf, 1e-4);
    // The spins part only within the density criterion of the SCF, 0.05 x sqrt(1e-4).
    EXPECT_NEAR(DENSTY.alphaDensity(1), DENSTY.betaDensity(1), 5e-4);
}

TEST(CompfgHeat, UhfTripletOxygenConverges) {
    evaluate({{8, 0, 0, 0}, {8, 1.21, 0, 0}}, "UHF TRIPLET");
    EXPECT_EQ(MESAGE.scfMessage, 1);
    EXPECT_LT(commutatorNorm(FOKMAT.alphaFock, DENSTY.alphaDensity), 1e-3);
    EXPECT_LT(commutatorNorm(FOKMAT.betaFock, DENSTY.betaDensity), 1e-3);
    double alpha = 0.0, beta = 0.0;
    for (int i = 1; i <= 8; ++i) {
        alpha += DENSTY.alphaDensity(packedIndex(i, i));
        beta += DENSTY.betaDensity(packedIndex(i, i));
    }
    EXPECT_NEAR(alpha, 7.0, 1e-8);
    EXPECT_NEAR(beta, 5.0, 1e-8);
}

// H2 in internal coordinates with its bond length as the one variable.
void setUpHydrogenWithVariable(const std::string& keywords) {
    setUpJob({{1, 0, 0, 0}, {1, 1.0, 0, 0}}, keywords);
    GEOKST.bondPartner(1) = 0;  // internal coordinates
    GEOKST.bondPartner(2) = 1;
    GEOVAR.variableCount = 1;
    GEOVAR.variableLocation(1, 1) = 2;  // atom 2
    GEOVAR.variableLocation(2, 1) = 1;  // its bond length
}

TEST(CompfgVariables, ValuesGoIntoTheGeometry) {
    setUpHydrogenWithVariable("");
    Vec<double, MAX_VARIABLES> values;
    values(1) = 0.74;
    double heat = 0.0;
    showingListing([&] { COMPFG(values, true, heat, true, GRADNT.gradient, false); });
    EXPECT_NEAR(heat, 2.82814, HEAT_TOLERANCE);
    EXPECT_EQ(GEOM.geometry(1, 2), 0.74);
    // Without a new geometry nothing is recomputed: the heat stays that of 0.74 Angstrom.
    values(1) = 0.80;
    double again = 0.0;
    COMPFG(values, false, again, true, GRADNT.gradient, false);
    EXPECT_EQ(again, heat);
    EXPECT_EQ(GEOM.geometry(1, 2), 0.80);
}

// No electrons: no SCF, the heat is the core-core term and the atomic terms alone; for a bare
// proton that is the heat of the H atom minus 23.061 x its isolated-atom energy (-11.906276 eV
// in MNDO).
TEST(CompfgVariables, NoElectronsNoScf) {
    const int before = NUMSCF.scfCount;
    const double heat = evaluate({{1, 0, 0, 0}}, "CHARGE=1");
    EXPECT_NEAR(heat, 52.102 + 23.061 * 11.906276, 1e-9);
    EXPECT_EQ(ELECT.electronicEnergy, 0.0);
    EXPECT_EQ(NUMSCF.scfCount, before);
}

// Formamide with its NH2 group in the molecular plane or turned by 90 degrees.
std::vector<Atom> formamide(bool twisted) {
    const double pi = std::acos(-1.0);
    const double cn = 1.36, ux = std::cos(2 * pi / 3), uy = std::sin(2 * pi / 3);  // C->N direction
    const double nx = cn * ux, ny = cn * uy;
    // N->H at 120 degrees to N->C: 0.5 u along the bond plus 0.866 across it.
    const double across = std::sqrt(0.75), r = 1.01;
    std::vector<Atom> atoms = {{8, 1.22, 0, 0}, {6, 0, 0, 0}, {7, nx, ny, 0},
                               {1, 1.09 * std::cos(4 * pi / 3), 1.09 * std::sin(4 * pi / 3), 0}};
    for (double side : {1.0, -1.0}) {
        // In the plane the perpendicular is (-uy, ux, 0); twisted it is the z axis.
        const double px = twisted ? 0.0 : -uy * side, py = twisted ? 0.0 : ux * side, pz = twisted ? side : 0.0;
        atoms.push_back({1, nx + r * (0.5 * ux + across * px), ny + r * (0.5 * uy + across * py), r * across * pz});
    }
    return atoms;
}

TEST(CompfgPeptide, TorsionTermFollowsTheDihedral) {
    for (bool twisted : {false, true}) {
        SCOPED_TRACE(twisted ? "twisted" : "planar");
        const double without = evaluate(formamide(twisted), "NOMM");
        const double with = evaluate(formamide(twisted), "MMOK");
        // Two entries per N-H: both O-C-N-H dihedrals are 0/180 degrees or +-90 degrees.
        EXPECT_EQ(MOLMEC.peptideLinkCount, 4);
        EXPECT_NEAR(with - without, twisted ? 4 * 6.1737 : 0.0, 1e-6);
        // The lowest heat of the job leaves the torsion term out.
        EXPECT_NEAR(SCFTYP.lowestHeat, without, 1e-6);
    }
}

// The coordinate debug print shows the input coordinates as the variables set them, before the
// saddle search's pull in the Cartesian conversion moves them (here atom 2 from 0.74 to 0.90
// Angstrom: 0.1 short of the other end point at 1.0).
TEST(CompfgPrint, InputCoordinatesPrecedeThePull) {
    setUpJob({{1, 0, 0, 0}, {1, 0.74, 0, 0}}, "DEBUG COMPFG");
    REACTN = ReactnRecord{};
    REACTN.barStep = 0.1;
    REACTN.otherGeometry(1, 2) = 1.0;
    heatOfJob();
    REACTN = ReactnRecord{};
    const auto& lines = listingLines();
    const auto internal = std::find(lines.begin(), lines.end(), " INTERNAL COORDS");
    const auto cartesian = std::find(lines.begin(), lines.end(), " CARTESIAN COORDS");
    ASSERT_TRUE(internal != lines.end() && cartesian != lines.end() && cartesian - internal == 4);
    EXPECT_EQ(*(internal + 3), "    0.740000    0.000000    0.000000");
    EXPECT_EQ(*(cartesian + 3), "     0.900000000     0.000000000     0.000000000");
}

TEST(Chrge, ClosedShellHydrogenMolecule) {
    evaluate({{1, 0, 0, 0}, {1, 0.74, 0, 0}}, "");
    Vec<double, MAX_ATOMS> population;
    CHRGE(DENSTY.totalDensity, population);
    // Equal shares up to the SCF's convergence of the density.
    EXPECT_NEAR(population(1), 1.0, 1e-6);
    EXPECT_NEAR(population(2), 1.0, 1e-6);
}

}  // namespace
}  // namespace quorb
