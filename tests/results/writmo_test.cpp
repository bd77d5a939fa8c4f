// The final results listing, its summary in the archive and the log, and the density file, on
// H2 with hand-made records: orbitals (1, 1)/sqrt 2 and (1, -1)/sqrt 2 at -15 and 4 eV, a
// density with 1.2 and 0.8 electrons on the two atoms (net charges -0.2 and +0.2, point dipole
// 4.803 x 0.2 x 0.74 = 0.710844 debye), energies -30 and 8 eV. Expected lines are laid out by
// hand from the column rules; the geometry tables come from the geometry writer called directly.
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/ci.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"
#include "optimize/gradient_fixture.hpp"
#include "results/archive.hpp"
#include "results/results.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string padded(const std::string& s) { return s + sp(58 - static_cast<int>(s.size())); }

const std::string TIME_LINE = "<time>";
const std::string DATE_LINE = "<date>";
const std::string GROUP_LINE = "<group>";

// Run-dependent lines replaced by markers: the CPU time, the date, the point group's name.
std::vector<std::string> maskedLines(std::vector<std::string> lines) {
    for (std::string& l : lines) {
        if (l.rfind(sp(10) + "COMPUTATION TIME = ", 0) == 0) l = TIME_LINE;
        else if (l.size() == 79 && l.rfind(sp(55), 0) == 0 && l[55] != ' ' && l.find("VERSION") == std::string::npos)
            l = DATE_LINE;
        else if (l.rfind("      MOLECULAR POINT GROUP   :   ", 0) == 0 && l.size() == 38)
            l = GROUP_LINE;
    }
    return lines;
}

std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

int count(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& l : lines) n += l == text ? 1 : 0;
    return n;
}

bool has(const std::vector<std::string>& lines, const std::string& text) { return count(lines, text) > 0; }

// H2 along x, bond 0.74 Angstrom, one variable (the bond) with a gradient of 3 kcal/mol/A.
void h2Records() {
    GEOKST = {};
    GEOM = {};
    GEOVAR = {};
    GEOSYM = {};
    PATH = {};
    EULER = {};
    ISEPS = {};
    REACTN = {};
    ATOMTX = AtomtxRecord{};
    for (int v = 1; v <= MAX_VARIABLES; ++v) SIMBOL.variableSymbol(v).assign("---");
    beginJob(1);
    KEYWRD.keywords.assign(" 1SCF GRAD");
    TITLES.firstTextLine.assign(" H2 TEST");
    TITLES.secondTextLine.assign(" COMMENT");
    MESAGE.optimiserMessage = 1;
    MESAGE.scfMessage = 0;
    LAST.finalCalculation = 1;

    GEOKST.atomCount = 2;
    GEOKST.atomElement(1) = GEOKST.atomElement(2) = 1;
    GEOKST.bondPartner(2) = 1;
    GEOM.geometry(1, 2) = 0.74;
    GEOVAR.variableCount = 1;
    GEOVAR.variableLocation(1, 1) = 2;
    GEOVAR.variableLocation(2, 1) = 1;
    GEOVAR.variableValue(1) = 0.74;
    GRADNT = {};
    GRADNT.gradient(1) = 3.0;
    XYZGRA = {};

    MOLKST = {};
    MOLKST.realAtomCount = 2;
    for (int ia = 1; ia <= 2; ++ia) {
        MOLKST.realAtomElement(ia) = 1;
        MOLKST.firstOrbital(ia) = MOLKST.lastSpOrbital(ia) = MOLKST.lastOrbital(ia) = ia;
        ATMASS.atomMass(ia) = 1.008;
    }
    MOLKST.systemOrbitalCount = 2;
    MOLKST.electronCount = 2;
    MOLKST.doublyOccupiedLevels = 1;
    MOLKST.filledPlusPartlyFilledLevels = 1;
    MOLKST.partlyFilledOccupancy = 2.0;
    MOLKST.setupInJob.mark();
    MOLMEC.methodCode = METHOD_MNDO;
    RJKS = {};

    ELECT.electronicEnergy = -30.0;
    ENUCLR.coreRepulsion = 8.0;
    const double a = 1.0 / std::sqrt(2.0);
    VECTOR = {};
    const MatView c = VECTOR.alphaVectors(2);
    c(1, 1) = a, c(2, 1) = a, c(1, 2) = a, c(2, 2) = -a;
    VECTOR.alphaEnergies(1) = -15.0;
    VECTOR.alphaEnergies(2) = 4.0;
    DENSTY = {};
    const double p[3] = {1.2, 0.98, 0.8};
    for (int ij = 1; ij <= 3; ++ij) {
        DENSTY.totalDensity(ij) = p[ij - 1];
        DENSTY.alphaDensity(ij) = DENSTY.betaDensity(ij) = 0.5 * p[ij - 1];
    }
    NUMSCF.scfCount = 1;
}

class WritmoTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test::newScratchFolder("quorb_writmo").string();
        ::setenv("FOR010", (folder_ + "/den").c_str(), 1);
        ::setenv("FOR011", (folder_ + "/log").c_str(), 1);
        ::setenv("FOR012", (folder_ + "/arc").c_str(), 1);
        ::setenv("SHUTDOWN", (folder_ + "/SHUTDOWN").c_str(), 1);  // the clock's operator-stop file
        resetArchiveState();
        h2Records();
        listing().openMemory();
        unit(LOG_UNIT).openMemory();
    }
    void TearDown() override {
        resetArchiveState();
        listing().close();
        unit(LOG_UNIT).close();
        ::unsetenv("FOR010");
        ::unsetenv("FOR011");
        ::unsetenv("FOR012");
        ::unsetenv("SHUTDOWN");
        const std::string command = "rm -rf '" + folder_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    void run(double heat = 2.828) {
        double start = SECOND();
        WRITMO(start, heat);
    }
    int runExpectingStop() {
        try {
            run();
        } catch (const RunStop& stop) {
            return stop.status;
        }
        ADD_FAILURE() << "WRITMO returned";
        return -1;
    }
    std::vector<std::string> lines() { return listing().memoryLines(); }
    std::vector<std::string> logLines() { return unit(LOG_UNIT).memoryLines(); }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    std::string folder_;
};

// What the geometry writer and the matrix print give for the same records (their own layouts).
std::vector<std::string> printedBy(void (*print)()) {
    listing().openMemory();
    print();
    std::vector<std::string> out = listing().memoryLines();
    listing().openMemory();
    return out;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

TEST_F(WritmoTest, ListingLinesFollowTheLayouts) {
    const std::vector<std::string> geometryTable = printedBy([] { GEOUT(1); });
    const std::vector<std::string> distanceTable = printedBy([] {
        Vec<double, 3> r;
        r(1) = 0.0, r(2) = 0.74, r(3) = 0.0;  // packed distances of the two atoms
        VECPRT(r, 2);
    });
    run();

    std::vector<std::string> expected = {
        "",
        " ----" + std::string(75, '-'),
        " 1SCF GRAD",
        " H2 TEST",
        " COMMENT",
        "",
        "",
        sp(4) + padded(" 1SCF WAS SPECIFIED, SO BFGS WAS NOT USED"),
        sp(4) + padded(" SCF FIELD WAS ACHIEVED"),
        "",
        "",
        sp(30) + " MNDO    CALCULATION",
        sp(55) + "VERSION  1.00",
        DATE_LINE,
        "", "", "", "",
        sp(10) + "FINAL HEAT OF FORMATION =          2.82800 KCAL",
        "", "",
        sp(10) + "TOTAL ENERGY            =        -22.00000 EV",
        sp(10) + "ELECTRONIC ENERGY       =        -30.00000 EV",
        sp(10) + "CORE-CORE REPULSION     =          8.00000 EV",
        " ",
        sp(10) + "GRADIENT NORM           =          3.00000",
        sp(10) + "IONIZATION POTENTIAL    =         15.00000",
        sp(10) + "NO. OF FILLED LEVELS    =          1",
        sp(10) + "MOLECULAR WEIGHT        =      2.016",
        "", "",
        sp(10) + "SCF CALCULATIONS  =                1",
        TIME_LINE,
        "", "", "",
        sp(7) + "FINAL  POINT  AND  DERIVATIVES",
        "",
        "   PARAMETER     ATOM    TYPE            VALUE       GRADIENT",
        "      1          2  H    BOND            0.740000     3.000000  KCAL/ANGSTROM",
        "", "", "", "",
    };
    append(expected, geometryTable);
    append(expected, {"", "", sp(12) + "INTERATOMIC DISTANCES"});
    append(expected, distanceTable);
    append(expected, {
        "", "", GROUP_LINE,
        "", "", sp(18) + "EIGENVALUES",
        "",
        " -15.00000   4.00000",
        "", "",
        sp(14) + "NET ATOMIC CHARGES AND DIPOLE CONTRIBUTIONS",
        "",
        sp(9) + "ATOM NO.   TYPE          CHARGE        ATOM  ELECTRON DENSITY",
        sp(11) + "1" + sp(10) + "H" + sp(10) + "-0.2000" + sp(10) + "1.2000",
        sp(11) + "2" + sp(10) + "H" + sp(11) + "0.2000" + sp(10) + "0.8000",
        " DIPOLE           X         Y         Z       TOTAL",
        " POINT-CHG.     0.711     0.000     0.000     0.711",
        " HYBRID         0.000     0.000     0.000     0.000",
        " SUM            0.711     0.000     0.000     0.711",
        "", "",
        sp(10) + "CARTESIAN COORDINATES ",
        "",
        "    NO.       ATOM               X         Y         Z",
        "",
        "     1         H                  0.0000    0.0000    0.0000",
        "     2         H                  0.7400    0.0000    0.0000",
        "", "",
        sp(10) + "ATOMIC ORBITAL ELECTRON POPULATIONS",
        "",
        "   1.20000   0.80000",
    });
    EXPECT_EQ(maskedLines(lines()), expected);
    EXPECT_EQ(NUMSCF.scfCount, 0);
    EXPECT_EQ(GRADNT.gradientNorm, 3.0);
}

TEST_F(WritmoTest, SummaryGoesToTheArchiveAndTheLog) {
    // The deck-form geometry with its text lines, from the writer itself.
    unit(77).openMemory();
    GEOUT(77);
    const std::vector<std::string> deckForm = unit(77).memoryLines();
    unit(77).close();
    run();

    std::vector<std::string> expected = {
        "", "",
        sp(20) + " SUMMARY OF  MNDO   CALCULATION",
        "",
        sp(60) + "VERSION  1.00",
        "", "",
        "  H2 ",
        DATE_LINE,
        " 1SCF GRAD",
        " H2 TEST",
        " COMMENT",
        "", "",
        sp(4) + padded(" 1SCF WAS SPECIFIED, SO BFGS WAS NOT USED"),
        sp(4) + padded(" SCF FIELD WAS ACHIEVED"),
        "", "",
        sp(10) + "HEAT OF FORMATION       =         2.828000 KCAL",
        sp(10) + "ELECTRONIC ENERGY       =       -30.000000 EV",
        sp(10) + "CORE-CORE REPULSION     =         8.000000 EV",
        sp(10) + "GRADIENT NORM           =         3.000000",
        sp(10) + "DIPOLE                  =         0.71084 DEBYE",
        sp(10) + "NO. OF FILLED LEVELS    =         1",
        sp(10) + "IONIZATION POTENTIAL    =        15.000000 EV",
        sp(10) + "MOLECULAR WEIGHT        =         2.016",
        sp(10) + "SCF CALCULATIONS        =         1",
        TIME_LINE,
        "", "",
        sp(10) + "FINAL GEOMETRY OBTAINED" + sp(36) + "CHARGE",
    };
    append(expected, deckForm);
    EXPECT_EQ(maskedLines(logLines()), expected);
    EXPECT_EQ(maskedLines(fileLines(path("arc"))), expected);
}

TEST_F(WritmoTest, FinalPointLabelsFollowTheInputFormOfEachCall) {
    struct Case {
        const char* name;
        bool cartesian;
        std::string bondLine, secondLine;
    };
    // Variables: x / bond of atom 2 (0.74), and its y / angle (0.5, printed in degrees as
    // 0.5 x 57.29577951 = 28.647890 for an angle); gradients 3 and -1.5.
    const Case cases[] = {
        {"Cartesian", true, "      1          2  H    CARTESIAN X     0.740000     3.000000  KCAL/ANGSTROM",
         "      2          2  H    CARTESIAN Y     0.500000    -1.500000  KCAL/ANGSTROM"},
        {"internal after Cartesian", false,
         "      1          2  H    BOND            0.740000     3.000000  KCAL/ANGSTROM",
         "      2          2  H    ANGLE          28.647890    -1.500000  KCAL/RADIAN  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h2Records();
        listing().openMemory();
        GEOKST.bondPartner(1) = c.cartesian ? 99 : 0;
        GEOM.geometry(2, 2) = 0.5;
        GEOVAR.variableCount = 2;
        GEOVAR.variableLocation(1, 2) = 2;
        GEOVAR.variableLocation(2, 2) = 2;
        GRADNT.gradient(2) = -1.5;
        run();
        const std::vector<std::string> out = lines();
        EXPECT_TRUE(has(out, c.bondLine));
        EXPECT_TRUE(has(out, c.secondLine));
        // sqrt(3^2 + 1.5^2) = 3.354102
        EXPECT_TRUE(has(out, sp(10) + "GRADIENT NORM           =          3.35410"));
        EXPECT_EQ(GEOVAR.variableValue(2), 0.5);  // refreshed from the geometry
    }
}

TEST_F(WritmoTest, GradientNormAndStationaryPointWarning) {
    struct Case {
        const char* name;
        const char* keywords;
        double gradient;   // of the one variable
        double cartesian;  // one Cartesian derivative; c = its square
        int openLevels;
        bool normLine, warning;
    };
    // The warning needs c > max(4 norm^2, 16), norm < 2, no open levels, no translation vector.
    const Case cases[] = {
        {"large Cartesian forces", " 1SCF GRAD", 1.0, 5.0, 0, true, true},
        {"forces not above 16", " 1SCF GRAD", 1.9, 3.9, 0, true, false},
        {"norm not below 2", " 1SCF GRAD", 2.0, 50.0, 0, true, false},
        {"open level", " 1SCF GRAD", 1.0, 5.0, 1, true, false},
        {"1SCF without GRAD: no test", " 1SCF", 1.0, 5.0, 0, false, false},
        {"norm of exactly 2 without GRAD", " 1SCF", 2.0, 0.0, 0, false, false},
        {"norm above 2 without GRAD", " 1SCF", 2.5, 0.0, 0, true, false},
    };
    const std::string warning = " WARNING -- GEOMETRY IS NOT AT A STATIONARY POINT";
    int job = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h2Records();
        beginJob(++job);
        MOLKST.setupInJob.mark();
        listing().openMemory();
        unit(LOG_UNIT).openMemory();
        KEYWRD.keywords.assign(c.keywords);
        GRADNT.gradient(1) = c.gradient;
        XYZGRA.at(1, 2) = c.cartesian;
        MOLKST.filledPlusPartlyFilledLevels += c.openLevels;
        run();
        const std::vector<std::string> out = lines();
        bool normShown = false;
        for (const std::string& l : out) normShown |= l.rfind(sp(10) + "GRADIENT NORM", 0) == 0;
        EXPECT_EQ(normShown, c.normLine);
        EXPECT_EQ(has(out, sp(7) + "FINAL  POINT  AND  DERIVATIVES"), c.normLine);
        EXPECT_EQ(has(out, warning), c.warning);
        EXPECT_EQ(has(logLines(), warning), c.warning);
    }
}

TEST_F(WritmoTest, ChargeComesFromTheElectronCount) {
    struct Case {
        const char* name;
        const char* keywords;
        int electrons, doubly, filledPlus;
        double occupancy;
        const char* chargeLine;  // nullptr: no charge line
    };
    // Two H cores (charge 2). A closed shell whose highest level is held as a partly filled
    // level of occupancy 2 for the C.I. counts one level only: counting levels gave charge 1.
    const Case cases[] = {
        {"neutral closed shell with C.I.", " 1SCF C.I.=2", 2, 0, 1, 2.0, nullptr},
        {"cation, one electron", " 1SCF", 1, 0, 1, 1.0, "CHARGE ON SYSTEM        =         1"},
        {"anion, three electrons", " 1SCF", 3, 1, 2, 1.0, "CHARGE ON SYSTEM        =        -1"},
    };
    int job = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h2Records();
        beginJob(++job);
        MOLKST.setupInJob.mark();
        unit(LOG_UNIT).openMemory();
        KEYWRD.keywords.assign(c.keywords);
        MOLKST.electronCount = c.electrons;
        MOLKST.doublyOccupiedLevels = c.doubly;
        MOLKST.filledPlusPartlyFilledLevels = c.filledPlus;
        MOLKST.partlyFilledOccupancy = c.occupancy;
        run();
        const std::vector<std::string> log = logLines();
        bool anyCharge = false;
        for (const std::string& l : log) anyCharge |= l.find("CHARGE ON SYSTEM") != std::string::npos;
        EXPECT_EQ(anyCharge, c.chargeLine != nullptr);
        if (c.chargeLine) {
            EXPECT_TRUE(has(log, sp(10) + c.chargeLine));
        }
        const bool ci = std::string(c.keywords).find(" C.I.") != std::string::npos;
        EXPECT_EQ(has(log, sp(10) + "CONFIGURATION INTERACTION WAS USED"), ci);
    }
}

// A triplet by UHF: both alpha orbitals filled, no beta electron. The spin density is then the
// unit matrix: Sz = 1, S**2 = 1 + (1 + 0 + 1) - 0.5 (1 + 1) = 2; hyperfine of each H:
// 1 x 0.3333333 + 0.66666666 x (1/sqrt 2)^2 = 0.6666666.
TEST_F(WritmoTest, UnrestrictedSpinValues) {
    KEYWRD.keywords.assign(" 1SCF UHF TRIPLET HYPERFINE");
    MOLKST.doublyOccupiedLevels = MOLKST.filledPlusPartlyFilledLevels = 0;
    MOLKST.alphaElectronCount = 2;
    MOLKST.betaElectronCount = 0;
    MOLKST.partlyFilledOccupancy = 1.0;
    VECTOR.alphaEnergies(1) = -15.0;
    VECTOR.alphaEnergies(2) = -10.0;
    VECTOR.betaEnergies(1) = 3.0;
    VECTOR.betaEnergies(2) = 5.0;
    const double alpha[3] = {1.0, 0.0, 1.0};
    for (int ij = 1; ij <= 3; ++ij) {
        DENSTY.alphaDensity(ij) = alpha[ij - 1];
        DENSTY.betaDensity(ij) = 0.0;
        DENSTY.totalDensity(ij) = alpha[ij - 1];
    }
    run();
    const std::vector<std::string> out = lines();
    EXPECT_TRUE(has(out, sp(10) + "IONIZATION POTENTIAL    =         10.00000"));
    EXPECT_TRUE(has(out, sp(10) + "NO. OF ALPHA ELECTRONS  =          2"));
    EXPECT_TRUE(has(out, sp(10) + "NO. OF BETA  ELECTRONS  =          0"));
    EXPECT_TRUE(has(out, sp(10) + "ALPHA   EIGENVALUES"));
    EXPECT_TRUE(has(out, sp(10) + " BETA EIGENVALUES "));
    EXPECT_TRUE(has(out, "   3.00000   5.00000"));
    EXPECT_TRUE(has(out, sp(20) + "(SZ)    =  1.000000"));
    EXPECT_TRUE(has(out, sp(20) + "(S**2)  =  2.000000"));
    EXPECT_TRUE(has(out, sp(10) + "ATOMIC ORBITAL SPIN POPULATIONS"));
    EXPECT_TRUE(has(out, "   1.00000   1.00000"));
    EXPECT_TRUE(has(out, "   H 1  0.66667    H 2  0.66667 "));
    const std::vector<std::string> log = logLines();
    EXPECT_TRUE(has(log, sp(10) + "(SZ)                    =         1.000000"));
    EXPECT_TRUE(has(log, sp(10) + "(S**2)                  =         2.000000"));
    EXPECT_TRUE(has(log, sp(10) + "NO. OF ALPHA ELECTRONS  =         2"));
    EXPECT_TRUE(has(log, sp(10) + "NO. OF BETA  ELECTRONS  =         0"));
    // alphaDensity is total - beta again, element by element.
    for (int ij = 1; ij <= 3; ++ij) EXPECT_EQ(DENSTY.alphaDensity(ij), alpha[ij - 1]);
}

TEST_F(WritmoTest, ArchiveNamesOfThreeJobsAndOfFurtherCallsInAJob) {
    for (int job = 1; job <= 3; ++job) {
        beginJob(job);
        MOLKST.setupInJob.mark();
        run();
    }
    // A path over listed points calls again in the same job: same file, a second block.
    run();
    const std::string heading = sp(20) + " SUMMARY OF  MNDO   CALCULATION";
    EXPECT_EQ(count(fileLines(path("arc")), heading), 1);
    EXPECT_EQ(count(fileLines(path("arcaa")), heading), 1);
    resetArchiveState();  // closes the third job's file
    EXPECT_EQ(count(fileLines(path("arcab")), heading), 2);
    EXPECT_FALSE(fileExists(path("arcac")));
    EXPECT_EQ(count(logLines(), heading), 4);
}

TEST_F(WritmoTest, ExistingArchiveIsKeptAndNologWritesOnlyTheArchive) {
    {
        std::ofstream old(path("arc"));
        old << "KEEP ME\n";
    }
    KEYWRD.keywords.assign(" 1SCF GRAD NOLOG");
    run();
    EXPECT_EQ(fileLines(path("arc")), std::vector<std::string>{"KEEP ME"});
    resetArchiveState();
    EXPECT_EQ(count(fileLines(path("arcaa")), sp(20) + " SUMMARY OF  MNDO   CALCULATION"), 1);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(WritmoTest, SuffixSearchEndsWhenEveryNameIsTaken) {
    std::ofstream(path("arc")) << "x\n";
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b) std::ofstream(path("arc") + a + b) << "x\n";
    EXPECT_EQ(runExpectingStop(), STATUS_ERROR);
    const std::vector<std::string> out = lines();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], " EVERY ARCHIVE FILE NAME FROM " + path("arc") + " WITH SUFFIX AA TO ZZ IS TAKEN");
    EXPECT_EQ(fileLines(path("arczz")), std::vector<std::string>{"x"});
}

TEST_F(WritmoTest, SuffixGoesAfterTheWholeName) {
    ASSERT_EQ(::mkdir(path("my dir").c_str(), 0755), 0);
    std::ofstream(path("my dir/arc")) << "x\n";
    ::setenv("FOR012", path("my dir/arc").c_str(), 1);
    run();
    resetArchiveState();
    EXPECT_EQ(count(fileLines(path("my dir/arcaa")), sp(20) + " SUMMARY OF  MNDO   CALCULATION"), 1);
    EXPECT_FALSE(fileExists(path("myaadir/arc")));
}

TEST_F(WritmoTest, TakenNameOfFullLengthStops) {
    const std::string name = path(std::string(static_cast<size_t>(80 - folder_.size() - 1), 'a'));
    ASSERT_EQ(name.size(), 80u);
    std::ofstream(name) << "x\n";
    ::setenv("FOR012", name.c_str(), 1);
    EXPECT_EQ(runExpectingStop(), STATUS_ERROR);
    const std::vector<std::string> out = lines();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], " THE ARCHIVE FILE " + name + " EXISTS AND ITS NAME LEAVES NO ROOM FOR A SUFFIX");
    EXPECT_EQ(fileLines(name), std::vector<std::string>{"x"});
}

TEST_F(WritmoTest, ArchiveThatCannotBeCreatedStopsAtOnce) {
    ::setenv("FOR012", (folder_ + "/missing/arc").c_str(), 1);
    EXPECT_EQ(runExpectingStop(), STATUS_ERROR);
    const std::vector<std::string> out = lines();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], " THE ARCHIVE FILE CANNOT BE CREATED");
    EXPECT_FALSE(fileExists(folder_ + "/missing/arcaa"));
}

TEST_F(WritmoTest, DenoutWritesTheRecordsTheScfReadsBack) {
    struct Case {
        const char* name;
        const char* keywords;
        int records;
    };
    const Case cases[] = {{"RHF: one record", " 1SCF DENOUT", 1}, {"UHF: alpha and beta", " 1SCF UHF DENOUT", 2}};
    int job = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h2Records();
        beginJob(++job);
        MOLKST.setupInJob.mark();
        KEYWRD.keywords.assign(c.keywords);
        for (int ij = 1; ij <= 3; ++ij) DENSTY.betaDensity(ij) = 0.1 * ij;  // tells beta from alpha
        for (int ij = 1; ij <= 3; ++ij) DENSTY.alphaDensity(ij) = DENSTY.totalDensity(ij) - DENSTY.betaDensity(ij);
        Vec<double, 3> alpha, beta;
        for (int ij = 1; ij <= 3; ++ij) alpha(ij) = DENSTY.alphaDensity(ij), beta(ij) = DENSTY.betaDensity(ij);
        run();
        RecordFile file;
        ASSERT_TRUE(file.open(path("den"), OpenMode::ReadExisting));
        Record record;
        for (int k = 1; k <= c.records; ++k) {
            ASSERT_EQ(file.read(record), ReadStatus::Ok);
            ASSERT_EQ(record.size(), 3 * sizeof(double));  // n(n+1)/2 values, n = 2
            for (int ij = 1; ij <= 3; ++ij) {
                double v = 0.0;
                ASSERT_TRUE(record.get(v));
                EXPECT_EQ(v, k == 1 ? alpha(ij) : beta(ij));
            }
        }
        EXPECT_EQ(file.read(record), ReadStatus::EndOfFile);
    }
}

TEST_F(WritmoTest, ScfFailurePrintsAdviceAndStops) {
    MESAGE.optimiserMessage = 9;
    MESAGE.scfMessage = 2;
    const std::vector<std::string> geometryTable = printedBy([] { GEOUT(1); });
    EXPECT_EQ(runExpectingStop(), STATUS_ERROR);
    std::vector<std::string> expected = {
        "",
        " ----" + std::string(75, '-'),
        " 1SCF GRAD",
        " H2 TEST",
        " COMMENT",
        "",
        "",
        sp(4) + padded(" A FAILURE HAS OCCURRED, TREAT RESULTS WITH CAUTION!!"),
        sp(4) + padded("  ++++----**** FAILED TO ACHIEVE SCF. ****----++++"),
        "",
        "",
        sp(30) + " MNDO    CALCULATION",
        sp(55) + "VERSION  1.00",
        DATE_LINE,
        "",
        "",
        " FOR SOME REASON THE SCF CALCULATION FAILED.",
        " THE RESULTS WOULD BE MEANINGLESS, SO WILL NOT BE PRINTED.",
        " TRY TO FIND THE REASON FOR THE FAILURE BY USING \"PL\".",
        " CHECK YOUR GEOMETRY AND ALSO TRY USING SHIFT OR PULAY. ",
    };
    append(expected, geometryTable);
    EXPECT_EQ(maskedLines(lines()), expected);
    EXPECT_FALSE(fileExists(path("arc")));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(WritmoTest, MissingOptimiserCodePrintsTheNeverLine) {
    MESAGE.optimiserMessage = 0;
    run();
    EXPECT_EQ(lines()[7], sp(4) + padded(" THIS MESSAGE SHOULD NEVER APPEAR, CONSULT A PROGRAMMER!!"));
    EXPECT_EQ(MESAGE.optimiserMessage, 7);
}

// The H2 records in a job of their own with the keywords, the listing in memory.
void h2Job(int job, const char* keywords) {
    h2Records();
    beginJob(job);
    MOLKST.setupInJob.mark();
    listing().openMemory();
    KEYWRD.keywords.assign(keywords);
}

// " K=" on two hydrogen atoms as a cluster of two one-orbital units: the bands of the Fock matrix
// [[a, b], [b, a]] are a + b at k = 0 and a - b at k = 0.5 (the Bloch phase of the second unit
// is +1 and -1); an unrestricted calculation prints each spin's bands under its own line. One
// k-point (a step above 0.5) prints the bands and a line instead of the density of states.
TEST_F(WritmoTest, BandsOfEachSpinFromTheFockMatrix) {
    struct Case {
        const char* keywords;
        std::vector<std::string> expected;  // lines in this order, not necessarily adjacent
    };
    const std::vector<Case> cases = {
        {" 1SCF K=(0.5,1)",
         {" ENERGIES (IN EV) OF ELECTRONIC BANDS IN BAND STRUCTURE", "  CURVE   1", " 0.000 -11.00 0.500 -13.00",
          " NORMALIZED DENSITY OF STATES"}},
        {" 1SCF UHF K=(0.5,1)",
         {"  ALPHA BANDS", " 0.000 -11.00 0.500 -13.00", " NORMALIZED DENSITY OF STATES", "  BETA BANDS",
          " 0.000  -9.50 0.500 -10.50", " NORMALIZED DENSITY OF STATES"}},
        {" 1SCF K=(0.6,1)",
         {"  CURVE   1", " 0.000 -11.00", " DENSITY OF STATES NOT CALCULATED: ONE K-POINT ONLY (STEP ABOVE 0.5)"}},
    };
    int job = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        h2Job(++job, c.keywords);
        const double alpha[3] = {-12.0, 1.0, -12.0}, beta[3] = {-10.0, 0.5, -10.0};
        for (int ij = 1; ij <= 3; ++ij) {
            FOKMAT.alphaFock(ij) = alpha[ij - 1];
            FOKMAT.betaFock(ij) = beta[ij - 1];
        }
        run();
        const std::vector<std::string> out = lines();
        auto at = out.begin();
        for (const std::string& line : c.expected) {
            at = std::find(at, out.end(), line);
            ASSERT_NE(at, out.end()) << line;
        }
    }
}

// The numbers of " K=" that cannot give bands stop the job with a message.
TEST_F(WritmoTest, BandRequestsThatCannotWorkStop) {
    struct Case {
        const char* keywords;
        const char* message;
    };
    const Case cases[] = {
        {" 1SCF K=(0,1)", "          THE K-POINT STEP AFTER \"K=\" MUST BE A NUMBER ABOVE 0"},
        {" 1SCF K=0.1", "          THE SECOND NUMBER AFTER \"K=\", THE ATOMS OF ONE REPEAT UNIT, MUST BE 1 TO   2"},
        {" 1SCF K=(0.1,3)", "          THE SECOND NUMBER AFTER \"K=\", THE ATOMS OF ONE REPEAT UNIT, MUST BE 1 TO   2"},
        // 1 x 1000001 values do not fit into the 181200 of WORK1 less the 501 of the density of
        // states (more than the 2 x 2 matrix).
        {" 1SCF K=(0.0000005,1)", "          AT MOST  180699 ARE AVAILABLE"},
    };
    int job = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        h2Job(++job, c.keywords);
        EXPECT_EQ(runExpectingStop(), STATUS_ERROR);
        EXPECT_EQ(lines().back(), c.message);
    }
}

// With a reaction coordinate the listing gives its value and the derivative of the heat along it
// in place of the stationary-point test, and leaves out the two empty lines after the heat, the
// one-blank line after the energies and the two empty lines before the SCF count. An angle of
// internal input prints in degrees per radian; any coordinate of Cartesian input in Angstrom.
// The expected derivative is a central difference of real MNDO heats (step 1E-4), taken in the
// test; the summary prints the value with 4 and the gradient with 6 decimals.
TEST_F(WritmoTest, ReactionCoordinateLinesReplaceTheStationaryTest) {
    using gradtest::ZLine;
    struct Case {
        const char* name;
        bool cartesian;
        int atom, coordinate;
        std::string valueLine, summaryValueLine, unit;
    };
    const Case cases[] = {
        {"angle of internal input", false, 3, 2,
         sp(10) + "FOR REACTION COORDINATE =        120.00000 DEGREES",
         sp(10) + "FOR REACTION COORDINATE =         120.0000 DEGREES", " KCAL/RADIAN  "},
        {"y of Cartesian input", true, 2, 2,
         sp(10) + "FOR REACTION COORDINATE =          0.54000 ANGSTROMS",
         sp(10) + "FOR REACTION COORDINATE =           0.5400 ANGSTROMS", " KCAL/ANGSTROM"},
    };
    int job = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cartesian) {
            gradtest::startJob(gradtest::TIGHT + " GEO-OK");
            GEOKST.atomCount = 2;
            GEOKST.atomElement(1) = GEOKST.atomElement(2) = 1;
            GEOKST.bondPartner(1) = 99;
            GEOM.geometry(1, 2) = 0.5;
            GEOM.geometry(2, 2) = 0.54;
            gradtest::finishSetUp();
        } else {
            // Water with both bonds as variables; the angle is the reaction coordinate.
            const std::vector<ZLine> water = {{8}, {1, 0.98, 0, 0, 1, 0, 0, true}, {1, 0.95, 120.0, 0, 1, 2, 0, true}};
            gradtest::zMatrixJob(water, {}, gradtest::TIGHT);
        }
        beginJob(++job);  // a job of its own for the archive and the once-per-job settings
        for (int ia = 1; ia <= MOLKST.realAtomCount; ++ia)
            ATMASS.atomMass(ia) = MOLKST.realAtomElement(ia) == 8 ? 15.999 : 1.008;
        PATH.pathAtom = c.atom;
        PATH.pathCoordinate = c.coordinate;
        double& x = GEOM.geometry(c.coordinate, c.atom);
        const double x0 = x;
        const double h = 1.0e-4;
        x = x0 + h;
        const double up = gradtest::heatAt(gradtest::variables());
        x = x0 - h;
        const double down = gradtest::heatAt(gradtest::variables());
        x = x0;
        const double expected = (up - down) / (2.0 * h);
        double heat = gradtest::heatAt(gradtest::variables());
        listing().openMemory();
        unit(LOG_UNIT).openMemory();
        double start = SECOND();
        WRITMO(start, heat);

        const std::vector<std::string> out = lines();
        const std::string gradientHead = sp(10) + "REACTION GRADIENT       =";
        // The lines from the heat to the SCF count, by their first 35 columns.
        std::vector<std::string> heads;
        bool inside = false;
        double printed = 1.0e30;
        for (const std::string& l : out) {
            if (l.rfind(sp(10) + "FINAL HEAT OF FORMATION", 0) == 0) inside = true;
            if (!inside) continue;
            heads.push_back(l.substr(0, 35));
            if (l.rfind(gradientHead, 0) == 0) {
                ASSERT_EQ(l.size(), 35u + 17u + 14u);
                EXPECT_EQ(l.substr(52), c.unit);
                printed = std::stod(l.substr(35, 17));
            }
            if (l.rfind(sp(10) + "SCF CALCULATIONS", 0) == 0) break;
        }
        const std::vector<std::string> order = {
            sp(10) + "FINAL HEAT OF FORMATION =", sp(10) + "TOTAL ENERGY            =",
            sp(10) + "ELECTRONIC ENERGY       =", sp(10) + "CORE-CORE REPULSION     =",
            sp(10) + "FOR REACTION COORDINATE =", gradientHead,
            sp(10) + "IONIZATION POTENTIAL    =", sp(10) + "NO. OF FILLED LEVELS    =",
            sp(10) + "MOLECULAR WEIGHT        =", sp(10) + "SCF CALCULATIONS  =      ",
        };
        EXPECT_EQ(heads, order);
        EXPECT_TRUE(has(out, c.valueLine));
        // Central differences at 1E-4 with a tight SCF: about 1E-4; the line shows 5 decimals.
        EXPECT_NEAR(printed, expected, 1.0e-3);
        EXPECT_GT(std::abs(expected), 0.1);  // a derivative that tells a sign or unit slip

        const std::vector<std::string> log = logLines();
        EXPECT_TRUE(has(log, c.summaryValueLine));
        bool summaryGradient = false;
        for (const std::string& l : log) {
            if (l.rfind(gradientHead, 0) != 0) continue;
            summaryGradient = true;
            ASSERT_EQ(l.size(), 35u + 17u + 14u);
            EXPECT_EQ(l.substr(52), c.unit);
            EXPECT_EQ(l[52 - 7], '.');  // 6 decimals
            EXPECT_NEAR(std::stod(l.substr(35, 17)), printed, 6.0e-6);
        }
        EXPECT_TRUE(summaryGradient);
        EXPECT_FALSE(has(log, " WARNING -- GEOMETRY IS NOT AT A STATIONARY POINT"));
        // The variables' location and count are put back after the derivative along the path.
        EXPECT_EQ(GEOVAR.variableCount, c.cartesian ? 0 : 2);
        if (!c.cartesian) {
            EXPECT_EQ(GEOVAR.variableLocation(1, 1), 2);
            EXPECT_EQ(GEOVAR.variableLocation(2, 1), 1);
        }
        PATH = {};
    }
}


// The matrix sections: " FOCK" and " 1ELE" print their matrices after a one-line heading,
// " DENS" the density matrix in place of the orbital populations, in the order Fock, density,
// one-electron matrix after the Cartesian coordinates; "VECT" puts the eigenvectors in place of
// the eigenvalues. The three matrices hold different numbers so that a swapped one shows.
TEST_F(WritmoTest, MatrixSectionsInTheirOrder) {
    KEYWRD.keywords.assign(" 1SCF FOCK DENSITY 1ELECTRON VECT");
    const double fock[3] = {-11.0, -2.5, -7.0}, core[3] = {-20.0, -4.0, -18.0};
    for (int ij = 1; ij <= 3; ++ij) {
        FOKMAT.alphaFock(ij) = fock[ij - 1];
        HMATRX.coreHamiltonian(ij) = core[ij - 1];
    }
    run();
    const std::vector<std::string> out = lines();
    const std::vector<std::string> fockTable = printedBy([] { VECPRT(FOKMAT.alphaFock, 2); });
    const std::vector<std::string> densityTable = printedBy([] { VECPRT(DENSTY.totalDensity, 2); });
    const std::vector<std::string> coreTable = printedBy([] { VECPRT(HMATRX.coreHamiltonian, 2); });
    const std::vector<std::string> vectorTable = printedBy([] {
        MATOU1(std::as_const(VECTOR).alphaVectors(2), VECTOR.alphaEnergies, 2, 2, MAX_ORBITALS, 2);
    });

    std::vector<std::string> expected = {"", "", sp(10) + "      EIGENVECTORS  "};
    append(expected, vectorTable);
    append(expected, {"", "", sp(14) + "NET ATOMIC CHARGES AND DIPOLE CONTRIBUTIONS"});
    // The orbital block follows the point-group line.
    const std::vector<std::string> masked = maskedLines(out);
    size_t group = 0;
    while (group < masked.size() && masked[group] != GROUP_LINE) ++group;
    ASSERT_LT(group, masked.size());
    EXPECT_EQ(std::vector<std::string>(masked.begin() + static_cast<long>(group) + 1,
                                       masked.begin() + static_cast<long>(std::min(masked.size(), group + 1 + expected.size()))),
              expected);
    EXPECT_FALSE(has(out, sp(18) + "EIGENVALUES"));

    std::vector<std::string> tail = {"     2         H                  0.7400    0.0000    0.0000", " FOCK MATRIX IS "};
    append(tail, fockTable);
    append(tail, {"", "", sp(20) + " DENSITY MATRIX IS "});
    append(tail, densityTable);
    append(tail, {" FINAL ONE-ELECTRON MATRIX "});
    append(tail, coreTable);
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(out.end() - static_cast<long>(tail.size()), out.end()), tail);
    EXPECT_FALSE(has(out, sp(10) + "ATOMIC ORBITAL ELECTRON POPULATIONS"));
}

}  // namespace
}  // namespace quorb
