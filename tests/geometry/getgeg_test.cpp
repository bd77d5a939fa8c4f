// The Gaussian Z-matrix reader: symbols become variables, repeats become relations, errors are
// counted and reported before one stop, and malformed blocks never run past the records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/elements.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"

namespace quorb {
namespace {

// Radians per degree. The variable list is expected in radians and the geometry record in degrees,
// so 120.0 * DEGREE (about 2.0944) is compared with variableValue while plain 120.0 is compared
// with GEOM.geometry.
constexpr double DEGREE = 3.14159265358979323846 / 180.0;
// Same arithmetic in another order.
constexpr double CLOSE = 1.0E-12;

// Fixture around the global records that GETGEG fills. A test loads lines with deck(), calls
// read(), then inspects the records or the listing; deck() must come first because it opens and
// rewinds the unit that read() consumes.
class GetgegTest : public ::testing::Test {
public:
    // The records are global and outlive a test, so they are cleared here. Tests that loop over
    // cases also call this by hand, since the framework runs it only once per test body.
    void SetUp() override {
        GEOKST = {};
        GEOM = {};
        GEOVAR = {};
        GEOSYM = {};
        ATOMTX = AtomtxRecord{};
        ATMASS = {};
        KEYWRD.keywords.assign(" AIGIN");
        listing().openMemory();
    }
    void TearDown() override { listing().close(); unit(DECK_UNIT).close(); }

    // The rewind puts the unit back at its first line after writing; without it the reader would
    // start behind the deck.
    void deck(const std::vector<std::string>& lines) {
        TextFile& d = unit(DECK_UNIT);
        d.openMemory();
        for (const auto& l : lines) d.line(l);
        d.rewind();
    }
    void read() {
        GETGEG(DECK_UNIT, GEOKST.atomElement, GEOM.geometry, GEOKST.bondPartner,
               GEOKST.anglePartner, GEOKST.dihedralPartner, ISTOPE.atomicMass, GEOKST.atomCount,
               internal);
    }
    // Compares whole lines, so leading blanks, double blanks and trailing padding in the expected
    // text all count.
    bool listed(const std::string& text) const {
        for (const auto& l : listing().memoryLines())
            if (l == text) return true;
        return false;
    }
    // Checks variable k, counted from 1. Coordinate 1 is the bond length, 2 the angle and 3 the
    // dihedral; angle values must be passed in radians.
    void expectVariable(int k, int atom, int coordinate, double value, const char* symbol) {
        SCOPED_TRACE("variable " + std::to_string(k));
        EXPECT_EQ(GEOVAR.variableLocation(1, k), atom);
        EXPECT_EQ(GEOVAR.variableLocation(2, k), coordinate);
        EXPECT_NEAR(GEOVAR.variableValue(k), value, CLOSE);
        EXPECT_EQ(SIMBOL.variableSymbol(k).trimmed(), symbol);
    }
    // Checks that the dependent atom takes a coordinate from the reference atom. In these tests
    // function 1 ties bond lengths, 2 ties angles and 14 ties a dihedral to the negative of
    // another.
    void expectRelation(int k, int reference, int function, int dependent) {
        SCOPED_TRACE("relation " + std::to_string(k));
        EXPECT_EQ(GEOSYM.referenceAtom(k), reference);
        EXPECT_EQ(GEOSYM.symmetryFunction(k), function);
        EXPECT_EQ(GEOSYM.dependentAtom(k), dependent);
    }

    // Starts false, so a true value after read() can only have come from the reader.
    bool internal = false;
};

// Each line gives the element, then partner and value pairs for bond, angle and dihedral. R1 and
// D1 occur once, R2 and A1 twice, which makes four variables and two relations.
const std::vector<std::string> kAtoms = {"C", "O 1 R1", "H 2 R2 1 A1", "H 2 R2 1 A1 3 D1"};

// The first list is taken by value, so appending leaves the shared kAtoms unchanged.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(GetgegTest, FourAtomExampleGivesFourVariablesAndTwoRelations) {
    // Values given out of atom order, so that the variables must be sorted.
    deck(with(kAtoms, {"", "D1 180.0", "A1 = 120.0", "R2 1.1", "R1 1.2"}));
    read();
    EXPECT_TRUE(internal);
    // ASSERT rather than EXPECT: with a wrong count the indexed checks below would have no
    // meaning.
    ASSERT_EQ(GEOKST.atomCount, 4);
    EXPECT_EQ(GEOKST.atomElement(1), 6);
    EXPECT_EQ(GEOKST.atomElement(2), 8);
    EXPECT_EQ(GEOKST.atomElement(4), 1);
    EXPECT_EQ(GEOKST.bondPartner(4), 2);
    EXPECT_EQ(GEOKST.anglePartner(4), 1);
    EXPECT_EQ(GEOKST.dihedralPartner(4), 3);
    ASSERT_EQ(GEOVAR.variableCount, 4);
    // Expected order is by atom, then by coordinate within the atom: R2 and A1 both belong to atom
    // 3 and come out as length before angle, although the deck gives D1 first.
    expectVariable(1, 2, 1, 1.2, "R1");
    expectVariable(2, 3, 1, 1.1, "R2");
    expectVariable(3, 3, 2, 120.0 * DEGREE, "A1");
    expectVariable(4, 4, 3, 180.0 * DEGREE, "D1");
    ASSERT_EQ(GEOSYM.dependencyCount, 2);
    // Relations keep the order of the value lines: A1 came before R2.
    expectRelation(1, 3, 2, 4);
    expectRelation(2, 3, 1, 4);
    // The geometry keeps degrees.
    EXPECT_DOUBLE_EQ(GEOM.geometry(2, 4), 120.0);
    EXPECT_DOUBLE_EQ(GEOM.geometry(3, 4), 180.0);
    EXPECT_DOUBLE_EQ(GEOM.geometry(1, 3), 1.1);
    EXPECT_DOUBLE_EQ(ATMASS.atomMass(2), 15.9994);
}

TEST_F(GetgegTest, NegativeDihedralAfterItsPositiveUseIsFunction14) {
    // The value lines run R1, R2, A1, D1. R1 is used once and gives no relation; R2 and A1 each
    // tie atoms 4 and 5 to atom 3, and D1 ties atom 5 to atom 4, five relations in all.
    deck(with(kAtoms, {"H 2 R2 1 A1 3 -D1", "", "R1 1.2", "R2 1.1", "A1 120.0", "D1 60.0"}));
    read();
    ASSERT_EQ(GEOVAR.variableCount, 4);
    ASSERT_EQ(GEOSYM.dependencyCount, 5);
    expectRelation(1, 3, 1, 4);
    expectRelation(2, 3, 1, 5);
    expectRelation(3, 3, 2, 4);
    expectRelation(4, 3, 2, 5);
    expectRelation(5, 4, 14, 5);
    // The stored dihedral is the positive 60.0 even though the deck says -D1; the sign is carried
    // by function 14 in the relation.
    EXPECT_DOUBLE_EQ(GEOM.geometry(3, 5), 60.0);
}

TEST_F(GetgegTest, NegativeDihedralAsFirstUseStopsAtOnce) {
    // D1 does appear in positive form, but only on the atom after -D1, which is too late.
    deck({"C", "O 1 R1", "H 2 R2 1 A1", "H 2 R2 1 A1 3 -D1", "H 2 R2 1 A1 3 D1", "", "R1 1.2",
          "R2 1.1", "A1 120.0", "D1 60.0"});
    EXPECT_THROW(read(), RunStop);
    EXPECT_TRUE(listed(" NEGATIVE SYMBOLICS MUST BE PRECEEDED BY  THE POSITIVE EQUIVALENT"));
    EXPECT_TRUE(listed(" FAULTY SYMBOLIC:  -D1       "));
    // The missing total shows that this error stops the run directly instead of joining the
    // counted ones.
    EXPECT_FALSE(listed(" THE GEOMETRY DATA-SET CONTAINED  1 ERRORS"));
}

TEST_F(GetgegTest, NegativeSymbolOnABondIsCounted) {
    deck({"C", "O 1 R1", "H 2 -R1 1 A1", "", "R1 1.2", "A1 120.0"});
    EXPECT_THROW(read(), RunStop);
    EXPECT_TRUE(listed(" ONLY DIHEDRAL SYMBOLICS CAN BE PRECEEDED BY A \"-\" SIGN"));
    EXPECT_TRUE(listed(" THE GEOMETRY DATA-SET CONTAINED  1 ERRORS"));
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> messages;  // lines the listing must hold
};

TEST_F(GetgegTest, ErrorsAreReportedThenCountedInOneStop) {
    // The totals are not one per faulty symbol. A second definition of R1 adds 2, while the
    // undefined R2 adds one for each coordinate using it, here the bonds of atoms 3, 4 and 5.
    const std::vector<ErrorCase> cases = {
        {"symbol defined twice counts 2",
         with(kAtoms, {"", "R1 1.2", "R1 1.3", "R2 1.1", "A1 120.0", "D1 180.0"}),
         {" THE FOLLOWING SYMBOL HAS BEEN DEFINED MORE THAN ONCE:", "R1",
          " THE GEOMETRY DATA-SET CONTAINED  2 ERRORS"}},
        {"symbol on three coordinates never defined counts 3",
         {"C", "O 1 R1", "H 2 R2 1 A1", "H 2 R2 1 A1 3 D1", "H 2 R2 1 A1 3 D2", "", "R1 1.2",
          "A1 120.0", "D1 180.0", "D2 0.0"},
         {"   3 GEOMETRY VARIABLES WERE NOT DEFINED", " THE GEOMETRY DATA-SET CONTAINED  3 ERRORS"}},
        {"symbol never used counts 1",
         with(kAtoms, {"", "R1 1.2", "R2 1.1", "A1 120.0", "D1 180.0", "Q9 1.0"}),
         {" THE FOLLOWING SYMBOLIC WAS NOT USED:", "Q9", " THE GEOMETRY DATA-SET CONTAINED  1 ERRORS"}},
        {"unrecognised element C1 counts 1",
         {"C", "C1 1 1.2", "", ""},
         {" ELEMENT NOT RECOGNIZED: ", "C1 ", " THE GEOMETRY DATA-SET CONTAINED  1 ERRORS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        deck(c.lines);
        EXPECT_THROW(read(), RunStop);
        for (const auto& m : c.messages) EXPECT_TRUE(listed(m)) << m;
    }
}

TEST_F(GetgegTest, SymbolDefinedAfterTheFirstBlankLineIsNoVariable) {
    // A1 is still undefined at the first blank line, so reading goes on; A1 then gets its value
    // but does not stay a variable.
    deck(with(kAtoms, {"", "R1 1.2", "R2 1.1", "D1 180.0", "", "A1 109.5", "", "NEXT JOB"}));
    read();
    ASSERT_EQ(GEOVAR.variableCount, 3);
    expectVariable(1, 2, 1, 1.2, "R1");
    expectVariable(2, 3, 1, 1.1, "R2");
    expectVariable(3, 4, 3, 180.0 * DEGREE, "D1");
    EXPECT_DOUBLE_EQ(GEOM.geometry(2, 3), 109.5);
    EXPECT_DOUBLE_EQ(GEOM.geometry(2, 4), 109.5);
    std::string next;
    // The closing blank line must be consumed and nothing beyond it, so that the next job can be
    // read from the same unit.
    ASSERT_TRUE(unit(DECK_UNIT).readLine(next));
    EXPECT_EQ(next, "NEXT JOB");
}

TEST_F(GetgegTest, BlankLineWithEverySymbolDefinedEndsTheBlock) {
    // The first blank line ends the atoms and the second ends the definitions. With no symbol left
    // undefined, no further section is read.
    deck(with(kAtoms, {"", "R1 1.2", "R2 1.1", "A1 120.0", "D1 180.0", "", "NEXT JOB"}));
    read();
    EXPECT_EQ(GEOVAR.variableCount, 4);
    std::string next;
    ASSERT_TRUE(unit(DECK_UNIT).readLine(next));
    EXPECT_EQ(next, "NEXT JOB");
}

TEST_F(GetgegTest, ElementsLabelsAndNumbers) {
    // The text in parentheses is split off as the atom's tag, leaving K as the element; "(ring)"
    // has six characters, hence the label width of 6. All coordinates are plain numbers, so no
    // variables arise.
    deck({"K(ring)", "U 1 2.5", "CL 2 1.9 1 100.0", "X 3 1.0 2 90.0 1 180.0", "", ""});
    read();
    ASSERT_EQ(GEOKST.atomCount, 4);
    EXPECT_EQ(GEOKST.atomElement(1), 19);
    EXPECT_EQ(GEOKST.atomElement(2), 92);
    EXPECT_EQ(GEOKST.atomElement(3), 17);
    EXPECT_EQ(GEOKST.atomElement(4), DUMMY_ATOM);
    EXPECT_EQ(ATOMTX.atomTag(1).trimmed(), "(ring)");
    EXPECT_EQ(ATOMTX.labelWidth, 6);
    EXPECT_EQ(GEOVAR.variableCount, 0);
    EXPECT_DOUBLE_EQ(GEOM.geometry(1, 2), 2.5);
    EXPECT_DOUBLE_EQ(GEOM.geometry(3, 4), 180.0);
    // Three real atoms, the dummy takes no mass.
    EXPECT_DOUBLE_EQ(ATMASS.atomMass(3), 35.453);
}

TEST_F(GetgegTest, GetvalTellsSymbolsFromNumbers) {
    struct Case {
        const char* text;
        double value;
        const char* symbol;
    };
    // Only the first word of the text is examined. A symbol yields the marker value -999.0, a
    // number yields an empty symbol. "1A" counts as a symbol despite its leading digit, and the
    // 16-letter word is cut to 12.
    const Case cases[] = {
        {"R1 1 A1", -999.0, "R1"},  {"-D2", -999.0, "-D2"}, {"1A", -999.0, "1A"},
        {"1.54 2 A1", 1.54, ""},    {"-120.0", -120.0, ""}, {"ABCDEFGHIJKLMNOP", -999.0, "ABCDEFGHIJKL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 0.0;
        FixedText<12> text;
        GETVAL(c.text, value, text);
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(text.trimmed(), c.symbol);
    }
}

// The reader keeps the partners it was given; the job reader judges them (" IS ILL-DEFINED").
TEST_F(GetgegTest, PartnersAreStoredAsReadForTheJobReaderToJudge) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int bond, angle;  // of atom 3
    };
    // These decks have no closing blank line, so they also show that the end of the deck ends the
    // atom block. An omitted partner is stored as 0.
    const std::vector<Case> cases = {
        {"negative partner", {"C", "O 1 1.2", "H -1 1.0 1 100.0"}, -1, 1},
        {"partner beyond the atom", {"C", "O 1 1.2", "H 3 1.0 1 100.0"}, 3, 1},
        {"missing angle partner", {"C", "O 1 1.2", "H 1 1.0"}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        deck(c.lines);
        ASSERT_NO_THROW(read());
        EXPECT_EQ(GEOKST.atomCount, 3);
        EXPECT_EQ(GEOKST.bondPartner(3), c.bond);
        EXPECT_EQ(GEOKST.anglePartner(3), c.angle);
    }
}

TEST_F(GetgegTest, MalformedBlocksStopBeforeTheRecordsOverflow) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string message;
    };
    std::vector<std::string> manyAtoms = {"C", "H 1 1.0"};
    // Two atoms are already present, so running from 3 to MAX_ATOMS + 1 leaves the deck exactly
    // one atom over the limit: 61 for a limit of 60.
    for (int i = 3; i <= MAX_ATOMS + 1; ++i)
        manyAtoms.push_back("H(H" + std::to_string(i) + ") 1 1.0 2 90.0 3 0.0");
    std::vector<std::string> manyDefinitions = kAtoms;
    manyDefinitions.push_back("");
    // Repeating R1 is enough, because the limit is reached by the number of definition lines and
    // not by distinct symbols. The inclusive bound gives MAX_VARIABLES + 1 lines, and the limit
    // message must appear despite the duplicates.
    for (int i = 0; i <= MAX_VARIABLES; ++i) manyDefinitions.push_back("R1 1.2");
    const std::vector<Case> cases = {
        {"61 atoms", manyAtoms, std::string(10, ' ') + "****  MAX. NUMBER OF ATOMS ALLOWED:  60"},
        {"181 variables", manyDefinitions,
         std::string(10, ' ') + "****  MAX. NUMBER OF VARIABLES ALLOWED: 180"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        deck(c.lines);
        EXPECT_THROW(read(), RunStop);
        EXPECT_TRUE(listed(c.message));
    }
}

}  // namespace
}  // namespace quorb
