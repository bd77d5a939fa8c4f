// Geometry writers: the listing table, the deck form with net charges and symmetry lines, and
// the Gaussian form. Expected lines are laid out by hand from the column rules (field widths
// counted out as blank runs), on a five-atom fixture whose angles need reducing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "geometry/geometry.hpp"

namespace quorb {
namespace {

// Radians per degree. The geometry records hold radians, whereas the fixtures below and the
// printed tables use degrees.
const double DEG = std::acos(-1.0) / 180.0;

// A run of n blanks, to spell out the column widths in the expected lines; n must not be negative.
std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

// Puts the global records the writers draw on into a known state. It runs before and after each
// test, so nothing set here leaks into tests that share the records.
void resetRecords() {
    GEOKST = {};
    GEOM = {};
    GEOVAR = {};
    GEOSYM = {};
    PATH = {};
    EULER = {};
    GEOOK = {};
    ATOMTX = AtomtxRecord{};
    MOLKST = {};
    DENSTY = {};
    // The deck form called with 6 prints the keywords as its first line, so this text appears in
    // the expected output.
    KEYWRD.keywords.assign(" 0SCF");
    // With these two titles the deck form goes from the keyword line straight to the atoms, as the
    // expected lines show.
    TITLES.firstTextLine.assign("    NULL  ");
    TITLES.secondTextLine.assign("    NULL  ");
    // "---" stands for no name given; the Gaussian form then builds a name from the atom numbers.
    for (int v = 1; v <= MAX_VARIABLES; ++v) SIMBOL.variableSymbol(v).assign("---");
    beginJob(2);
}

// One line of internal coordinates: element, length, angle and dihedral in degrees, then bond,
// angle and dihedral partner.
struct Atom {
    int el;
    double r, aDeg, dDeg;
    int na, nb, nc;
};

// Replaces the atoms and converts their angles to radians. Variables and relations are left alone,
// so tests add these afterwards.
void setGeometry(const std::vector<Atom>& atoms) {
    GEOKST.atomCount = static_cast<int>(atoms.size());
    for (int i = 1; i <= GEOKST.atomCount; ++i) {
        const Atom& z = atoms[static_cast<size_t>(i - 1)];
        GEOKST.atomElement(i) = z.el;
        GEOKST.bondPartner(i) = z.na;
        GEOKST.anglePartner(i) = z.nb;
        GEOKST.dihedralPartner(i) = z.nc;
        GEOM.geometry(1, i) = z.r;
        GEOM.geometry(2, i) = z.aDeg * DEG;
        GEOM.geometry(3, i) = z.dDeg * DEG;
    }
}

// Takes the variable's value from the geometry, so the geometry must be set first. The order of
// the calls is the order of the variables.
void addVariable(int atom, int coordinate) {
    const int k = ++GEOVAR.variableCount;
    GEOVAR.variableLocation(1, k) = atom;
    GEOVAR.variableLocation(2, k) = coordinate;
    GEOVAR.variableValue(k) = GEOM.geometry(coordinate, atom);
}

// Only records the relation; the dependent coordinate keeps whatever value it has.
void addRelation(int reference, int function, int dependent) {
    const int k = ++GEOSYM.dependencyCount;
    GEOSYM.referenceAtom(k) = reference;
    GEOSYM.symmetryFunction(k) = function;
    GEOSYM.dependentAtom(k) = dependent;
}

// C, O, three H: atom 4 has a dihedral of 270 degrees, atom 5 an angle of 190 degrees and the
// reaction coordinate on its dihedral.
void fiveAtoms() {
    // Both reductions are exercised: 270 becomes 270 - 360 = -90. The angle 190 becomes 360 - 190
    // = 170, which turns the dihedral by half a circle, so 10 becomes 10 - 180 = -170.
    setGeometry({{6, 0, 0, 0, 0, 0, 0},
                 {8, 1.2, 0, 0, 1, 0, 0},
                 {1, 1.1, 120, 0, 1, 2, 0},
                 {1, 1.1, 120, 270, 1, 2, 3},
                 {1, 1.05, 190, 10, 1, 2, 3}});
    addVariable(2, 1);
    addVariable(3, 1);
    addVariable(4, 2);
    addVariable(4, 3);
    // The reaction coordinate is not among the variables, so the writers need a separate mark for
    // it: " +" in the listing and flag -1 in the deck form.
    PATH.pathAtom = 5;
    PATH.pathCoordinate = 3;
}

class WritersTest : public ::testing::Test {
protected:
    // The records are reset before the listing is opened, so the captured lines start with the
    // output of the test.
    void SetUp() override {
        resetRecords();
        listing().openMemory();
    }
    void TearDown() override {
        listing().close();
        resetRecords();
    }
    std::vector<std::string> lines() { return listing().memoryLines(); }
};

TEST_F(WritersTest, ListingFormReducesAnglesAndMarksCoordinates) {
    fiveAtoms();
    GEOUT(1);
    // " *" marks a variable and " +" the reaction coordinate. Coordinates an atom lacks are left
    // blank, not printed as zero: atom 1 shows only its symbol and atom 2 only a length.
    const std::vector<std::string> expected = {
        "",
        sp(4) + "ATOM" + sp(3) + "CHEMICAL" + sp(2) + "BOND LENGTH" + sp(4) + "BOND ANGLE" + sp(4) + " TWIST ANGLE",
        sp(3) + "NUMBER" + sp(2) + "SYMBOL" + sp(4) + "(ANGSTROMS)" + sp(5) + "(DEGREES)" + sp(5) + " (DEGREES)",
        sp(4) + "(I)" + sp(18) + "NA:I" + sp(10) + "NB:NA:I" + sp(5) + " NC:NB:NA:I" + sp(5) + "NA" + sp(3) + "NB" +
            sp(3) + "NC",
        "",
        "      1" + sp(5) + " C" + sp(7),
        "      2" + sp(5) + " O" + sp(7) + "  1.20000" + " " + " *" + sp(30) + "    1",
        "      3" + sp(5) + " H" + sp(7) + "  1.10000" + " " + " *" + sp(5) + "120.00000" + " " + "  " + sp(13) +
            "    1    2",
        sp(3) + "   4" + sp(5) + " H" + sp(7) + "  1.10000" + " " + "  " + sp(5) + "120.00000" + " " + " *" +
            "  -90.00000" + " " + " *" + "   1    2    3",
        sp(3) + "   5" + sp(5) + " H" + sp(7) + "  1.05000" + " " + "  " + sp(5) + "170.00000" + " " + "  " +
            " -170.00000" + " " + " +" + "   1    2    3",
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(WritersTest, DeckFormWithNetChargesOfTheCurrentSetUp) {
    fiveAtoms();
    // Method set-up of this job: C orbitals 1-4, O 5-8, one orbital per H.
    MOLKST.setupInJob.mark();
    MOLKST.realAtomCount = 5;
    const int elements[5] = {6, 8, 1, 1, 1};
    const int first[5] = {1, 5, 9, 10, 11};
    const int last[5] = {4, 8, 9, 10, 11};
    for (int ia = 1; ia <= 5; ++ia) {
        MOLKST.realAtomElement(ia) = elements[ia - 1];
        MOLKST.firstOrbital(ia) = first[ia - 1];
        MOLKST.lastOrbital(ia) = last[ia - 1];
    }
    MOLKST.systemOrbitalCount = 11;
    const double diagonal[11] = {1.0, 1.0, 1.0, 1.0, 1.5, 1.5, 1.6, 1.6, 0.9, 1.0, 1.1};
    // The density is a packed lower triangle, so diagonal element k is at k(k + 1)/2: 1, 3, 6 and
    // so on.
    for (int k = 1; k <= 11; ++k) DENSTY.totalDensity(k * (k + 1) / 2) = diagonal[k - 1];
    // Index 2 is element (2, 1). If it were counted, the charge of carbon would come out as 4 - 11
    // = -7.
    DENSTY.totalDensity(2) = 7.0;  // an off-diagonal element, not part of any population

    GEOUT(6);
    // C: 4 - 4.0; O: 6 - 6.2; H: 1 - 0.9, 1 - 1.0, 1 - 1.1.
    const std::vector<std::string> expected = {
        " 0SCF",
        " " + std::string(" C  ") + "  0.0000000" + " " + " 0" + "      0.000000" + " " + " 0" + "      0.000000" + " " +
            " 0" + "    0    0    0" + sp(5) + " 0.0000",
        " " + std::string(" O  ") + "  1.2000000" + " " + " 1" + "      0.000000" + " " + " 0" + "      0.000000" + " " +
            " 0" + "    1    0    0" + sp(5) + "-0.2000",
        " " + std::string(" H  ") + "  1.1000000" + " " + " 1" + "    120.000000" + " " + " 0" + "      0.000000" + " " +
            " 0" + "    1    2    0" + sp(5) + " 0.1000",
        " " + std::string(" H  ") + "  1.1000000" + " " + " 0" + "    120.000000" + " " + " 1" + "    -90.000000" + " " +
            " 1" + "    1    2    3" + sp(5) + " 0.0000",
        " " + std::string(" H  ") + "  1.0500000" + " " + " 0" + "    170.000000" + " " + " 0" + "   -170.000000" + " " +
            "-1" + "    1    2    3" + sp(5) + "-0.1000",
        "",
    };
    EXPECT_EQ(lines(), expected);
}

// Without a set-up of this job for these atoms the density is not this molecule's: charges 0.
TEST_F(WritersTest, DeckFormChargesAreZeroWithoutACurrentSetUp) {
    struct Case {
        const char* name;
        bool setUp;          // a method set-up ran
        bool inEarlierJob;   // ... in the job before this one
        int realAtoms;
    };
    // Each case breaks one condition: no mark at all, a mark made in an older job, and a current
    // mark with 2 real atoms where the geometry has 3.
    const Case cases[] = {{"no set-up yet", false, false, 0},
                          {"set-up of the previous job", true, true, 3},
                          {"another molecule", true, false, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Starts an empty listing for each case; otherwise the line count below would grow from
        // case to case.
        listing().openMemory();
        setGeometry({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}, {1, 0.96, 105, 0, 1, 2, 0}});
        // Removes the mark left by the previous case.
        MOLKST = MolkstRecord{};
        if (k.setUp) MOLKST.setupInJob.mark();
        // The mark has to be made before the next job begins, because that is what makes it out of
        // date.
        if (k.inEarlierJob) beginJob(NUMCAL.jobNumber + 1);
        MOLKST.realAtomCount = k.realAtoms;
        for (int ia = 1; ia <= 3; ++ia) {
            MOLKST.realAtomElement(ia) = ia == 1 ? 8 : 1;
            MOLKST.firstOrbital(ia) = ia == 1 ? 1 : ia + 3;
            MOLKST.lastOrbital(ia) = ia == 1 ? 4 : ia + 3;
        }
        MOLKST.systemOrbitalCount = 6;
        // Nonzero populations, so using them by mistake would show: oxygen would get 6 - 4 x 0.7 =
        // 3.2 and each hydrogen 1 - 0.7 = 0.3.
        for (int k2 = 1; k2 <= 6; ++k2) DENSTY.totalDensity(k2 * (k2 + 1) / 2) = 0.7;
        GEOUT(-6);
        const auto l = lines();
        ASSERT_EQ(l.size(), 4u);
        // The charge is the last field of the line, 7 columns wide.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(l[static_cast<size_t>(i)].substr(l[static_cast<size_t>(i)].size() - 7), " 0.0000");
    }
}

TEST_F(WritersTest, DeckFormSymmetryLinesAndDummyAtom) {
    setGeometry({{6, 0, 0, 0, 0, 0, 0}, {99, 1.0, 0, 0, 1, 0, 0}, {1, 1.1, 90, 0, 1, 2, 0}});
    // Twenty dependents of one reference and function are more than a line holds. The first line
    // takes 16 of them, 2 to 17, and the second repeats "1 1" before 18 to 21.
    for (int dep = 2; dep <= 21; ++dep) addRelation(1, 1, dep);
    // Another reference and function must open a line of its own, even though the line before has
    // room left.
    addRelation(3, 2, 5);
    GEOUT(-6);
    const auto l = lines();
    ASSERT_EQ(l.size(), 7u);
    // The dummy atom gets no charge field.
    EXPECT_EQ(l[1], " " + std::string("XX  ") + "  1.0000000" + " " + " 0" + "      0.000000" + " " + " 0" + "      0.000000" +
                        " " + " 0" + "    1    0    0");
    EXPECT_EQ(l[3], "");
    EXPECT_EQ(l[4], "   1  1    2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17");
    EXPECT_EQ(l[5], "   1  1   18  19  20  21");
    EXPECT_EQ(l[6], "   3  2    5");
}

TEST_F(WritersTest, LabelsWidenTheSymbolField) {
    setGeometry({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}});
    ATOMTX.atomTag(2).assign("(LABEL1)");
    // Length of "(LABEL1)" with its parentheses. It is set by hand, since the reader that normally
    // measures labels does not run here.
    ATOMTX.labelWidth = 8;
    GEOUT(1);
    auto l = lines();
    ASSERT_EQ(l.size(), 7u);
    // The heading has two blanks more before BOND LENGTH than in the unlabelled listing, so the
    // columns stay above their numbers.
    EXPECT_EQ(l[1], sp(4) + "ATOM" + sp(3) + "CHEMICAL" + sp(4) + "BOND LENGTH" + sp(4) + "BOND ANGLE" + sp(4) + " TWIST ANGLE");
    EXPECT_EQ(l[2], sp(3) + "NUMBER" + sp(2) + "SYMBOL" + sp(6) + "(ANGSTROMS)" + sp(5) + "(DEGREES)" + sp(5) + " (DEGREES)");
    EXPECT_EQ(l[3].substr(0, 31), sp(4) + "(I)" + sp(20) + "NA:I");
    // An atom without a label is padded to the same width as the labelled one.
    EXPECT_EQ(l[5], "      1" + sp(5) + " O" + sp(9));
    EXPECT_EQ(l[6], "      2" + sp(5) + " H(LABEL1) " + "  0.96000" + "   " + sp(30) + "    1");
    // Clears the first listing, so the line numbers below count from the start of the deck form.
    listing().openMemory();
    GEOUT(-6);
    l = lines();
    EXPECT_EQ(l[1], " " + std::string(" H(LABEL1)") + "  0.9600000" + " " + " 0" + "      0.000000" + " " + " 0" +
                        "      0.000000" + " " + " 0" + "    1    0    0" + " " + " 0.0000");
    // Without labels: 4 columns in deck form (checked above), 9 in the listing.
}

// A Cartesian geometry prints through internal coordinates with every meaningful one marked,
// and keeps its Cartesian mark.
TEST_F(WritersTest, CartesianGeometryInListingForm) {
    GEOKST.atomCount = 3;
    GEOKST.atomElement(1) = 8;
    GEOKST.atomElement(2) = 1;
    GEOKST.atomElement(3) = 1;
    // A bond partner of 99 on atom 1 marks the geometry as Cartesian; the values set below are
    // then x, y and z.
    GEOKST.bondPartner(1) = 99;
    GEOM.geometry(1, 2) = 0.96;
    // Places atom 3 at 0.96 from atom 1 with an angle of 105 degrees to atom 2 on the x axis,
    // which are the numbers the table must show.
    GEOM.geometry(1, 3) = 0.96 * std::cos(105 * DEG);
    GEOM.geometry(2, 3) = 0.96 * std::sin(105 * DEG);
    GEOUT(1);
    const auto l = lines();
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[6], "      2" + sp(5) + " H" + sp(7) + "  0.96000" + " " + " *" + sp(30) + "    1");
    EXPECT_EQ(l[7], "      3" + sp(5) + " H" + sp(7) + "  0.96000" + " " + " *" + sp(5) + "105.00000" + " " + " *" + sp(13) +
                        "    1    2");
    EXPECT_EQ(GEOKST.bondPartner(1), 99);
    // The partners found for printing do remain in the records, unlike the internal coordinates
    // themselves.
    EXPECT_EQ(GEOKST.bondPartner(3), 1);
    EXPECT_EQ(GEOKST.anglePartner(3), 2);
    // Compared exactly, because a conversion there and back could alter the last digits.
    EXPECT_EQ(GEOM.geometry(1, 3), 0.96 * std::cos(105 * DEG));  // the coordinates stay Cartesian
}

TEST_F(WritersTest, GaussianFormNamesAndRelations) {
    // Dependent coordinates are left at 0 for atoms 4, 5 and 7, so a writer that printed them in
    // place of the reference's name or value would be noticed.
    setGeometry({{6, 0, 0, 0, 0, 0, 0},
                 {6, 1.5, 0, 0, 1, 0, 0},
                 {1, 1.1, 110, 0, 2, 1, 0},
                 {1, 0, 0, 120, 2, 1, 3},
                 {1, 0, 0, 0, 2, 1, 3},
                 {1, 1.0, 100, 120, 1, 2, 3},
                 {1, 0, 100, 0, 1, 2, 3},
                 {99, 1.0, 90, 0, 1, 2, 3}});
    addVariable(2, 1);
    addVariable(3, 1);
    addVariable(3, 2);
    addVariable(4, 3);
    // A name that was given replaces the built one: ANG appears where a321 would otherwise stand.
    // The other three variables get built names.
    SIMBOL.variableSymbol(3).assign("ANG");
    addRelation(3, 1, 4);
    addRelation(3, 1, 5);
    addRelation(3, 2, 4);
    addRelation(3, 2, 5);
    // Function 14 gives the dihedral with its sign reversed, so atom 5 prints the name of atom 4's
    // variable with a minus: -d4213.
    addRelation(4, 14, 5);
    addRelation(3, 1, 7);
    // The dihedral of atom 6 is a constant and has no name to refer to, so atom 7 gets the number
    // itself, 120 turned into -120.
    addRelation(6, 14, 7);
    GEOUTG(6);
    const std::string r21 = "   r21" + sp(9), r32 = "   r32" + sp(9), ang = "   ANG" + sp(9);
    // Constants stand in the atom lines as numbers. Variables stand there by name, and their
    // values follow after the blank line in the order they were added, angles in degrees.
    const std::vector<std::string> expected = {
        "  C  ",
        "  C  " + std::string("   1") + r21,
        "  H  " + std::string("   2") + r32 + "   1" + ang,
        "  H  " + std::string("   2") + r32 + "   1" + ang + "   3" + "   d4213" + sp(7) + "   0",
        "  H  " + std::string("   2") + r32 + "   1" + ang + "   3" + "  -d4213" + sp(7) + "   0",
        "  H  " + std::string("   1") + "    1.000000   " + "   2" + "  100.000000   " + "   3" + "  120.000000   " + "   0",
        // Function 14 on a number prints the number negated.
        "  H  " + std::string("   1") + r32 + "   2" + "  100.000000   " + "   3" + " -120.000000   " + "   0",
        "  X  " + std::string("   1") + "    1.000000   " + "   2" + "   90.000000   " + "   3" + "    0.000000   " + "   0",
        "",
        "   r21" + sp(8) + "    1.500000",
        "   r32" + sp(8) + "    1.100000",
        "   ANG" + sp(8) + "  110.000000",
        "   d4213" + sp(6) + "  120.000000",
    };
    EXPECT_EQ(lines(), expected);
}

// A name is the type letter followed by the atom numbers without separators: two for r, three for
// a, four for d. The unused arguments are passed as 0 and must not appear.
TEST(Xxx, VariableNames) {
    struct Case {
        char type;
        int i, j, k, l;
        const char* expected;
    };
    const Case cases[] = {
        {'r', 5, 12, 0, 0, "r512        "},
        {'r', 2, 1, 0, 0, "r21         "},
        {'a', 3, 1, 2, 0, "a312        "},
        {'d', 4, 3, 1, 2, "d4312       "},
        {'d', 45, 43, 41, 42, "d45434142   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        FixedText<12> name;
        XXX(c.type, c.i, c.j, c.k, c.l, name);
        // Compares all 12 characters, so the trailing blanks that pad the name are tested too.
        EXPECT_EQ(name.str(), c.expected);
    }
}

}  // namespace
}  // namespace quorb
