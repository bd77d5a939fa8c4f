// The gradient of the heat of formation: the driver's gradient against central differences of
// the energy function, in internal and Cartesian coordinates, for every method and for an
// unrestricted radical; the Cartesian derivatives' invariants; the full-SCF route and its
// restoration of the point; the linear-angle stop; the capacity stops; the cell ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/integrals.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"
#include "gradient_fixture.hpp"
#include "optimize/optimize.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

using namespace gradtest;

// Central differences of the heat with step 1e-4 (Angstrom or radian): truncation about
// h^2/6 x third derivative (~1e-5) and SCF noise of about 1e-9 kcal/mol / 2h (~1e-5), both well
// inside the required agreement.
constexpr double FD_STEP = 1.0e-4;
constexpr double REQUIRED_AGREEMENT = 1.0e-3;  // kcal/mol per Angstrom or radian

bool listed(const std::string& text) {
    for (const std::string& line : listing().memoryLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

void expectAgreement(const std::vector<double>& analytic, const std::vector<double>& numeric, double tolerance) {
    ASSERT_EQ(analytic.size(), numeric.size());
    for (size_t i = 0; i < analytic.size(); ++i)
        EXPECT_NEAR(analytic[i], numeric[i], tolerance) << "variable " << i + 1;
}

struct Molecule {
    const char* name;
    std::function<std::vector<ZLine>()> lines;
    std::vector<Relation> relations;
};

const std::vector<Molecule>& molecules() {
    static const std::vector<Molecule> list = {
        {"water", water, {}},
        {"formaldehyde", formaldehyde, {}},
        {"methanol", methanol, {}},
        {"ammonia with dummy atom and symmetry", ammoniaWithDummy, ammoniaRelations()},
    };
    return list;
}

TEST(GradientAgainstDifferences, EveryMethodInternalAndCartesian) {
    for (const char* method : {"MNDO", "AM1", "PM3", "MINDO"}) {
        for (const Molecule& m : molecules()) {
            for (const bool cartesian : {false, true}) {
                SCOPED_TRACE(std::string(method) + " " + m.name + (cartesian ? " XYZ" : " internal"));
                const std::string keywords = std::string(method) + " " + TIGHT;
                if (cartesian)
                    cartesianJob(m.lines(), m.relations, keywords);
                else
                    zMatrixJob(m.lines(), m.relations, keywords);
                const std::vector<double> x = variables();
                const std::vector<double> g = gradientAt(x);
                expectAgreement(g, centralDifferences(x, FD_STEP), REQUIRED_AGREEMENT);
            }
        }
    }
}

TEST(GradientAgainstDifferences, UnrestrictedRadicals) {
    const std::vector<Molecule> radicals = {{"hydroxyl", hydroxyl, {}}, {"methyl", methyl, {}}};
    for (const char* method : {"MNDO", "AM1", "PM3", "MINDO"}) {
        for (const Molecule& m : radicals) {
            SCOPED_TRACE(std::string(method) + " UHF " + m.name);
            zMatrixJob(m.lines(), {}, std::string(method) + " UHF " + TIGHT);
            const std::vector<double> x = variables();
            expectAgreement(gradientAt(x), centralDifferences(x, FD_STEP), REQUIRED_AGREEMENT);
        }
    }
}

// Formamide twisted out of plane: the torsion correction of the peptide group is part of the
// heat, so its derivative must be part of the gradient.
TEST(GradientAgainstDifferences, PeptideTorsionTerm) {
    zMatrixJob(twistedFormamide(), {}, "MMOK " + TIGHT);
    ASSERT_EQ(MOLMEC.peptideLinkCount, 4);  // O-C-N-H and O-C-N-H' for each hydrogen on N
    const std::vector<double> x = variables();
    expectAgreement(gradientAt(x), centralDifferences(x, FD_STEP), REQUIRED_AGREEMENT);
}

// Without "PREC" each pair is differenced one-sidedly about a point shifted by half a step along
// every axis, which leaves an error of about (step / 2) x the mixed second derivatives of a pair
// energy: 5e-5 Angstrom x some 10^3 kcal/mol/A^2, so a few hundredths.
TEST(GradientAgainstDifferences, OneSidedPairDifferences) {
    constexpr double ONE_SIDED_AGREEMENT = 0.1;
    zMatrixJob(methanol(), {}, "SCFCRT=1.D-11 NOINTER");
    const std::vector<double> x = variables();
    const std::vector<double> g = gradientAt(x);
    zMatrixJob(methanol(), {}, TIGHT);
    expectAgreement(g, centralDifferences(x, FD_STEP), ONE_SIDED_AGREEMENT);
}

// Every pair term is added to one atom and subtracted from the other.
TEST(CartesianDerivatives, SumToZeroInEachDirection) {
    for (const char* keywords : {"NOINTER", "UHF NOINTER", "PREC NOINTER"}) {
        SCOPED_TRACE(keywords);
        zMatrixJob(methanol(), {}, keywords);
        gradientAt(variables());
        double largest = 0.0;
        for (int c = 1; c <= 3; ++c) {
            double sum = 0.0;
            for (int a = 1; a <= MOLKST.realAtomCount; ++a) {
                sum += XYZGRA.at(c, a);
                largest = std::max(largest, std::fabs(XYZGRA.at(c, a)));
            }
            EXPECT_NEAR(sum, 0.0, 1e-9 * largest) << "direction " << c;
        }
        EXPECT_GT(largest, 1.0);  // the geometry is off its minimum, so the test is not empty
    }
}

TEST(CartesianDerivatives, OneAtomHasNone) {
    zMatrixJob({{6}}, {}, "NOINTER");
    heatAt({});
    Mat<double, 3, MAX_ATOMS> xyz;
    GMETRY(GEOM.geometry, xyz);
    XYZGRA.cartesianGradient.fill(7.0);
    DCART(xyz, XYZGRA.view());
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(XYZGRA.at(c, 1), 0.0);
}

// Cell ranges on a molecule put every copy of an atom on the atom itself, so each copy repeats
// the molecule's pair terms: the sum over an atom's slots is three times its derivative. The
// ranges themselves are as they were after the call.
TEST(CartesianDerivatives, CellRangesComeBackAndSlotsFollowTheCells) {
    zMatrixJob(water(), {}, "PREC NOINTER");
    heatAt(variables());
    Mat<double, 3, MAX_ATOMS> xyz;
    GMETRY(GEOM.geometry, xyz);
    DCART(xyz, XYZGRA.view());
    const XyzgraRecord molecule = XYZGRA;

    UCELL.cellLow.fill(0);
    UCELL.cellHigh.fill(0);
    UCELL.cellLow(1) = -1;
    UCELL.cellHigh(1) = 1;
    const UcellRecord before = UCELL;
    DCART(xyz, XYZGRA.view());
    for (int d = 1; d <= 3; ++d) {
        EXPECT_EQ(UCELL.cellLow(d), before.cellLow(d));
        EXPECT_EQ(UCELL.cellHigh(d), before.cellHigh(d));
    }
    for (int a = 1; a <= 3; ++a)
        for (int c = 1; c <= 3; ++c) {
            double sum = 0.0;
            for (int s = 3 * (a - 1) + 1; s <= 3 * a; ++s) sum += XYZGRA.at(c, s);
            EXPECT_NEAR(sum, 3.0 * molecule.at(c, a), 1e-9 * (1.0 + std::fabs(molecule.at(c, a))));
        }
    UCELL.cellLow.fill(0);
    UCELL.cellHigh.fill(0);
}

// The full-SCF differences lower each variable by 0.001, so they differ from the exact gradient
// by about 0.0005 x the second derivative, estimated here from the heats themselves.
TEST(FullScfDerivatives, BackwardDifferencesAndThePointRestored) {
    for (const char* keywords : {"", "UHF"}) {
        SCOPED_TRACE(keywords[0] ? keywords : "RHF");
        const bool uhf = keywords[0] != '\0';
        zMatrixJob(uhf ? hydroxyl() : water(), {}, std::string(keywords) + " " + TIGHT);
        const std::vector<double> x = variables();
        const std::vector<double> g = gradientAt(x);
        const GeomRecord geometryBefore = GEOM;
        const DenstyRecord densityBefore = DENSTY;
        const double repulsionBefore = ENUCLR.coreRepulsion;

        Vec<double, MAX_VARIABLES> d;
        DERITR(d, GEOM.geometry);

        for (int k = 1; k <= 3 * GEOKST.atomCount; ++k) EXPECT_EQ(GEOM.geometry.data[k - 1], geometryBefore.geometry.data[k - 1]);
        const int L = MOLKST.systemOrbitalCount * (MOLKST.systemOrbitalCount + 1) / 2;
        for (int k = 1; k <= L; ++k) {
            EXPECT_EQ(DENSTY.totalDensity(k), densityBefore.totalDensity(k));
            EXPECT_EQ(DENSTY.betaDensity(k), densityBefore.betaDensity(k));
        }
        EXPECT_EQ(ENUCLR.coreRepulsion, repulsionBefore);

        const double h = 1.0e-3;
        for (size_t i = 0; i < x.size(); ++i) {
            std::vector<double> up = x, down = x;
            up[i] += h;
            down[i] -= h;
            const double second = (heatAt(up) - 2.0 * heatAt(x) + heatAt(down)) / (h * h);
            EXPECT_NEAR(d(static_cast<int>(i) + 1), g[i] - 0.5 * h * second, 2e-3 + 0.05 * std::fabs(0.5 * h * second))
                << "variable " << i + 1;
        }
    }
}

// The full-SCF gradient is a backward difference of step 0.001: within 0.0005 x the second
// derivative of the heat of the exact gradient.
void expectBackwardDifferences(const std::vector<double>& x, const std::vector<double>& g) {
    const std::vector<double> exact = centralDifferences(x, FD_STEP);
    for (size_t i = 0; i < x.size(); ++i) {
        std::vector<double> up = x, down = x;
        up[i] += 1e-3;
        down[i] -= 1e-3;
        const double second = (heatAt(up) - 2.0 * heatAt(x) + heatAt(down)) / 1e-6;
        EXPECT_NEAR(g[i], exact[i] - 0.5e-3 * second, 2e-3 + 0.05 * std::fabs(0.5e-3 * second)) << i + 1;
    }
}

// A restricted radical is not variational in its orbitals. The relaxed derivatives know neither
// the solvent terms nor the image cells of a polymer, so with "EPS=" (here the keyword alone, the
// model switched off) or translation vectors the driver takes the full-SCF differences at every
// call, and says so once per job.
TEST(FullScfDerivatives, SolventKeepsThemAndSaysSoOnce) {
    const char* const notice = "RELAXED C.I. DERIVATIVES ARE NOT AVAILABLE WITH THE SOLVENT MODEL OR A POLYMER";
    zMatrixJob(water(), {}, "CHARGE=1 EPS=78.4 " + TIGHT);
    ASSERT_GT(MOLKST.filledPlusPartlyFilledLevels, MOLKST.doublyOccupiedLevels);
    const std::vector<double> x = variables();
    const std::vector<double> g = gradientAt(x);
    gradientAt(x);
    EXPECT_EQ(countListed(notice), 1);
    expectBackwardDifferences(x, g);
}

// A polymer (a chain of water cations): the notice once, and the full-SCF differences, which
// reach the image cells through the core Hamiltonian of each displaced geometry.
TEST(FullScfDerivatives, PolymerKeepsThemAndSaysSo) {
    std::vector<ZLine> chain = water();
    chain.push_back({TRANSLATION_VECTOR, 3.0, 90.0, 90.0, 1, 2, 3, true});
    zMatrixJob(chain, {}, "CHARGE=1 " + TIGHT);
    ASSERT_GT(MOLKST.filledPlusPartlyFilledLevels, MOLKST.doublyOccupiedLevels);
    const std::vector<double> x = variables();
    const std::vector<double> g = gradientAt(x);
    gradientAt(x);
    EXPECT_EQ(countListed("RELAXED C.I. DERIVATIVES ARE NOT AVAILABLE WITH THE SOLVENT MODEL OR A POLYMER"), 1);
    expectBackwardDifferences(x, g);
}

// With "NOANCI" a non-variational wavefunction takes the full-SCF differences only while the
// previous gradient is shorter than 0.01 (1e-4 with "PREC"); in between the stored correction is
// added to the ordinary gradient, which at the same point gives the full-SCF gradient again.
// The debug line is printed as it stands, without a leading blank.
TEST(FullScfDerivatives, NoAnciTakesThemOnlyBelowTheThreshold) {
    struct Case {
        const char* name;
        const char* keywords;
        double previousLength;  // of the gradient handed in on the later calls
        bool fullScfAgain;
    };
    const std::vector<Case> cases = {
        {"long previous gradient", "", 1.0, false},
        {"below 0.01", "", 0.005, true},
        {"below 0.01 but not below 1e-4 with PREC", "PREC", 0.005, false},
        {"below 1e-4 with PREC", "PREC", 5e-5, true},
        {"1SCF whatever the length", "1SCF", 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zMatrixJob(water(), {}, std::string("CHARGE=1 NOANCI DERIV SCFCRT=1.D-11 NOINTER ") + c.keywords);
        std::vector<double> x = variables();
        Vec<double, MAX_VARIABLES> first, later;
        double heat = 0.0;
        first.fill(0.0);  // a zero previous gradient is below every threshold
        COMPFG(VecView(x.data(), 3), true, heat, true, first, true);
        EXPECT_EQ(countListed("DOING FULL SCF DERIVATIVES"), 1);
        EXPECT_TRUE(std::find(listing().memoryLines().begin(), listing().memoryLines().end(),
                              "DOING FULL SCF DERIVATIVES") != listing().memoryLines().end());
        for (int round = 1; round <= 2; ++round) {
            later.fill(0.0);
            later(2) = c.previousLength;
            COMPFG(VecView(x.data(), 3), true, heat, true, later, true);
            for (int i = 1; i <= 3; ++i) EXPECT_NEAR(later(i), first(i), 1e-6) << "variable " << i;
        }
        EXPECT_EQ(countListed("DOING FULL SCF DERIVATIVES"), c.fullScfAgain ? 3 : 1);
    }
}

// A correction left by an earlier job never reaches the next one, "RESTART" or not, unless a
// restart reader put it back in that job. (The restarted job reads its density from a file.)
TEST(FullScfDerivatives, NoCorrectionCarriesOverToTheNextJob) {
    const std::string densityFile = (test::newScratchFolder("gradient") / "density.bin").string();
    for (const char* keywords : {"", "RESTART"}) {
        SCOPED_TRACE(keywords[0] ? keywords : "fresh job");
        zMatrixJob(water(), {}, TIGHT);
        heatAt(variables());
        RecordFile file;
        ASSERT_TRUE(file.open(densityFile, OpenMode::Replace));
        Record record;
        record.put(DENSTY.alphaDensity.data, 21);
        file.write(record);
        file.close();
        ::setenv("FOR010", densityFile.c_str(), 1);

        zMatrixJob(water(), {}, "CHARGE=1 NOANCI " + TIGHT);
        gradientAt(variables());
        ASSERT_NE(ERRFN.scfDerivatives(1), 0.0);
        zMatrixJob(water(), {}, std::string(keywords) + " " + TIGHT);
        const std::vector<double> x = variables();
        expectAgreement(gradientAt(x), centralDifferences(x, FD_STEP), REQUIRED_AGREEMENT);
        ::unsetenv("FOR010");
    }
}

// Acetylene built on a dummy atom, with C-C stretched so the Cartesian forces are large while
// every variable (the rigid moves and the angles at the ends) has no derivative.
std::vector<ZLine> stretchedAcetylene(double endAngle) {
    return {{DUMMY_ATOM},
            {6, 1.0, 0, 0, 1, 0, 0, true},
            {6, 1.40, 90.0, 0, 2, 1, 0, false, true},
            {1, 1.06, endAngle, 0.0, 3, 2, 1, false, true, true},
            {1, 1.06, endAngle, 0.0, 2, 3, 1, false, true, true}};
}

TEST(LinearAngleCheck, StopsOnlyInsideItsWindow) {
    struct Case {
        const char* name;
        double angleRadians;
        const char* keywords;
        bool stops;
    };
    const double pi = std::acos(-1.0);
    const std::vector<Case> cases = {
        {"exactly linear", pi, "", true},
        {"between 3.1366 and 3.141 passes", 3.1395, "", false},
        {"GEO-OK switches it off", pi, "GEO-OK", false},
        {"XYZ switches it off", pi, " XYZ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zMatrixJob(stretchedAcetylene(c.angleRadians / DEGREE), {}, std::string(c.keywords) + " NOINTER");
        ASSERT_EQ(GEOVAR.variableCount, 3 * MOLKST.realAtomCount - 6);
        bool stopped = false;
        try {
            std::vector<double> x = variables();
            Vec<double, MAX_VARIABLES> g;
            double heat = 0.0;
            COMPFG(VecView(x.data(), static_cast<int>(x.size())), true, heat, true, g, true);
        } catch (const RunStop& stop) {
            stopped = true;
            EXPECT_EQ(stop.status, STATUS_ERROR);
        }
        EXPECT_EQ(stopped, c.stops);
        EXPECT_EQ(listed(" TO CORRECT ERROR, INCREASE DIHEDRAL OF ATOM  4 BY 90 DEGREES"), c.stops);
        if (c.stops) {
            EXPECT_TRUE(listed("     CURRENT GEOMETRY"));
        }
    }
}

TEST(Capacities, JacobianLargerThanItsStoreStops) {
    zMatrixJob(methanol(), {}, "NOINTER");
    Mat<double, 3, MAX_ATOMS> xyz;
    Vec<double, MAX_VARIABLES> x;
    for (int i = 1; i <= GEOVAR.variableCount; ++i) x(i) = GEOVAR.variableValue(i);
    std::vector<double> small(12 * 18 - 1, -5.0);
    int columns = 0;
    EXPECT_THROW(JCARIN(xyz, x, 1e-7, false, VecView(small.data(), static_cast<int>(small.size())), columns), RunStop);
    EXPECT_TRUE(listed("DOES NOT FIT"));
    for (double v : small) EXPECT_EQ(v, -5.0);  // nothing written past or into the store
}

TEST(Capacities, TooManyCellCopiesStops) {
    zMatrixJob(water(), {}, "NOINTER");
    gradientAt(variables());  // the job's cell ranges are set by its first gradient
    Mat<double, 3, MAX_ATOMS> xyz;
    GMETRY(GEOM.geometry, xyz);
    UCELL.cellLow.fill(0);
    UCELL.cellHigh.fill(0);
    UCELL.cellLow(1) = -30;
    UCELL.cellHigh(1) = 30;  // 3 atoms x 61 cells = 183 slots
    EXPECT_THROW(DCART(xyz, XYZGRA.view()), RunStop);
    EXPECT_TRUE(listed("TOO MANY ATOMS AND CELL COPIES"));
    UCELL.cellLow.fill(0);
    UCELL.cellHigh.fill(0);
}

// No variables: the gradient array and the cosine stay as they were.
TEST(GradientDriver, NoVariablesLeavesEverythingAlone) {
    zMatrixJob({{8}, {1, 0.96, 0, 0, 1}, {1, 0.96, 104.0, 0, 1, 2}}, {}, "NOINTER");
    heatAt({});
    Vec<double, MAX_VARIABLES> g;
    g.fill(3.5);
    GRAVEC.gradientCosine = 0.25;
    DERIV(GEOM.geometry, g);
    for (int i = 1; i <= MAX_VARIABLES; ++i) EXPECT_EQ(g(i), 3.5);
    EXPECT_EQ(GRAVEC.gradientCosine, 0.25);
}

// The cosine of the gradient with itself is 1; with a zero previous gradient it is 0.
TEST(GradientDriver, CosineBetweenSuccessiveGradients) {
    zMatrixJob(water(), {}, "NOINTER");
    std::vector<double> x = variables();
    gradientAt(x);
    EXPECT_EQ(GRAVEC.gradientCosine, 0.0);
    Vec<double, MAX_VARIABLES> g;
    double heat = 0.0;
    COMPFG(VecView(x.data(), 3), true, heat, true, g, true);
    COMPFG(VecView(x.data(), 3), true, heat, true, g, true);
    EXPECT_NEAR(GRAVEC.gradientCosine, 1.0, 1e-9);
}

}  // namespace
}  // namespace quorb
