// ITER: the convergers reach the same SCF, the failure at the iteration limit, the density file
// of "OLDENS", the energy-only call, and the per-job state of consecutive jobs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "scf_job_fixture.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

using namespace test;

// The number of counted iterations that "ITER" reports for the last SCF.
int reportedIterations() {
    int count = -1;
    for (const std::string& line : listingLines())
        if (line.rfind(" NO. OF ITERATIONS =", 0) == 0) count = std::stoi(line.substr(20));
    return count;
}

// Every converger and the level shift must lead to the same self-consistent state.
TEST(IterConvergers, SameHeatWithEveryAid) {
    const char* aids[] = {"SHIFT=5", "SHIFT=-2", "PULAY", "CAMP", "CAMP PULAY", "KING SHIFT=3",
                          "ITRY=40"};
    for (const char* aid : aids) {
        SCOPED_TRACE(aid);
        EXPECT_NEAR(evaluate(ethylene(), aid), 15.40481, HEAT_TOLERANCE);
        EXPECT_LT(commutatorNorm(FOKMAT.alphaFock, DENSTY.alphaDensity), 1e-3);
        EXPECT_EQ(MESAGE.scfMessage, 1);
    }
}

// The unrestricted SCF reaches the same triplet with the convergers on both spins.
TEST(IterConvergers, UhfTripletWithEveryAid) {
    const std::vector<Atom> oxygen = {{8, 0, 0, 0}, {8, 1.21, 0, 0}};
    const double plain = evaluate(oxygen, "UHF TRIPLET");
    for (const char* aid : {"PULAY", "CAMP", "SHIFT=5", "CAMP PULAY"}) {
        SCOPED_TRACE(aid);
        EXPECT_NEAR(evaluate(oxygen, std::string("UHF TRIPLET ") + aid), plain, HEAT_TOLERANCE);
        EXPECT_LT(commutatorNorm(FOKMAT.betaFock, DENSTY.betaDensity), 1e-3);
    }
}

// "FILL=" on the highest occupied orbital keeps the ground state; an orbital outside the basis
// is refused.
TEST(IterFill, ChosenOrbitalStaysFilled) {
    EXPECT_NEAR(evaluate(ethylene(), "FILL=6"), 15.40481, HEAT_TOLERANCE);
    for (const char* bad : {"FILL=0", "FILL=13", "FILL=-2"}) {
        SCOPED_TRACE(bad);
        setUpJob(ethylene(), bad);
        double heat = 0.0;
        EXPECT_THROW(COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false), RunStop);
        EXPECT_TRUE(listedExactly(" THE ORBITAL AFTER FILL= MUST LIE BETWEEN 1 AND  12"));
    }
}

// Near a small limit every converger is forced on and the count restarts; the SCF still lands.
TEST(IterConvergers, ForcedConvergersReachTheScf) {
    EXPECT_NEAR(evaluate(methaneAtoms(), "ITRY=12 ITER"), -11.94699, HEAT_TOLERANCE);
    EXPECT_TRUE(listedExactly(" ALL CONVERGERS ARE NOW FORCED ON"));
    EXPECT_TRUE(listedExactly(" AND ITERATION COUNTER RESET"));
    // At least five counted iterations after the reset (the ready counter restarts at -4).
    EXPECT_GE(reportedIterations(), 5);
}

// At least five counted iterations, then one more pass to test the unshifted matrices.
TEST(IterConvergers, MinimumIterationsAndPlLines) {
    evaluate({{1, 0, 0, 0}, {1, 0.74, 0, 0}}, " PL ITER");
    const int iterations = reportedIterations();
    EXPECT_GE(iterations, 5);
    int lines = 0;
    for (const std::string& line : listingLines())
        if (line.rfind(" ITERATION", 0) == 0) {
            ++lines;
            EXPECT_EQ(line.size(), 10u + 3 + 5 + 20 + 9 + 14 + 7 + 13) << line;
            EXPECT_EQ(line.substr(13, 5), " PLS=");
        }
    // The converged iteration ends the loop before its line.
    EXPECT_EQ(lines, iterations - 1);
}

// A restricted SCF has no beta density change: its " PLS=" column keeps the 1.0 that every job
// starts with, also after an unrestricted job left a small beta change behind.
TEST(IterConvergers, RestrictedBetaChangeStartsAtOneInEveryJob) {
    evaluate({{8, 0, 0, 0}, {8, 1.21, 0, 0}}, "UHF TRIPLET");
    evaluate({{1, 0, 0, 0}, {1, 0.74, 0, 0}}, " PL ");
    int lines = 0;
    for (const std::string& line : listingLines())
        if (line.rfind(" ITERATION", 0) == 0) {
            ++lines;
            EXPECT_EQ(line.substr(28, 10), " 0.100E+01") << line;
        }
    EXPECT_GT(lines, 0);
}

// The one-electron print shows the core Hamiltonian that the caller handed over (the
// finite-difference derivative code passes its own), not the record of the last HCORE.
TEST(IterPrints, OneElectronMatrixIsTheArgument) {
    setUpJob({{1, 0, 0, 0}, {1, 0.74, 0, 0}}, "DEBUG 1ELE");
    Mat<double, 3, MAX_ATOMS> xyz;
    GMETRY(GEOM.geometry, xyz);
    HCORE(xyz, HMATRX.coreHamiltonian, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals,
          WMATRX.exchangeIntegrals, ENUCLR.coreRepulsion);
    Vec<double, MAX_PACKED> H = HMATRX.coreHamiltonian;
    HMATRX.coreHamiltonian.fill(0.0);
    double energy = 0.0;
    showingListing([&] {
        ITER(H, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals, WMATRX.exchangeIntegrals,
             energy, true, true);
    });
    ASSERT_TRUE(listedExactly("          ONE-ELECTRON MATRIX AT ENTRANCE TO ITER"));
    ASSERT_NE(H(1), 0.0);
    EXPECT_TRUE(listedWithin(F(H(1), 11, 6)));
    EXPECT_TRUE(listedWithin(F(H(2), 11, 6)));
}

TEST(IterFailure, IterationLimitStopsTheRunWithTheFailureLines) {
    setUpJob(ethylene(), "ITRY=3");
    double heat = 0.0;
    try {
        COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false);
        ADD_FAILURE() << "the SCF failure did not stop the run";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.status, STATUS_ERROR);
    }
    EXPECT_TRUE(listedExactly(std::string(10, ' ') + std::string(13, '"') + "UNABLE TO ACHIEVE SELF-CONSISTENCE"));
    EXPECT_TRUE(listedWithin("          DELTAE= "));
    EXPECT_TRUE(listedWithin("     DELTAP= "));
    EXPECT_EQ(MESAGE.optimiserMessage, 9);
    EXPECT_EQ(MESAGE.scfMessage, 2);
}

// A reaction coordinate suppresses the failure message, not the stop.
TEST(IterFailure, PathSuppressesTheMessageOnly) {
    setUpJob(ethylene(), "ITRY=3");
    PATH.pathAtom = 2;
    double heat = 0.0;
    EXPECT_THROW(COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false), RunStop);
    PATH.pathAtom = 0;
    EXPECT_FALSE(listedWithin("UNABLE TO ACHIEVE SELF-CONSISTENCE"));
    EXPECT_TRUE(listedWithin("DELTAE= "));
}

// A folder of its own with FOR010 pointing at a file in it.
struct DensityFile {
    std::filesystem::path folder;
    std::string path;
    DensityFile() {
        folder = test::newScratchFolder("iter");
        path = (folder / "density").string();
        ::setenv("FOR010", path.c_str(), 1);
    }
    ~DensityFile() {
        ::unsetenv("FOR010");
        std::filesystem::remove_all(folder);
    }
    void write(const std::vector<double>& values) const {
        RecordFile file;
        ASSERT_TRUE(file.open(path, OpenMode::Replace));
        Record record;
        record.put(values.data(), static_cast<int>(values.size()));
        file.write(record);
        file.close();
    }
};

TEST(IterDensityFile, MissingFileGivesAMessageAndStops) {
    DensityFile file;  // never written
    setUpJob(methaneAtoms(), "OLDENS");
    double heat = 0.0;
    try {
        COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false);
        ADD_FAILURE() << "a missing density file did not stop the run";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.status, STATUS_ERROR);
    }
    EXPECT_TRUE(listedWithin("(FOR010) CANNOT BE READ"));
    EXPECT_FALSE(std::filesystem::exists(file.path)) << "the reader must not create the file";
}

TEST(IterDensityFile, TooShortFileGivesAMessageAndStops) {
    DensityFile file;
    file.write({0.5, 0.5, 0.5});  // the alpha density of H2, read for methane
    setUpJob(methaneAtoms(), "OLDENS");
    double heat = 0.0;
    EXPECT_THROW(COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false), RunStop);
    EXPECT_TRUE(listedWithin("(FOR010) HOLDS NO ALPHA DENSITY MATRIX OF 36 VALUES"));
}

// The converged alpha density read back starts the SCF at its end point.
TEST(IterDensityFile, OldDensityStartsAtTheConvergedState) {
    evaluate(methaneAtoms(), "ITER");
    const int fromGuess = reportedIterations();
    const std::vector<double> alpha(DENSTY.alphaDensity.data, DENSTY.alphaDensity.data + 36);
    DensityFile file;
    file.write(alpha);
    EXPECT_NEAR(evaluate(methaneAtoms(), "OLDENS ITER"), -11.94699, HEAT_TOLERANCE);
    EXPECT_EQ(reportedIterations(), 5);
    EXPECT_LT(5, fromGuess);
}

// An energy-only call rebuilds the Fock matrix from the stored densities and iterates nothing.
TEST(IterEnergyOnly, ReproducesTheConvergedEnergy) {
    const double converged = evaluate(methaneAtoms(), "");
    const double energy = ELECT.electronicEnergy;
    const int count = NUMSCF.scfCount;
    double heat = 0.0;
    COMPFG(GEOVAR.variableValue, true, heat, false, GRADNT.gradient, false);
    // Same densities and integrals: the energy changes only by the last iteration's density step.
    EXPECT_NEAR(ELECT.electronicEnergy, energy, 1e-4);
    EXPECT_NEAR(heat, converged, 1e-3);
    EXPECT_EQ(NUMSCF.scfCount, count + 1);
}

// A gradient norm left by an earlier job must not loosen the criterion of the next job.
TEST(IterJobs, GradientNormOfAnEarlierJobIsForgotten) {
    evaluate(methaneAtoms(), "");
    GRADNT.gradientNorm = 300.0;  // as an optimiser of that job leaves it
    evaluate(methaneAtoms(), "");
    EXPECT_EQ(PRECI.scfCriterion, 1.0E-4);
}

// The density records hold nothing of an earlier, larger molecule beyond the molecule's part:
// after ethylene (12 orbitals), the records of methane (8) are zero beyond its 36 elements.
TEST(IterJobs, DensityOfAnEarlierLargerMoleculeIsCleared) {
    evaluate(ethylene(), "UHF");
    evaluate(methaneAtoms(), "UHF");
    const int n = MOLKST.systemOrbitalCount;
    for (int ij = n * (n + 1) / 2 + 1; ij <= MAX_PACKED; ++ij) {
        ASSERT_EQ(DENSTY.totalDensity(ij), 0.0) << ij;
        ASSERT_EQ(DENSTY.alphaDensity(ij), 0.0) << ij;
        ASSERT_EQ(DENSTY.betaDensity(ij), 0.0) << ij;
    }
}

// Two identical jobs with the rapid exit of an optimiser give identical SCFs: the heats of the
// first job's iterations must not end the second job's SCF early.
TEST(IterJobs, RapidExitHistoryIsPerJob) {
    const auto run = [] {
        setUpJob(ethylene(), "ITER");
        Mat<double, 3, MAX_ATOMS> xyz;
        GMETRY(GEOM.geometry, xyz);
        HCORE(xyz, HMATRX.coreHamiltonian, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals,
              WMATRX.exchangeIntegrals, ENUCLR.coreRepulsion);
        SCFTYP.rapidScfExit = true;  // as the default optimiser sets it
        SCFTYP.lowestHeat = 15.40481 + 100.0;
        double energy = 0.0;
        showingListing([&] {
            ITER(HMATRX.coreHamiltonian, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals,
                 WMATRX.exchangeIntegrals, energy, true, true);
        });
        SCFTYP.rapidScfExit = false;
        return std::pair<double, int>(energy, reportedIterations());
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(second.second, first.second);
    EXPECT_EQ(second.first, first.first);
}

}  // namespace
}  // namespace quorb
