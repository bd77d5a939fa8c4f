// Matrix printing: the labelled blocks of VECPRT, MATOUT and MATOU1 on small matrices whose
// elements encode their own row and column, laid out by hand from the column rules; the paging
// positions of a long packed matrix are counted out from the 50-line rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/services.hpp"
#include "common/symmetry.hpp"

namespace quorb {
namespace {

// Runs the matrix printers with the listing held in memory and compares the captured lines with
// strings built from blanks, labels and numbers. The printers take atom and orbital labels from
// the global MOLKST, so water() or carbons() must fill it before the print call; tests that leave
// it empty get plain row numbers. The fixture clears MOLKST and resets the keywords around each
// test, because both are shared by the whole process. A test that prints more than once reopens
// the listing, so that line positions count from zero again.
std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

// Water: O with orbitals 1-4, two H with one orbital each.
void water() {
    MOLKST = {};
    MOLKST.realAtomCount = 3;
    // Orbital ranges count from 1 and include both ends, and they follow each other without gaps:
    // 1-4, 5-5, 6-6.
    const int el[3] = {8, 1, 1}, first[3] = {1, 5, 6}, last[3] = {4, 5, 6};
    for (int ia = 1; ia <= 3; ++ia) {
        MOLKST.realAtomElement(ia) = el[ia - 1];
        MOLKST.firstOrbital(ia) = first[ia - 1];
        // No atom here has orbitals beyond s and p, so both range ends are the same.
        MOLKST.lastSpOrbital(ia) = last[ia - 1];
        MOLKST.lastOrbital(ia) = last[ia - 1];
    }
    MOLKST.systemOrbitalCount = 6;
    // Eight valence electrons, six from O and one from each H, fill four levels.
    MOLKST.doublyOccupiedLevels = 4;
}

// n carbon atoms, four orbitals each.
void carbons(int n, int occupied) {
    MOLKST = {};
    MOLKST.realAtomCount = n;
    for (int ia = 1; ia <= n; ++ia) {
        MOLKST.realAtomElement(ia) = 6;
        // Four orbitals per atom, counted from 1: atom 2 owns 4 * 2 - 3 = 5 to 8.
        MOLKST.firstOrbital(ia) = 4 * ia - 3;
        MOLKST.lastSpOrbital(ia) = 4 * ia;
        MOLKST.lastOrbital(ia) = 4 * ia;
    }
    MOLKST.systemOrbitalCount = 4 * n;
    MOLKST.doublyOccupiedLevels = occupied;
}

class MatprintTest : public ::testing::Test {
protected:
    void SetUp() override {
        listing().openMemory();
        MOLKST = {};
        // Without ALLVEC in this text MATOU1 prints only a window of vectors; the last test
        // changes it to see both.
        KEYWRD.keywords.assign(" 1SCF");
    }
    void TearDown() override {
        listing().close();
        MOLKST = {};
        KEYWRD = {};
    }
    std::vector<std::string> lines() { return listing().memoryLines(); }
    // Packed matrix with element (i, j) = i + j / 10.
    static Vec<double, MAX_PACKED> packed(int n) {
        Vec<double, MAX_PACKED> a;
        // The lower triangle is stored row by row from index 1: element (3, 2) goes to 3 * 2 / 2 +
        // 2 = 5 and holds 3.2.
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j) a(i * (i - 1) / 2 + j) = i + j / 10.0;
        return a;
    }
};

TEST_F(MatprintTest, PackedMatrixOfOrderSevenPrintsTwoBlocks) {
    const auto a = packed(7);
    VECPRT(ConstPackedView(a), 7);
    std::string header = sp(13);
    // Each column heading is 11 characters wide, like a value. The first number ends at column 13
    // + 8 + 1 = 22, right above the last digit of the first value, which follows an 11-character
    // row label.
    for (int j = 1; j <= 6; ++j) header += sp(8) + std::to_string(j) + sp(2);
    std::vector<std::string> expected = {"0", header, " " + std::string(78, '-')};
    const char* rows[7] = {"   1.100000",
                           "   2.100000   2.200000",
                           "   3.100000   3.200000   3.300000",
                           "   4.100000   4.200000   4.300000   4.400000",
                           "   5.100000   5.200000   5.300000   5.400000   5.500000",
                           "   6.100000   6.200000   6.300000   6.400000   6.500000   6.600000",
                           "   7.100000   7.200000   7.300000   7.400000   7.500000   7.600000"};
    for (int i = 1; i <= 7; ++i) expected.push_back(sp(10) + std::to_string(i) + rows[i - 1]);
    // The second block starts at column 7. Rows 1 to 6 have no element there in the lower
    // triangle, so only row 7 is printed.
    expected.push_back("0");
    expected.push_back(sp(13) + sp(8) + "7" + sp(2));
    // The dashes grow by 12 for each column: 18 for one column, 18 + 5 * 12 = 78 for the six
    // above.
    expected.push_back(" " + std::string(18, '-'));
    expected.push_back(sp(10) + "7" + "   7.700000");
    EXPECT_EQ(lines(), expected);
}

// Water has 3 atoms but 6 orbitals, so the order alone tells the printer which labels to use. A
// negative order prints the same matrix size with plain numbers.
TEST_F(MatprintTest, PackedMatrixLabels) {
    water();
    struct Case {
        const char* name;
        int order;
        std::vector<std::string> rowLabels;
        std::string firstColumn;
    };
    const std::vector<Case> cases = {
        {"atoms", 3, {"     O    1", "     H    2", "     H    3"}, "     O  1  "},
        {"orbitals", 6,
         {"  S  O    1", " PX  O    1", " PY  O    1", " PZ  O    1", "  S  H    2", "  S  H    3"},
         "  S  O  1  "},
        {"negative order: plain numbers", -6,
         {sp(10) + "1", sp(10) + "2", sp(10) + "3", sp(10) + "4", sp(10) + "5", sp(10) + "6"}, sp(8) + "1  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listing().openMemory();
        // The packed matrix of order 3 is the first six elements of the one of order 6, so one
        // array serves all the cases.
        const auto a = packed(6);
        VECPRT(ConstPackedView(a), c.order);
        const auto l = lines();
        // No order here exceeds six columns, so there is a single block: three header lines, then
        // the rows.
        ASSERT_EQ(l.size(), 3 + c.rowLabels.size());
        EXPECT_EQ(l[1].substr(13, c.firstColumn.size()), c.firstColumn);
        for (size_t i = 0; i < c.rowLabels.size(); ++i)
            EXPECT_EQ(l[3 + i].substr(0, 11), padRight(c.rowLabels[i], 11)) << i;
        // Row 3 follows the three header lines and two rows. Its values start at column 11
        // whichever kind of label stands before them.
        EXPECT_EQ(l[5].substr(11), "   3.100000   3.200000   3.300000");
    }
}

// Order 50: the first block breaks the page before its 43rd row (8 + 43 > 50), repeating its two
// header lines; a later block starts a page when its rows and the count exceed 50.
TEST_F(MatprintTest, PackedMatrixPaging) {
    const auto a = packed(50);
    VECPRT(ConstPackedView(a), 50);
    const auto l = lines();
    EXPECT_EQ(l[0], "0");
    EXPECT_EQ(l[3].substr(0, 11), sp(10) + "1");
    EXPECT_EQ(l[44].substr(0, 11), sp(9) + "42");
    EXPECT_EQ(l[45], "1");
    EXPECT_EQ(l[46], l[1]);
    EXPECT_EQ(l[47], l[2]);
    EXPECT_EQ(l[48].substr(0, 11), sp(9) + "43");
    EXPECT_EQ(l[55].substr(0, 11), sp(9) + "50");
    // The count stands at 4 + 8 + 4 = 16 after rows 43 to 50, and the 44 rows of the next block
    // would take it to 60, so a new page starts.
    EXPECT_EQ(l[56], "1");
    EXPECT_EQ(l[57], "0");
    EXPECT_EQ(l[60].substr(0, 22), sp(10) + "7" + "   7.700000");
    int pages = 0, blocks = 0;
    for (const auto& line : l) {
        pages += line == "1";
        blocks += line == "0";
    }
    // Six columns per block: eight full blocks cover 48 columns and a ninth holds the last two.
    EXPECT_EQ(blocks, 9);
    // Rows per block 50, 44, 38, 32, 26, 20, 14, 8, 2; the count after each block (4 + rows + 4
    // after a page) is 16, 52, 46, 40, 34, 28, 46, 16: blocks 2-6 and 8 start a page, 7 and 9 do not.
    EXPECT_EQ(pages, 7);
    EXPECT_EQ(l.back().substr(0, 11), sp(9) + "50");
}

TEST_F(MatprintTest, VectorsUnderTheirEigenvalues) {
    water();
    Mat<double, 6, 3> v;
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 3; ++j) v(i, j) = 0.1 * i + 0.01 * j;
    Vec<double, 3> e;
    e(1) = -1.5;
    e(2) = -0.5;
    e(3) = 0.25;
    MATOUT(ConstMatView(v), ConstVecView(e), 3, 6, 6);
    // A line of two blanks comes before the first orbital of each atom, which groups the rows by
    // atom. The one directly after the eigenvalues belongs to the header, hence two in a row
    // there.
    const std::vector<std::string> expected = {
        "", "", "", "",
        "    ROOT NO.    1" + sp(11) + "2" + sp(11) + "3",
        "",
        sp(8) + "    -1.50000    -0.50000     0.25000",
        "  ",
        "  ",
        "  S  O   1   0.11000     0.12000     0.13000",
        " PX  O   1   0.21000     0.22000     0.23000",
        " PY  O   1   0.31000     0.32000     0.33000",
        " PZ  O   1   0.41000     0.42000     0.43000",
        "  ",
        "  S  H   2   0.51000     0.52000     0.53000",
        "  ",
        "  S  H   3   0.61000     0.62000     0.63000",
    };
    EXPECT_EQ(lines(), expected);

    // No eigenvalues (first one 0) and plain labels (negative rows): no value line, no separators.
    listing().openMemory();
    // The other two eigenvalues stay nonzero: the first one alone decides whether the value line
    // is printed.
    e(1) = 0.0;
    MATOUT(ConstMatView(v), ConstVecView(e), 3, -6, 6);
    const auto l = lines();
    ASSERT_EQ(l.size(), 4u + 1u + 1u + 6u);
    EXPECT_EQ(l[5], "  ");
    EXPECT_EQ(l[6], sp(6) + "   1   0.11000     0.12000     0.13000");
}

TEST_F(MatprintTest, VectorsInSeveralBlocksAndPages) {
    Mat<double, 41, 8> v;
    Vec<double, 8> e;
    // The first eigenvalue must not be zero, or the two value lines would be missing and the
    // positions below would shift.
    for (int j = 1; j <= 8; ++j) e(j) = j;
    MATOUT(ConstMatView(v), ConstVecView(e), 8, 41, 41);
    const auto l = lines();
    // Block 1: 4 + title + 2 value lines + separator + 40 rows + "1" + 1 row; then "1" before block 2.
    EXPECT_EQ(l[4], "    ROOT NO.    1           2           3           4           5           6");
    EXPECT_EQ(l[8 + 40], "1");
    EXPECT_EQ(l[8 + 41].substr(0, 10), sp(8) + "41");
    EXPECT_EQ(l[50], "1");
    EXPECT_EQ(l[55], "    ROOT NO.    7           8");
    int pages = 0;
    for (const auto& line : l) pages += line == "1";
    // One break inside each block, before row 41, and one between the two blocks.
    EXPECT_EQ(pages, 3);
}

TEST_F(MatprintTest, OrbitalsOfASmallMoleculeInBlocksOfEight) {
    carbons(3, 6);
    Mat<double, 12, 12> c;  // leading dimension = the row count
    Vec<double, 12> e;
    for (int j = 1; j <= 12; ++j) {
        e(j) = -10.0 + j;
        SYMRES.vectorSymmetryNumber(j) = j;
        SYMRES.vectorSymmetryLabel(j).assign(j % 2 ? "A1" : "B2");
        // From column 10 on the encoding overlaps: (1, 11) and (2, 1) are both 0.021, so a value
        // there is identified only together with its row label.
        for (int i = 1; i <= 12; ++i) c(i, j) = 0.01 * i + 0.001 * j;
    }
    MATOU1(ConstMatView(c), ConstVecView(e), 12, 12, 150, 2);
    const auto l = lines();
    std::string title = "   Root No.    1";
    std::string symmetry = sp(12);
    std::string values = sp(10);
    // Title, symmetry and value lines all advance eight characters per vector. The title skips
    // vector 1 because its starting text already holds that number.
    for (int j = 1; j <= 8; ++j) {
        if (j > 1) title += sp(7) + std::to_string(j);
        symmetry += "  " + std::to_string(j) + " " + (j % 2 ? "A1  " : "B2  ");
        values += "  " + std::to_string(-10 + j) + ".000";
    }
    ASSERT_GE(l.size(), 9u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2], title);
    EXPECT_EQ(l[3], "");
    EXPECT_EQ(l[4], symmetry);
    EXPECT_EQ(l[5], "");
    EXPECT_EQ(l[6], values);
    EXPECT_EQ(l[7], "  ");
    EXPECT_EQ(l[8], "  ");
    EXPECT_EQ(l[9], "   S  C  1  0.0110  0.0120  0.0130  0.0140  0.0150  0.0160  0.0170  0.0180");
    EXPECT_EQ(l[10].substr(0, 18), "  PX  C  1  0.0210");
    // 8 header lines, 12 rows and 3 separators per block; the second block holds 9 to 12.
    ASSERT_EQ(l.size(), 2u * (8u + 12u + 3u));
    // Each block takes 23 lines, so index 23 + 2 is the title of the second block and 23 + 9 its
    // first orbital row.
    EXPECT_EQ(l[23 + 2], "   Root No.    9      10      11      12");
    EXPECT_EQ(l[23 + 9], "   S  C  1  0.0190  0.0200  0.0210  0.0220");
}

TEST_F(MatprintTest, OrbitalWindowAroundTheHighestOccupied) {
    // With level 10 as the highest occupied, the window of 2 to 17 reaches eight vectors down and
    // seven up, and neither end is clipped by the limits 1 and 40.
    carbons(10, 10);
    Mat<double, 40, 40> c;
    Vec<double, 40> e;
    for (int j = 1; j <= 40; ++j) e(j) = j;
    struct Case {
        const char* name;
        const char* keywords;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {"window", " 1SCF",
         {"   Root No.    2       3       4       5       6       7       8       9",
          "   Root No.   10      11      12      13      14      15      16      17"}},
        {"ALLVEC", " 1SCF ALLVEC",
         {"   Root No.    1       2       3       4       5       6       7       8",
          "   Root No.    9      10      11      12      13      14      15      16",
          "   Root No.   17      18      19      20      21      22      23      24",
          "   Root No.   25      26      27      28      29      30      31      32",
          "   Root No.   33      34      35      36      37      38      39      40"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        listing().openMemory();
        KEYWRD.keywords.assign(k.keywords);
        MATOU1(ConstMatView(c), ConstVecView(e), 40, 40, 150, 2);
        // Only the title lines are collected, since they show which vectors were printed; the
        // elements play no part.
        std::vector<std::string> titles;
        for (const auto& line : lines())
            if (line.find("Root No.") != std::string::npos) titles.push_back(line);
        EXPECT_EQ(titles, k.titles);
    }
}

}  // namespace
}  // namespace quorb
