// The geometry reader: element words, isotopes, labels, flags, the short third atom, internal or
// Cartesian input, velocities, Gaussian-form detection, and the refusals of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

// Same arithmetic in another order.
constexpr double CLOSE = 1.0E-12;
// Trigonometry through several rotations.
constexpr double ROTATED = 1.0E-9;

// The reader fills global records, so the fixture's main duty is to give each input a known
// starting state and to offer the reader's two local results, flags and internal. Members are
// public because the check functions of the case table reach them through a plain GetgeoTest
// reference.
class GetgeoTest : public ::testing::Test {
public:
    // Besides the call the test framework makes before each test, the table loops call this by
    // hand between cases. A record that a check relies on being zero, such as the unused mass
    // slots, therefore has to be cleared here.
    void SetUp() override {
        GEOKST = {};
        GEOM = {};
        ATOMTX = AtomtxRecord{};
        ATMASS = {};
        PATH = {};
        GEOOK = {};
        flags = {};
        KEYWRD.keywords.assign(" ");
        // Reopening also drops the lines of the previous case, so a message found later belongs to
        // the current input.
        listing().openMemory();
    }
    void TearDown() override { listing().close(); unit(DECK_UNIT).close(); }

    // Takes the place of an input file: the lines go to the deck unit in memory, and the reader
    // then starts from the first of them.
    void deck(const std::vector<std::string>& lines) {
        TextFile& d = unit(DECK_UNIT);
        d.openMemory();
        for (const auto& l : lines) d.line(l);
        d.rewind();
    }
    // The arrays of the global records are passed as the output arguments, so the tests look up
    // the results in GEOKST and GEOM afterwards. Keywords are not an argument; they must be in
    // KEYWRD before the call.
    void read() {
        GETGEO(DECK_UNIT, GEOKST.atomElement, GEOM.geometry, GEOKST.bondPartner,
               GEOKST.anglePartner, GEOKST.dihedralPartner, flags, ISTOPE.atomicMass,
               GEOKST.atomCount, internal);
    }
    // Compares whole lines, leading blanks included, so the column layout of a message is tested
    // along with its words.
    bool listed(const std::string& text) const {
        for (const auto& l : listing().memoryLines())
            if (l == text) return true;
        return false;
    }
    // Matches any part of a line. This suits checks that a message is absent, where a whole-line
    // comparison would succeed after the slightest change of layout.
    bool listedPart(const std::string& text) const {
        for (const auto& l : listing().memoryLines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Reads on from where the reader stopped, which shows whether the line that ended the block
    // was consumed. A deck with nothing left gives "<end>".
    std::string nextDeckLine() {
        std::string l;
        return unit(DECK_UNIT).readLine(l) ? l : std::string("<end>");
    }

    // Indexed by coordinate, then atom, both from 1: flags(2, 3) belongs to the angle of atom 3.
    Mat<int, 3, MAX_ATOMS> flags;
    // Set by the reader: true for internal coordinates, false for Cartesian ones.
    bool internal = false;
};

// One accepted input and the function that examines the result. The check gets the fixture for
// flags, listing and remaining deck lines; checks that need only the global records leave the
// argument unnamed.
struct GoodCase {
    const char* name;
    const char* keywords;
    std::vector<std::string> lines;
    std::function<void(GetgeoTest&)> check;
};

TEST_F(GetgeoTest, EdgeCasesOfTheGeometryLine) {
    const std::vector<GoodCase> cases = {
        {"isotope C13 gives carbon of mass 13, announced", " ", {"C", "C13 1.5 1"},
         [](GetgeoTest& t) {
             EXPECT_EQ(GEOKST.atomCount, 2);
             EXPECT_EQ(GEOKST.atomElement(2), 6);
             EXPECT_DOUBLE_EQ(ATMASS.atomMass(2), 13.0);
             // The isotope applies to its own atom only; the plain C keeps the default mass.
             EXPECT_DOUBLE_EQ(ATMASS.atomMass(1), 12.011);
             // I4 of 2, F15.5 of 13: "   2" and "       13.00000".
             EXPECT_TRUE(t.listed(" FOR ATOM   2  ISOTOPIC MASS:       13.00000"));
             EXPECT_DOUBLE_EQ(GEOM.geometry(1, 2), 1.5);
             EXPECT_EQ(t.flags(1, 2), 1);
         }},
        {"CL is chlorine with its default mass", " ", {"C", "CL 1.7 1"},
         [](GetgeoTest& t) {
             // The two letters must be taken together: reading only the first would give carbon,
             // 6.
             EXPECT_EQ(GEOKST.atomElement(2), 17);
             EXPECT_DOUBLE_EQ(ATMASS.atomMass(2), 35.453);
             EXPECT_FALSE(t.listedPart("ISOTOPIC"));
         }},
        {"mixed-case symbol and comma separators", " ", {"c", "cl,1.7,1"},
         [](GetgeoTest&) {
             EXPECT_EQ(GEOKST.atomElement(1), 6);
             EXPECT_EQ(GEOKST.atomElement(2), 17);
             EXPECT_DOUBLE_EQ(GEOM.geometry(1, 2), 1.7);
         }},
        {"atomic number 6 is carbon", " ", {"6", "1 1.1 1"},
         [](GetgeoTest&) {
             // The first word of a line may be a number, and it is then the element. In "1 1.1 1"
             // the leading 1 is hydrogen and the final 1 is the flag of the length.
             EXPECT_EQ(GEOKST.atomElement(1), 6);
             EXPECT_EQ(GEOKST.atomElement(2), 1);
             EXPECT_DOUBLE_EQ(ATMASS.atomMass(2), 1.0079);
         }},
        {"atomic number 0 ends the block and is used up", " ", {"C", "H 1.1 1", "0", "NEXT"},
         [](GetgeoTest& t) {
             // The terminating line adds no atom, and the next read must deliver the line after
             // it.
             EXPECT_EQ(GEOKST.atomCount, 2);
             EXPECT_EQ(t.nextDeckLine(), "NEXT");
         }},
        {"blank line ends the block and is used up", " ", {"C", "H 1.1 1", "", "NEXT"},
         [](GetgeoTest& t) {
             EXPECT_EQ(GEOKST.atomCount, 2);
             EXPECT_EQ(t.nextDeckLine(), "NEXT");
         }},
        {"X and XX are dummy atoms and take no mass", " ",
         {"O", "X 1.0 0", "H 0.96 1 52.5 1 0 0 1 2", "XX 1.0 0 90 0 0 0 1 2 3",
          "H 0.96 1 52.5 1 180 0 1 2 3"},
         [](GetgeoTest&) {
             // Dummies count as atoms here, although the masses below are numbered over real atoms
             // only. Mass 2 is thus that of atom 3, and mass 3 that of atom 5.
             EXPECT_EQ(GEOKST.atomCount, 5);
             EXPECT_EQ(GEOKST.atomElement(2), DUMMY_ATOM);
             EXPECT_EQ(GEOKST.atomElement(4), DUMMY_ATOM);
             // Three masses for three real atoms, in order, dummies skipped.
             EXPECT_DOUBLE_EQ(ATMASS.atomMass(1), 15.9994);
             EXPECT_DOUBLE_EQ(ATMASS.atomMass(2), 1.0079);
             EXPECT_DOUBLE_EQ(ATMASS.atomMass(3), 1.0079);
             EXPECT_DOUBLE_EQ(ATMASS.atomMass(4), 0.0);
         }},
        {"label straight after the symbol", " ", {"C", "H(H1) 1.1 1"},
         [](GetgeoTest&) {
             EXPECT_EQ(GEOKST.atomElement(2), 1);
             EXPECT_EQ(ATOMTX.atomTag(2).trimmed(), "(H1)");
             EXPECT_EQ(ATOMTX.atomTag(1).trimmed(), "");
             // The width is that of the longest label with its parentheses: "(H1)" has 4
             // characters.
             EXPECT_EQ(ATOMTX.labelWidth, 4);
             EXPECT_DOUBLE_EQ(GEOM.geometry(1, 2), 1.1);
         }},
        {"label at the end of the line keeps its case", " ", {"C", "H 1.1 1 (ring)"},
         [](GetgeoTest&) {
             EXPECT_EQ(ATOMTX.atomTag(2).trimmed(), "(ring)");
             EXPECT_EQ(ATOMTX.labelWidth, 6);
         }},
        {"label without ) runs to the end of its word", " ", {"C", "H(H1 1.1 1"},
         [](GetgeoTest& t) {
             // The blank ends the unclosed label, so 1.1 and its flag are still read as numbers.
             EXPECT_EQ(ATOMTX.atomTag(2).trimmed(), "(H1");
             EXPECT_EQ(ATOMTX.labelWidth, 3);
             EXPECT_DOUBLE_EQ(GEOM.geometry(1, 2), 1.1);
             EXPECT_EQ(t.flags(1, 2), 1);
         }},
        {"DRC: flag field T is 1, flag field 1 is 0", " DRC",
         {"C", "O 1.2 T", "H 1.1 1 120 T 0 0 2 1"},
         [](GetgeoTest& t) {
             // Under DRC the flag words change meaning: T gives 1, while the 1 after the length of
             // atom 3 gives 0.
             EXPECT_EQ(t.flags(1, 2), 1);
             EXPECT_EQ(t.flags(1, 3), 0);
             EXPECT_EQ(t.flags(2, 3), 1);
             EXPECT_FALSE(t.listedPart("UNOPTIMIZABLE"));
         }},
        {"DRC: T on atom 1 announces the turning points", " DRC", {"C 0 T", "O 1.2 T"},
         [](GetgeoTest& t) {
             EXPECT_TRUE(t.listed(" IN DRC MONITOR POTENTIAL ENERGY TURNING POINTS"));
         }},
        {"short third atom: dihedral 2 flag 1 means partners 2 and 1", " ",
         {"O", "H 1.0 1", "O 1.2 1 110 1 2 1"},
         [](GetgeoTest& t) {
             // The words 2 and 1 stand where a dihedral and its flag would be. With nothing after
             // them they are taken as bond and angle partner.
             EXPECT_EQ(GEOKST.bondPartner(3), 2);
             EXPECT_EQ(GEOKST.anglePartner(3), 1);
             // The two words must not stay behind as a dihedral of 2 with flag 1. That flag would
             // also set off the message about unoptimizable parameters, which is checked to be
             // absent.
             EXPECT_DOUBLE_EQ(GEOM.geometry(3, 3), 0.0);
             EXPECT_EQ(t.flags(3, 3), 0);
             EXPECT_FALSE(t.listedPart("UNOPTIMIZABLE"));
         }},
        {"short third atom: flag 2 means partners 1 and 2", " ",
         {"O", "H 1.0 1", "H 1.0 1 104 1 1 2"},
         [](GetgeoTest& t) {
             EXPECT_EQ(GEOKST.bondPartner(3), 1);
             EXPECT_EQ(GEOKST.anglePartner(3), 2);
             EXPECT_EQ(t.flags(3, 3), 0);
             EXPECT_EQ(GEOKST.atomCount, 3);
         }},
        {"third atom without partners gets 2 and 1", " ", {"O", "H 1.0 1", "H 1.0 1 104 1"},
         [](GetgeoTest&) {
             // Missing partners are filled in: atom 2 can only refer to atom 1, and atom 3 gets
             // the chain 3-2-1.
             EXPECT_EQ(GEOKST.bondPartner(2), 1);
             EXPECT_EQ(GEOKST.bondPartner(3), 2);
             EXPECT_EQ(GEOKST.anglePartner(3), 1);
             EXPECT_EQ(GEOKST.dihedralPartner(3), 0);
         }},
        {"three-atom block with a small angle is internal, with a warning", " ",
         {"O 0 0 0 0 0 0", "H 0.9 0 0.1 0 0 0", "H 0.1 0 0.9 0 0 0"},
         [](GetgeoTest& t) {
             // With three atoms there is no atom 4 whose missing bond partner could mark the block
             // as Cartesian, so the reader assumes internal coordinates and says so.
             EXPECT_TRUE(t.internal);
             EXPECT_TRUE(t.listed(std::string(10, ' ') + " WARNING: INTERNAL COORDINATES ARE ASSUMED -"));
             EXPECT_DOUBLE_EQ(GEOM.geometry(2, 2), 0.0);  // atom 2's angle is cleared
         }},
        {"flags on coordinates atom 1 lacks are cleared with a message", " ",
         {"C 0 1 0 1 0 1", "H 1.1 1 0 1 0 1", "H 1.1 1 109 1 0 1 1 2"},
         [](GetgeoTest& t) {
             EXPECT_TRUE(t.internal);
             // Atom 1 has no internal coordinates, atom 2 only a length, and atom 3 a length and
             // an angle. The six flags outside that set are cleared, and the meaningful ones must
             // survive.
             for (int j = 1; j <= 3; ++j) EXPECT_EQ(t.flags(j, 1), 0);
             EXPECT_EQ(t.flags(2, 2), 0);
             EXPECT_EQ(t.flags(3, 2), 0);
             EXPECT_EQ(t.flags(3, 3), 0);
             EXPECT_EQ(t.flags(1, 2), 1);
             EXPECT_EQ(t.flags(2, 3), 1);
             EXPECT_TRUE(t.listed(std::string(10, ' ') + " AN UNOPTIMIZABLE GEOMETRIC PARAMETER HAS"));
         }},
        {"Cartesian block: atom 4 without bond partner", " ",
         {"C 0 1 0 1 0 1", "H 1.0 1 0.0 1 0.0 1", "H 0.0 1 1.0 1 0.0 1", "H 0.0 1 0.0 1 1.0 1"},
         [](GetgeoTest& t) {
             EXPECT_FALSE(t.internal);
             // Internal coordinates in degrees: atom 2 1.0 from atom 1; atom 3 bonded to its
             // nearest atom 1 (1.0 against sqrt 2), at 90 degrees from atom 2.
             EXPECT_EQ(GEOKST.bondPartner(2), 1);
             EXPECT_NEAR(GEOM.geometry(1, 2), 1.0, CLOSE);
             EXPECT_EQ(GEOKST.bondPartner(3), 1);
             EXPECT_NEAR(GEOM.geometry(1, 3), 1.0, CLOSE);
             EXPECT_NEAR(GEOM.geometry(2, 3), 90.0, 1.0E-9);
             // Atom 4 at (0, 0, 1) is 1.0 from atom 1 and sqrt 2 from atoms 2 and 3, so it too is
             // bonded to atom 1.
             EXPECT_EQ(GEOKST.bondPartner(4), 1);
             EXPECT_NEAR(GEOM.geometry(1, 4), 1.0, CLOSE);
             // Flags without meaning are cleared, the others kept.
             for (int j = 1; j <= 3; ++j) EXPECT_EQ(t.flags(j, 1), 0);
             EXPECT_EQ(t.flags(1, 2), 1);
             EXPECT_EQ(t.flags(2, 2), 0);
             EXPECT_EQ(t.flags(3, 3), 0);
             // Atom 4 is the first atom with a dihedral, so its third flag has a meaning and
             // stays.
             EXPECT_EQ(t.flags(3, 4), 1);
             EXPECT_EQ(GEOOK.nearLinearAllowed, 99);
         }},
        {"Gaussian-form line gives atom count -1", " ", {"C", "O 1 R1", "H 2 R2 1 A1"},
         [](GetgeoTest&) { EXPECT_EQ(GEOKST.atomCount, -1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Has to follow SetUp, which blanks the keywords.
        KEYWRD.keywords.assign(c.keywords);
        deck(c.lines);
        // An exception here ends the whole test, so the later cases of the table do not run.
        ASSERT_NO_THROW(read());
        c.check(*this);
    }
}

// One refused input and the complete listing line that must explain the refusal.
struct BadCase {
    const char* name;
    const char* keywords;
    std::vector<std::string> lines;
    std::string message;  // a line of the listing
};

TEST_F(GetgeoTest, MalformedInputStopsWithAMessage) {
    std::vector<std::string> tooMany;
    // One line more than fits. The nine numbers fill three coordinates with their flags and the
    // three partners.
    for (int i = 1; i <= MAX_ATOMS + 1; ++i) tooMany.push_back("H 1.0 0 0 0 0 0 0 0 0");
    const std::vector<BadCase> cases = {
        {"unknown element Q", " ", {"C", "Q 1.0 1"}, "  UNRECOGNIZED ELEMENT NAME: (Q )"},
        {"atomic number 108", " ", {"C", "108 1.0 1"}, "  ILLEGAL ATOMIC NUMBER"},
        {"61 atoms", " ", tooMany, std::string(10, ' ') + "****  MAX. NUMBER OF ATOMS ALLOWED:  60"},
        {"flag 2 with values that are not whole", " ", {"C", "O 1.2 2"},
         " GEOMETRY IS FAULTY.  GEOMETRY READ INIS"},
        {"first three Cartesian atoms in a line", " ",
         {"C 0 0 0 0 0 0", "C 1.0 0 0 0 0 0", "C 2.0 0 0 0 0 0", "H 0 0 1.0 0 0 0"},
         " DUE TO PROGRAM BUG, THE FIRST THREE ATOMS MUST NOT LIE IN A STRAIGHT LINE."},
        {"velocities with internal input", " DRC VELO", {"C", "H 1.1 1"},
         " COORDINATES MUST BE CARTESIAN WHEN VELOCITY VECTOR IS USED."},
        {"velocity line of two numbers", " DRC VELO",
         {"C 0 0 0", "H 1 0 0", "H 0 1 0", "H 0 0 1", "", "0 0 0", "1 2", "0 0 0", "0 0 0"},
         std::string(10, ' ') + "  THERE MUST BE EXACTLY THREE VELOCITY DATA PER LINE"},
        {"velocities missing at the end of the deck", " DRC VELO",
         {"C 0 0 0", "H 1 0 0", "H 0 1 0", "H 0 0 1", "", "0 0 0"},
         std::string(10, ' ') + "  THERE MUST BE EXACTLY THREE VELOCITY DATA PER LINE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        KEYWRD.keywords.assign(c.keywords);
        deck(c.lines);
        // The exception only says that the run stopped. The reason is in the listing, which stays
        // readable in memory after the throw.
        EXPECT_THROW(read(), RunStop);
        EXPECT_TRUE(listed(c.message));
    }
}

// The reader keeps the partners it was given; the job reader judges them (" IS ILL-DEFINED"),
// and Cartesian input has its partner words ignored. A reader that refused these lines would
// hide the job reader's message.
TEST_F(GetgeoTest, PartnersAreStoredAsReadForTheJobReaderToJudge) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        // The atom to inspect, then the three partners expected for it, with 0 for none.
        int atom, bond, angle, dihedral;
    };
    // In the second case atom 4 names itself as dihedral partner, and the reader must still store
    // the 4.
    const std::vector<Case> cases = {
        {"negative partner", {"C", "H 1.0 1", "H 1.0 1 100 1 0 0 -1 2"}, 3, -1, 2, 0},
        {"partner not an earlier atom",
         {"C", "H 1.0 1", "H 1.0 1 100 1 0 0 1 2", "H 1.0 1 100 1 120 1 1 2 4"}, 4, 1, 2, 4},
        {"atom 3 with a bond partner but angle partner 0", {"C", "H 1.0 1", "H 1.0 1 100 1 0 0 1 0"},
         3, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        deck(c.lines);
        ASSERT_NO_THROW(read());
        EXPECT_TRUE(internal);
        EXPECT_EQ(GEOKST.atomCount, static_cast<int>(c.lines.size()));
        EXPECT_EQ(GEOKST.bondPartner(c.atom), c.bond);
        EXPECT_EQ(GEOKST.anglePartner(c.atom), c.angle);
        EXPECT_EQ(GEOKST.dihedralPartner(c.atom), c.dihedral);
    }
    // Cartesian input (atom 4 without a bond partner): partner words of other atoms carry no
    // meaning and the connectivity is built from the distances.
    SetUp();
    // The last line has only six numbers, so atom 4 has no bond partner and the block is
    // Cartesian. The other partner words are deliberately impossible, such as atom 2 bonded to
    // itself, so keeping any of them would show.
    deck({"O 0 0 0 0 0 0 5 6 7", "H 0.96 0 0 0 0 0 2 9 9", "H -0.25 0 0.93 0 0 0", "H 0 0 0 0 1.0 0"});
    ASSERT_NO_THROW(read());
    EXPECT_FALSE(internal);
    EXPECT_EQ(GEOKST.bondPartner(2), 1);
    EXPECT_EQ(GEOKST.bondPartner(4), 1);  // nearest earlier atom: the oxygen at 1.0 A
}

TEST_F(GetgeoTest, ErrorListingShowsTheAtomsBeforeTheFailingLine) {
    // The fault is in the third line, so two complete atoms are available for the listing.
    deck({"C", "H 1.1 1", "Q 1.0 1"});
    EXPECT_THROW(read(), RunStop);
    EXPECT_TRUE(listed(" DATA CURRENTLY READ IN ARE "));
    // I4, 2X, three times (F10.5, 2X, I2, 2X), three times (I2, 1X).
    EXPECT_TRUE(listed("   6     0.00000   0     0.00000   0     0.00000   0   0  0  0 "));
    EXPECT_TRUE(listed("   1     1.10000   1     0.00000   0     0.00000   0   0  0  0 "));
}

TEST_F(GetgeoTest, SixtyFirstAtomLeavesTheFirstSixtyUnchanged) {
    std::vector<std::string> lines;
    for (int i = 1; i <= MAX_ATOMS; ++i) lines.push_back("C 1.5 1 0 0 0 0 0 0 0");
    // Differs from the lines before it in element, label and length, so any part of it stored over
    // atom 60 would be noticed below.
    lines.push_back("N(N61) 1.2 1 0 0 0 0 0 0 0");
    deck(lines);
    EXPECT_THROW(read(), RunStop);
    // The count stays at the limit and does not include the refused atom.
    EXPECT_EQ(GEOKST.atomCount, MAX_ATOMS);
    EXPECT_EQ(GEOKST.atomElement(MAX_ATOMS), 6);
    EXPECT_DOUBLE_EQ(GEOM.geometry(1, MAX_ATOMS), 1.5);
    EXPECT_EQ(ATOMTX.atomTag(MAX_ATOMS).trimmed(), "");
}

// Velocities come back in the frame where atom 2 lies on +x and atom 3 in the xy plane with
// y >= 0: the components are the projections on that frame's axes, built here directly.
TEST_F(GetgeoTest, VelocitiesAreTurnedIntoTheFrameOfTheRebuiltMolecule) {
    KEYWRD.keywords.assign(" DRC VELO");
    // No atom lies at the origin or on an axis, so a missing shift or turn changes the result.
    const double p[4][3] = {{0.3, -0.2, 0.1}, {1.1, 0.5, -0.4}, {-0.2, 1.3, 0.6}, {0.4, 0.2, 1.7}};
    const double v[4][3] = {{0.5, -1.0, 2.0}, {1.5, 0.25, -0.75}, {-2.0, 0.1, 0.3}, {0.0, 0.0, 1.0}};
    std::vector<std::string> lines;
    for (const auto& q : p)
        lines.push_back("H " + std::to_string(q[0]) + " 1 " + std::to_string(q[1]) + " 1 " +
                        std::to_string(q[2]) + " 1");
    // The blank line closes the atoms; the velocities follow, one line per atom in the same order.
    lines.push_back("");
    for (const auto& w : v)
        lines.push_back(std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]));
    deck(lines);
    read();
    ASSERT_FALSE(internal);
    double e1[3], e2[3], e3[3], b[3];
    for (int j = 0; j < 3; ++j) {
        e1[j] = p[1][j] - p[0][j];
        b[j] = p[2][j] - p[0][j];
    }
    // Scales a vector to length 1 in place; the vector must not be zero.
    auto norm = [](double* x) {
        const double n = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        for (int j = 0; j < 3; ++j) x[j] /= n;
    };
    norm(e1);
    // Part of the bond 1-3 that runs along the x axis of the new frame. Taking it away leaves the
    // direction perpendicular to e1 on atom 3's side, which is why y of atom 3 cannot be negative.
    const double along = b[0] * e1[0] + b[1] * e1[1] + b[2] * e1[2];
    for (int j = 0; j < 3; ++j) e2[j] = b[j] - along * e1[j];
    norm(e2);
    // The cross product e1 x e2 makes the frame right-handed; the opposite order would flip the
    // sign of each z component.
    e3[0] = e1[1] * e2[2] - e1[2] * e2[1];
    e3[1] = e1[2] * e2[0] - e1[0] * e2[2];
    e3[2] = e1[0] * e2[1] - e1[1] * e2[0];
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        auto dot = [&](const double* e) { return v[i][0] * e[0] + v[i][1] * e[1] + v[i][2] * e[2]; };
        // Three values per atom in one run numbered from 1: atom 2 (i = 1) occupies 4, 5 and 6.
        EXPECT_NEAR(PATH.pathValues(3 * i + 1), dot(e1), ROTATED);
        EXPECT_NEAR(PATH.pathValues(3 * i + 2), dot(e2), ROTATED);
        EXPECT_NEAR(PATH.pathValues(3 * i + 3), dot(e3), ROTATED);
    }
}

TEST_F(GetgeoTest, SymbolsAreResetAndAnEmptyBlockReadsNoAtoms) {
    // Leaves a name from an earlier input, so the test can tell a reset from a symbol that was
    // simply not set.
    SIMBOL.variableSymbol(7).assign("R7");
    // The blank line ends the block before any atom. This must give a count of 0 and not a
    // refusal.
    deck({""});
    read();
    EXPECT_EQ(GEOKST.atomCount, 0);
    EXPECT_EQ(SIMBOL.variableSymbol(7).trimmed(), "---");
    // The last slot is checked as well, so a reset that stops early is caught.
    EXPECT_EQ(SIMBOL.variableSymbol(MAX_VARIABLES).trimmed(), "---");
}

}  // namespace
}  // namespace quorb
