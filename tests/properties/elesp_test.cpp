// The potential of an SCF wavefunction at the sampling points: the Gaussian basis and its grouping,
// the de-orthogonalised density (its electron count for closed shells, partly filled levels and
// both spin sets of UHF), the far field of neutral and charged molecules, the refusal of a
// singular overlap matrix, and the restart of the kernels from a dump cut at either stage.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "electronic/scf_job_fixture.hpp"
#include "properties/esp_routines.hpp"
#include "support/scratch.hpp"

namespace quorb::test {
namespace {

const std::vector<Atom> WATER = {O_, H1_, H2_};
const double NH = 1.03 / std::sqrt(3.0);
const std::vector<Atom> AMMONIUM = {{7, 0, 0, 0}, {1, NH, NH, NH}, {1, -NH, -NH, NH}, {1, -NH, NH, -NH}, {1, NH, -NH, -NH}};

// The SCF of the molecule, then the atoms of the potential fit.
void scfOf(const std::vector<Atom>& atoms, const std::string& keywords) {
    evaluate(atoms, keywords);
    fillEspAtoms();
}

// Every test runs in a folder of its own, where the kernels write their dump.
class Elesp : public ::testing::Test {
  protected:
    ScopedCurrentFolder here_{newScratchFolder("esp-elesp")};
};

TEST_F(Elesp, WaterBasisInTheThreeTermTable) {
    scfOf(WATER, "ESP STO3G");
    fillBoysTable();
    SETUP3();
    int nBasis = 0, nS = 0, NS = 0, nPx = 0;
    buildEspBasis(3, nBasis, nS, NS, nPx);
    EXPECT_EQ(nBasis, 6);  // O: s, px, py, pz; H: s; H: s
    EXPECT_EQ(NS, 9);
    EXPECT_EQ(nPx, 3);
    EXPECT_EQ(nS, 3);
    const int byType[] = {1, 5, 6, 2, 3, 4};
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(INDX.orbitalsByType(j), byType[j - 1]) << j;
    // Grouped primitives: the s block, then px, py, pz; the oxygen s (n = 2) exponents scaled by
    // the square of its Slater exponent.
    for (int q = 1; q <= 18; ++q) EXPECT_EQ(ESPC.primitiveAxis(q), q <= 9 ? 0 : (q - 10) / 3 + 1) << q;
    EXPECT_DOUBLE_EQ(ESPC.primitiveExponent(1), 2.581578398 * EXPONT.ZS(8) * EXPONT.ZS(8));
    EXPECT_DOUBLE_EQ(ESPC.primitiveExponent(4), 2.227660584 * EXPONT.ZS(1) * EXPONT.ZS(1));
    EXPECT_DOUBLE_EQ(ESPC.primitiveExponent(10), 0.9192379002 * EXPONT.ZP(8) * EXPONT.ZP(8));
}

// trace(P S) over the basis, the number of electrons the density holds.
double electronsOfEspDensity() {
    const int n = MOLKST.systemOrbitalCount;
    double trace = 0.0;
    for (int I = 1; I <= n; ++I)
        for (int J = 1; J <= n; ++J)
            trace += ESPF.espDensity(INDX.orbitalsByType(I), INDX.orbitalsByType(J)) * ESPC.overlapMatrix(J, I);
    return trace;
}

TEST_F(Elesp, DeorthogonalisedDensityKeepsTheElectrons) {
    const struct {
        const char* name;
        std::vector<Atom> atoms;
        const char* keywords;
        int electrons;
    } cases[] = {
        {"closed shell, six terms", WATER, "ESP", 8},
        {"closed shell, three terms", WATER, "ESP STO3G", 8},
        {"partly filled level", WATER, "ESP CHARGE=1", 7},
        {"both spin sets of UHF", WATER, "ESP CHARGE=1 UHF", 7},
        {"UHF triplet", {{8, 0, 0, 0}, {8, 1.21, 0, 0}}, "ESP UHF TRIPLET", 12},
        {"cation", AMMONIUM, "ESP CHARGE=1 AM1", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scfOf(c.atoms, c.keywords);
        POTESP.surfacePointCount = 0;
        ASSERT_TRUE(ELESP());
        // S^(-1/2) P S^(-1/2) S has the trace of P: the same arithmetic in another order.
        EXPECT_NEAR(electronsOfEspDensity(), c.electrons, 1e-10);
    }
}

TEST_F(Elesp, FarFieldIsTheNetChargeThenTheFirstMoment) {
    // What is left of R V(R) after the net charge falls as R^-p: p = 1 for the dipole of water;
    // p = 3 for tetrahedral ammonium about its centre, which has neither dipole nor quadrupole.
    const struct {
        const char* name;
        std::vector<Atom> atoms;
        const char* keywords;
        double charge;
        int power;
    } cases[] = {{"water", WATER, "ESP", 0.0, 1}, {"ammonium", AMMONIUM, "ESP CHARGE=1", 1.0, 3}};
    const double distances[] = {50.0, 100.0, 200.0};  // Angstrom
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scfOf(c.atoms, c.keywords);
        const double direction[3] = {0.48, -0.6, 0.64};  // a unit vector
        POTESP.surfacePointCount = 3;
        for (int k = 1; k <= 3; ++k)
            for (int r = 1; r <= 3; ++r) ESPWRK.espPoints(r, k) = distances[k - 1] * direction[r - 1];
        ASSERT_TRUE(ELESP());
        double rest[3];
        for (int k = 1; k <= 3; ++k) {
            const double R = distances[k - 1] / BOHR_ANGSTROM;
            rest[k - 1] = R * ESPWRK.espPotential(k) - c.charge;
            // A dipole of a few tenths of an electron-bohr over R at most.
            EXPECT_NEAR(R * ESPWRK.espPotential(k), c.charge, 1.0 / R) << distances[k - 1];
        }
        // Each doubling of R divides the rest by 2^p, to the next order in the molecule's size
        // over R (about 1 in 50 at 50 Angstrom). For ammonium the dipole that the SCF's
        // convergence leaves (about 1E-6 electron-bohr) is a tenth of the octupole term at 200
        // Angstrom: there the rest must only fall faster than a quadrupole's.
        const double ratio = std::pow(0.5, c.power);
        ASSERT_GT(std::abs(rest[0]), 1e-9);
        EXPECT_NEAR(rest[1] / rest[0], ratio, 0.05 * ratio);
        if (c.power == 1)
            EXPECT_NEAR(rest[2] / rest[1], ratio, 0.02 * ratio);
        else
            EXPECT_LT(std::abs(rest[2] / rest[1]), 0.25);
    }
}

TEST_F(Elesp, SingularOverlapGivesAMessageAndNoPotential) {
    scfOf(WATER, "ESP");
    // The two hydrogens brought to one place: two equal basis functions.
    for (int r = 1; r <= 3; ++r) ABC.espAtomCoordinates(r, 3) = ABC.espAtomCoordinates(r, 2);
    POTESP.surfacePointCount = 0;
    EXPECT_FALSE(ELESP());
    EXPECT_TRUE(listedExactly(" ELECTROSTATIC POTENTIAL CHARGES NOT CALCULATED:"));
    EXPECT_TRUE(listedWithin(" THE OVERLAP MATRIX OF THE GAUSSIAN BASIS IS SINGULAR"));
}

// A dump as the kernels write it: the header, then one potential per record.
void writeDumpFile(int stage, int done, int nPoints, int nS, const std::vector<double>& potentials) {
    RecordFile file;
    ASSERT_TRUE(file.open(ESP_DUMP_NAME, OpenMode::Replace));
    Record header;
    header.put<std::int32_t>(stage).put<std::int32_t>(done).put<std::int32_t>(nPoints).put<std::int32_t>(nS);
    file.write(header);
    for (double v : potentials) {
        Record r;
        r.put(v);
        file.write(r);
    }
}

TEST_F(Elesp, RestartFromADumpCutAtEitherStageGivesTheSamePotential) {
    scfOf(WATER, "ESP");
    POTESP.surfacePointCount = 0;
    for (double scale : {1.4, 1.6}) SURFAC(scale, 1.0, 1);
    const int nPoints = POTESP.surfacePointCount;
    ASSERT_GT(nPoints, 40);
    ASSERT_TRUE(ELESP());
    const std::vector<double> full(ESPWRK.electronicPotential.data, ESPWRK.electronicPotential.data + nPoints);
    const auto saved = ESPF.espDensity;

    // The potential is linear in the density: a density with only the elements of s orbital 1
    // (grouped order) gives what the s stage holds after its first orbital, and a density without
    // the p-p block what it holds after the last.
    const int n = MOLKST.systemOrbitalCount, nS = 3, NS = 18, nPx = 6, NG = 6;
    const auto potentialOf = [&](auto keep) {
        for (int I = 1; I <= n; ++I)
            for (int J = 1; J <= n; ++J) {
                const int i = INDX.orbitalsByType(I), j = INDX.orbitalsByType(J);
                ESPF.espDensity(i, j) = keep(I, J) ? saved(i, j) : 0.0;
            }
        for (int k = 1; k <= nPoints; ++k) ESPWRK.electronicPotential(k) = 0.0;
        NAICAS(nS, NS, n * NG, n * NG, n, NS + nPx, nPx, NG);
        NAICAP(nS, NS, n * NG, n * NG, n, NS + nPx, nPx, NG);
        return std::vector<double>(ESPWRK.electronicPotential.data, ESPWRK.electronicPotential.data + nPoints);
    };
    const std::vector<double> afterFirst = potentialOf([](int I, int J) { return std::min(I, J) == 1; });
    const std::vector<double> sStage = potentialOf([&](int I, int J) { return std::min(I, J) <= nS; });
    const int done = nPoints / 2;
    std::vector<double> pCut = sStage;
    for (int k = 0; k < done; ++k) pCut[k] = full[k];

    KEYWRD.keywords.assign(" 1SCF ESP ESPRST");
    const struct {
        const char* name;
        int stage, done;
        const std::vector<double>& potentials;
    } cuts[] = {{"after the first s orbital", 1, 0, afterFirst},
                {"after the s stage", nS, 0, sStage},
                {"half way through the p stage", 2 * nS, done, pCut},
                {"complete", 2 * nS, nPoints, full}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        writeDumpFile(cut.stage, cut.done, nPoints, nS, cut.potentials);
        ESPF.espDensity = saved;
        for (int k = 1; k <= nPoints; ++k) ESPWRK.electronicPotential(k) = 0.0;
        NAICAS(nS, NS, n * NG, n * NG, n, NS + nPx, nPx, NG);
        NAICAP(nS, NS, n * NG, n * NG, n, NS + nPx, nPx, NG);
        // The same sums in another grouping: rounding of potentials of order 1.
        for (int k = 1; k <= nPoints; ++k) ASSERT_NEAR(ESPWRK.electronicPotential(k), full[k - 1], 1e-12) << k;
    }
}

TEST_F(Elesp, DumpThatDoesNotFitStopsTheRun) {
    scfOf(WATER, "ESP ESPRST");
    POTESP.surfacePointCount = 0;
    SURFAC(1.4, 1.0, 1);
    const int nPoints = POTESP.surfacePointCount;
    const std::vector<double> some(nPoints, 0.25);
    const struct {
        const char* name;
        int stage, done, points, sOrbitals, records;  // records -1: no file
        const char* line;
    } cases[] = {
        {"no dump", 0, 0, 0, 0, -1, " THE RESTART OF THE ELECTROSTATIC POTENTIAL (\"ESPRST\") NEEDS THE DUMP FILE ESP.DUMP"},
        {"other point count", 1, 0, nPoints + 1, 3, nPoints + 1, " CALCULATION (\"ESPRST\"): IT HOLDS"},
        {"other s orbital count", 1, 0, nPoints, 4, nPoints, " CALCULATION (\"ESPRST\"): IT HOLDS"},
        {"stage out of range", 5, 0, nPoints, 3, nPoints, " CALCULATION (\"ESPRST\"): STAGE"},
        {"points done out of range", 6, nPoints + 1, nPoints, 3, nPoints, " CALCULATION (\"ESPRST\"): STAGE"},
        {"s stage with points done", 2, 4, nPoints, 3, nPoints, " CALCULATION (\"ESPRST\"): STAGE"},
        {"short of potentials", 2, 0, nPoints, 3, nPoints - 1,
         " CALCULATION (\"ESPRST\"): IT HOLDS FEWER POTENTIALS THAN POINTS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(ESP_DUMP_NAME);
        if (c.records >= 0)
            writeDumpFile(c.stage, c.done, c.points, c.sOrbitals, std::vector<double>(some.begin(), some.begin() + std::min(c.records, nPoints)));
        listing().openMemory();
        bool stopped = false;
        try {
            ELESP();
        } catch (const RunStop& s) {
            stopped = s.status == STATUS_ERROR;
        }
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(listedWithin(c.line));
    }
}

}  // namespace
}  // namespace quorb::test
