// The final results with every analysis asked for leave the records of the SCF as they found
// them, bit for bit: later readers of the job (the Green's-function and potential-fit code, the
// next point of a path, the force matrix, the start density of the next SCF) see the SCF's
// orbitals, densities, Fock matrices, core Hamiltonian, integrals and molecule constants.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis_fixture.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "results/archive.hpp"
#include "results/results.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

using namespace analysistest;

// Compares raw bytes instead of values, so 0.0 and -0.0 count as different and a NaN with
// unchanged bits counts as equal; == on doubles would get both the other way round.
template <class T, int N>
bool same(const Vec<T, N>& a, const Vec<T, N>& b) {
    return std::memcmp(a.data, b.data, sizeof(a.data)) == 0;
}

// Copies of the records that must come back unchanged.
struct Snapshot {
    // The initialisers copy the global records at the moment a Snapshot is constructed, so it has
    // to be built after the SCF has filled them and before WRITMO runs.
    VectorRecord vector = VECTOR;
    DenstyRecord density = DENSTY;
    FokmatRecord fock = FOKMAT;
    HmatrxRecord core = HMATRX;
    WmatrxRecord integrals = WMATRX;
    MolkstRecord molecule = MOLKST;
};

// Goes field by field, so a mismatch names the field that moved and padding bytes between members
// cannot fail the test. A field added to the record is not checked until it gets a line here.
void expectMoleculeUnchanged(const MolkstRecord& a, const MolkstRecord& b) {
    EXPECT_EQ(a.realAtomCount, b.realAtomCount);
    EXPECT_TRUE(same(a.realAtomElement, b.realAtomElement));
    EXPECT_TRUE(same(a.firstOrbital, b.firstOrbital));
    EXPECT_TRUE(same(a.lastSpOrbital, b.lastSpOrbital));
    EXPECT_TRUE(same(a.lastOrbital, b.lastOrbital));
    EXPECT_EQ(a.systemOrbitalCount, b.systemOrbitalCount);
    EXPECT_EQ(a.electronCount, b.electronCount);
    EXPECT_EQ(a.alphaElectronCount, b.alphaElectronCount);
    EXPECT_EQ(a.betaElectronCount, b.betaElectronCount);
    EXPECT_EQ(a.doublyOccupiedLevels, b.doublyOccupiedLevels);
    EXPECT_EQ(a.filledPlusPartlyFilledLevels, b.filledPlusPartlyFilledLevels);
    EXPECT_EQ(std::memcmp(&a.partlyFilledOccupancy, &b.partlyFilledOccupancy, sizeof(double)), 0);
}

// Gives each test a scratch folder for the files the final results write, and keeps the log in
// memory.
class AnalysesLeaveTheScf : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test::newScratchFolder("quorb_analyses");
        // The environment must name these paths before WRITMO runs. SHUTDOWN is the operator-stop
        // file, so pointing it into the new folder keeps a stray one elsewhere from being found.
        // env_ owns the settings and holds them until TearDown.
        for (const char* name : {"FOR010", "FOR011", "FOR012", "FOR013", "SHUTDOWN"})
            env_.push_back(std::make_unique<test::ScopedEnv>(name, (folder_ / name).string()));
        resetArchiveState();
    }
    void TearDown() override {
        resetArchiveState();
        unit(LOG_UNIT).close();
        env_.clear();
    }
    // Needs a finished SCF in the records; it sets both messages itself, so every case enters
    // WRITMO with the same values.
    void finalResults() {
        unit(LOG_UNIT).openMemory();
        MESAGE.optimiserMessage = 1;
        MESAGE.scfMessage = 1;
        double start = SECOND();
        double heat = 0.0;
        WRITMO(start, heat);
    }
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<test::ScopedEnv>> env_;
};

TEST_F(AnalysesLeaveTheScf, RecordsComeBackBitForBit) {
    struct Case {
        const char* name;
        std::vector<test::Atom> atoms;
        const char* keywords;
        bool unrestricted;
    };
    const std::vector<Case> cases = {
        {"RHF water", water(), "MULLIK GRAPH BONDS LOCAL ENPART PI", false},
        {"UHF methyl", methyl(), "UHF GRAPH BONDS LOCAL ENPART PI", true},
        {"half-electron doublet", methyl(), "MULLIK GRAPH BONDS LOCAL ENPART PI", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scf(c.atoms, c.keywords);
        // Held on the heap because the six records together are large fixed-size arrays.
        const auto before = std::make_unique<Snapshot>();
        finalResults();
        // These three lines show that GRAPH, ENPART and LOCAL really ran; had the keywords been
        // ignored, the comparisons below would pass without testing anything.
        EXPECT_TRUE(test::listedExactly(std::string(10, ' ') + " DATA FOR GRAPH WRITTEN TO DISK"));
        EXPECT_TRUE(test::listedWithin(" ETOT (EONE + ETWO)"));
        EXPECT_TRUE(test::listedExactly(std::string(20, ' ') + " LOCALIZED ORBITALS "));

        EXPECT_TRUE(same(VECTOR.alphaCoefficients, before->vector.alphaCoefficients));
        EXPECT_TRUE(same(VECTOR.alphaEnergies, before->vector.alphaEnergies));
        EXPECT_TRUE(same(VECTOR.betaCoefficients, before->vector.betaCoefficients));
        EXPECT_TRUE(same(VECTOR.betaEnergies, before->vector.betaEnergies));
        EXPECT_TRUE(same(DENSTY.totalDensity, before->density.totalDensity));
        EXPECT_TRUE(same(DENSTY.betaDensity, before->density.betaDensity));
        // The unrestricted case cannot use the snapshot for alphaDensity, since a difference may
        // round to other last bits than the SCF's own sum. Exact equality still holds: the same
        // subtraction of the same operands is repeated, and both operands were just shown to match
        // the SCF's.
        if (c.unrestricted) {
            // The spin print leaves alphaDensity as totalDensity - betaDensity.
            for (int ij = 1; ij <= MAX_PACKED; ++ij)
                EXPECT_EQ(DENSTY.alphaDensity(ij), DENSTY.totalDensity(ij) - DENSTY.betaDensity(ij));
        } else {
            EXPECT_TRUE(same(DENSTY.alphaDensity, before->density.alphaDensity));
        }
        EXPECT_TRUE(same(FOKMAT.alphaFock, before->fock.alphaFock));
        EXPECT_TRUE(same(FOKMAT.betaFock, before->fock.betaFock));
        EXPECT_TRUE(same(HMATRX.coreHamiltonian, before->core.coreHamiltonian));
        EXPECT_TRUE(same(WMATRX.twoElectronIntegrals, before->integrals.twoElectronIntegrals));
        EXPECT_TRUE(same(WMATRX.exchangeIntegrals, before->integrals.exchangeIntegrals));
        // The methyl cases have an odd electron count (4 + 3 x 1 = 7), so they also cover
        // occupations that are not a plain closed shell.
        expectMoleculeUnchanged(MOLKST, before->molecule);
    }
}

}  // namespace
}  // namespace quorb
