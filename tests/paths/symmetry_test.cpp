// Symmetry of the force matrix (" GROUP"): the operation lines become matrices and atom
// permutations that carry the molecule into itself, completed to a group; faulty lines are all
// listed before the stop; the names of operations; the lines of equivalent atoms filled from an
// earlier atom give the matrix that computing them would give; the average over the group
// agrees with a brute-force average; the characters of degenerate modes add up.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "force_fixture.hpp"
#include "paths/vibrations.hpp"

namespace quorb::test {
namespace {

struct Atom3 {
    double x, y, z;
};

// Ammonia-like: the nitrogen on the z axis, three hydrogens below it at 120 degrees.
std::vector<Atom3> pyramid() {
    std::vector<Atom3> a = {{0, 0, 0.38}};
    for (int k = 0; k < 3; ++k) {
        const double t = PI / 2 + k * 2 * PI / 3;
        a.push_back({0.94 * std::cos(t), 0.94 * std::sin(t), 0.0});
    }
    return a;
}

// Water-like in the xy plane, the twofold axis along y.
std::vector<Atom3> bent() { return {{0, 0.12, 0}, {0.76, -0.47, 0}, {-0.76, -0.47, 0}}; }

// A job on the atoms with the operation lines as the rest of the deck.
void startJob(const std::vector<Atom3>& atoms, const std::string& keywords, const std::string& lines) {
    beginJob(1);
    KEYWRD.keywords.assign(" " + keywords + " ");
    listing().openMemory();
    TextFile& deck = unit(DECK_UNIT);
    deck.openMemory();
    std::string line;
    for (char ch : lines) {
        if (ch == '\n') {
            deck.line(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    if (!line.empty()) deck.line(line);
    deck.rewind();
    MOLKST.realAtomCount = static_cast<int>(atoms.size());
    for (size_t k = 0; k < atoms.size(); ++k) {
        COORD.vibrationCoordinates(1, k + 1) = atoms[k].x;
        COORD.vibrationCoordinates(2, k + 1) = atoms[k].y;
        COORD.vibrationCoordinates(3, k + 1) = atoms[k].z;
    }
}

// Every operation carries atom atomPermutation(i, k) onto atom i.
void expectPermutationsHold() {
    const SymopsRecord& ops = SYMOPS;
    const auto& xyz = COORD.vibrationCoordinates;
    for (int k = 1; k <= ops.operationCount; ++k)
        for (int i = 1; i <= MOLKST.realAtomCount; ++i) {
            const int j = ops.atomPermutation(i, k);
            for (int r = 1; r <= 3; ++r) {
                double y = 0.0;
                for (int c = 1; c <= 3; ++c) y += ops.operationMatrix(k)(r, c) * xyz(c, j);
                EXPECT_NEAR(y, xyz(r, i), 1.0E-9) << "operation " << k << " atom " << i;
            }
        }
}

TEST(SymmetryOperations, AThreefoldAxisGivesThreeOperations) {
    startJob(pyramid(), "FORCE GROUP", "C3  3  0 0 1\n\n");
    SYMR();
    EXPECT_EQ(SYMOPS.operationCount, 3);
    EXPECT_EQ(SYMOPS.namedOperationCount, 2);
    EXPECT_EQ(SYMOPC.operationName(2).trimmed(), "C3");
    EXPECT_NEAR(SYMOPS.operationMatrix(2)(1, 1), std::cos(2 * PI / 3), 1.0E-12);
    EXPECT_EQ(listingCount(" THERE ARE   3 UNIQUE SYMMETRY FUNCTIONS."), 1);
    expectPermutationsHold();
}

TEST(SymmetryOperations, TypesAndAxes) {
    struct Case {
        const char* name;
        std::vector<Atom3> atoms;
        std::string lines;
        int operations;
    };
    const std::vector<Case> cases = {
        {"blank first line: the identity alone", bent(), "\n", 1},
        {"twofold axis through atom 1 and the centroid", bent(), "C2 2 1\n\n", 2},
        {"type -2 is the same twofold rotation", bent(), "C2 -2 1\n\n", 2},
        {"a reflection and a rotation complete C2v", bent(), "C2 2 1\nSIG 1 0 0 1\n\n", 4},
        {"the same operation twice is dropped", bent(), "C2 2 1\nC2B 2 1\n\n", 2},
        {"inversion needs no axis", {{0, 0, 1.16}, {0, 0, 0}, {0, 0, -1.16}}, "I 0\n\n", 2},
        {"improper fourfold axis", {{1, 0, 0.3}, {0, 1, -0.3}, {-1, 0, 0.3}, {0, -1, -0.3}}, "S4 -4 0 0 1\n\n", 4},
        // Atom numbers: their centred positions add to the axis, with their signs.
        {"three atom numbers", pyramid(), "C3 3 2 3 4\n\n", 3},
        {"from atom 3 to atom 2", bent(), "C2 2 1\nSIG 1 2 -3\n\n", 4},
        {"numbers that repeat are a vector", bent(), "SIG 1 1 1 3\n\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startJob(c.atoms, "FORCE GROUP", c.lines);
        if (c.operations == 0) {
            EXPECT_THROW(SYMR(), RunStop);  // (1, 1, 3) is no plane of the molecule
            EXPECT_EQ(listingCount("  ONE ATOM MAPS ONTO NO OTHER ATOM "), 1);
            continue;
        }
        SYMR();
        EXPECT_EQ(SYMOPS.operationCount, c.operations);
        expectPermutationsHold();
    }
    startJob(bent(), "FORCE GROUP", "C2 2 1\nC2B 2 1\n\n");
    SYMR();
    EXPECT_EQ(listingCount(" THIS FUNCTION IS IDENTICAL TO AN EARLIER ONE"), 1);
}

TEST(SymmetryOperations, EveryFaultyLineIsListedBeforeTheStop) {
    startJob(pyramid(), "FORCE GROUP",
             "BAD\nC11 11 1\nC2 2 0 0 0\nC4 4.5 1\nC5 5 1 7\nLONG 3 1 2 3 4 5 6\n\n");
    EXPECT_THROW(SYMR(), RunStop);
    for (const char* message : {" NOT A VALID LINE. ONLY HAS ONE ENTRY", " A C-10 AXIS IS THE HIGHEST THAT CAN BE SPECIFIED",
                                "  YOUR VECTOR AXIS MUST HAVE A NON-ZERO LENGTH ", " THE SYMMETRY FUNCTION MUST BE INTEGER",
                                " ATOM NUMBER  7 IS OUT OF RANGE", " NOT A VALID LINE. IT HAS MORE THAN SEVEN ENTRIES"})
        EXPECT_EQ(listingCount(message), 1) << message;
    EXPECT_EQ(listing().memoryLines().back(), " PROBLEM IN SYMR");
}

Mat33 rotationZ(double theta, double s) {
    Mat33 R;
    R(1, 1) = std::cos(theta);
    R(2, 1) = std::sin(theta);
    R(1, 2) = -std::sin(theta);
    R(2, 2) = std::cos(theta);
    R(3, 3) = s;
    return R;
}

TEST(SymmetryOperations, Names) {
    struct Case {
        Mat33 R;
        const char* name;
    };
    const std::vector<Case> cases = {
        {rotationZ(0.0, 1.0), "E    "},       {rotationZ(0.0, -1.0), "Sigma"},
        {rotationZ(PI, -1.0), " Inv "},       {rotationZ(PI, 1.0), "C2   "},
        {rotationZ(2 * PI / 3, 1.0), "C3   "}, {rotationZ(4 * PI / 5, 1.0), "C5 *2"},
        {rotationZ(PI / 2, -1.0), "S4   "},   {rotationZ(2 * PI / 12, 1.0), "C12  "},
        {rotationZ(2 * PI * 5 / 11, 1.0), "C11*5"}, {rotationZ(0.6458, 1.0), "CUnkn"},
    };
    for (const Case& c : cases) {
        FixedText<5> name;
        OPER(name, c.R);
        EXPECT_EQ(name.str(), c.name);
    }
}

// ---- Force matrices over a group, built here with full matrices ----

using Full = std::vector<std::vector<double>>;

// The average over the operations of SYMOPS of R(k) X R(k)^T moved by the permutation.
Full groupAverage(const Full& F0, int N) {
    const SymopsRecord& ops = SYMOPS;
    const int n3 = 3 * N;
    Full sum(n3, std::vector<double>(n3, 0.0));
    for (int k = 1; k <= ops.operationCount; ++k) {
        const Mat33& R = ops.operationMatrix(k);
        for (int i = 1; i <= N; ++i)
            for (int j = 1; j <= N; ++j) {
                const int v = ops.atomPermutation(i, k), w = ops.atomPermutation(j, k);
                for (int a = 1; a <= 3; ++a)
                    for (int b = 1; b <= 3; ++b) {
                        double x = 0.0;
                        for (int p = 1; p <= 3; ++p)
                            for (int q = 1; q <= 3; ++q) x += R(a, p) * F0[3 * (v - 1) + p - 1][3 * (w - 1) + q - 1] * R(b, q);
                        sum[3 * (i - 1) + a - 1][3 * (j - 1) + b - 1] += x / ops.operationCount;
                    }
            }
    }
    return sum;
}

// Dipole derivatives (3 x 3N) averaged the same way.
Full dipoleAverage(const Full& D0, int N) {
    const SymopsRecord& ops = SYMOPS;
    Full sum(3, std::vector<double>(3 * N, 0.0));
    for (int k = 1; k <= ops.operationCount; ++k) {
        const Mat33& R = ops.operationMatrix(k);
        for (int i = 1; i <= N; ++i) {
            const int v = ops.atomPermutation(i, k);
            for (int c = 1; c <= 3; ++c)
                for (int e = 1; e <= 3; ++e) {
                    double x = 0.0;
                    for (int p = 1; p <= 3; ++p)
                        for (int q = 1; q <= 3; ++q) x += R(c, p) * D0[p - 1][3 * (v - 1) + q - 1] * R(e, q);
                    sum[c - 1][3 * (i - 1) + e - 1] += x / ops.operationCount;
                }
        }
    }
    return sum;
}

Full randomSymmetric(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Full F(n, std::vector<double>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) F[i][j] = F[j][i] = u(rng);
    return F;
}

Full randomDipoles(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Full D(3, std::vector<double>(n));
    for (auto& row : D)
        for (double& x : row) x = u(rng);
    return D;
}

struct GroupCase {
    const char* name;
    std::vector<Atom3> atoms;
    const char* lines;
    int skipped;  // atoms filled from an earlier atom
};

std::vector<GroupCase> groupCases() {
    return {{"C2v", bent(), "C2 2 1\nSIG 1 0 0 1\n\n", 1}, {"C3", pyramid(), "C3 3 0 0 1\n\n", 2}};
}

// The force matrix routine's lines with the short cut: each computed line adds half of the
// true elements as its row and column parts; the skipped atoms are filled by SYMPOP.
TEST(SymmetryOperations, FilledLinesGiveTheComputedMatrix) {
    for (const GroupCase& c : groupCases()) {
        SCOPED_TRACE(c.name);
        startJob(c.atoms, "FORCE GROUP", c.lines);
        SYMR();
        const int N = MOLKST.realAtomCount, n3 = 3 * N;
        const Full F = groupAverage(randomSymmetric(n3, 7), N);
        const Full D = dipoleAverage(randomDipoles(n3, 11), N);
        Vec<double, 16290> packed;
        Mat<double, 3, MAX_FORCE_COORDINATES> dipoles;
        int skip = 0, skippedAtoms = 0, position = 0;
        for (int I = 1; I <= n3; ++I) {
            if ((I - 1) % 3 == 0) {
                SYMPOP(packed, (I + 2) / 3, skip, dipoles);
                skippedAtoms += skip == 3;
            }
            if (skip > 0) {
                --skip;
                position += I;
                continue;
            }
            for (int J = 1; J <= I; ++J) packed(position + J) += 0.5 * F[I - 1][J - 1];
            for (int J = I; J <= n3; ++J) packed(packedIndex(J, I)) += 0.5 * F[J - 1][I - 1];
            for (int r = 1; r <= 3; ++r) dipoles(r, I) = D[r - 1][I - 1];
            position += I;
        }
        EXPECT_EQ(skippedAtoms, c.skipped);
        for (int r = 1; r <= n3; ++r)
            for (int s = 1; s <= r; ++s) EXPECT_NEAR(packed(packedIndex(r, s)), F[r - 1][s - 1], 1.0E-12) << r << "," << s;
        for (int r = 1; r <= 3; ++r)
            for (int I = 1; I <= n3; ++I) EXPECT_NEAR(dipoles(r, I), D[r - 1][I - 1], 1.0E-12);
    }
}

TEST(SymmetryOperations, TheAverageOverTheGroup) {
    for (const GroupCase& c : groupCases()) {
        SCOPED_TRACE(c.name);
        startJob(c.atoms, "FORCE GROUP", c.lines);
        SYMR();
        const int N = MOLKST.realAtomCount, n3 = 3 * N;
        const Full F0 = randomSymmetric(n3, 3);
        const Full D0 = randomDipoles(n3, 5);
        const Full F = groupAverage(F0, N);
        const Full D = dipoleAverage(D0, N);
        Vec<double, 16290> packed;
        Mat<double, 3, MAX_FORCE_COORDINATES> dipoles;
        for (int r = 1; r <= n3; ++r) {
            for (int s = 1; s <= r; ++s) packed(packedIndex(r, s)) = F0[r - 1][s - 1];
            for (int e = 1; e <= 3; ++e) dipoles(e, r) = D0[e - 1][r - 1];
        }
        SYMT(packed, dipoles);
        for (int r = 1; r <= n3; ++r) {
            for (int s = 1; s <= r; ++s) EXPECT_NEAR(packed(packedIndex(r, s)), F[r - 1][s - 1], 1.0E-12);
            for (int e = 1; e <= 3; ++e) EXPECT_NEAR(dipoles(e, r), D[e - 1][r - 1], 1.0E-12);
        }
        // An average is left as it is.
        SYMT(packed, dipoles);
        for (int r = 1; r <= n3; ++r)
            for (int s = 1; s <= r; ++s) EXPECT_NEAR(packed(packedIndex(r, s)), F[r - 1][s - 1], 1.0E-12);
    }
}

// Characters: for unit modes the identity gives 1; modes within 0.001 cm-1 of the first of a
// set are taken together.
TEST(SymmetryOperations, CharactersOfDegenerateModes) {
    struct Case {
        const char* keywords;
        double second, third;
        std::vector<std::string> lines;  // the table rows after the heading
    };
    const std::vector<Case> cases = {
        {"FORCE GROUP", 1000.0008, 1000.0016, {"   1 1000.000      2.0000", "   3 1000.002      1.0000"}},
        {"FORCE GROUP NODEGEN", 1000.0008, 1000.0016,
         {"   1 1000.000      1.0000", "   2 1000.001      1.0000", "   3 1000.002      1.0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        startJob({{0, 0, 0}}, c.keywords, "\n");
        SYMR();
        Vec<double, 3> frequencies;
        frequencies(1) = 1000.0;
        frequencies(2) = c.second;
        frequencies(3) = c.third;
        Mat<double, 3, 3> modes;
        for (int i = 1; i <= 3; ++i) modes(i, i) = 1.0;
        SYMA(frequencies, modes);
        const std::vector<std::string>& out = listing().memoryLines();
        std::vector<std::string> rows(out.end() - c.lines.size(), out.end());
        EXPECT_EQ(rows, c.lines);
    }
}

}  // namespace
}  // namespace quorb::test
