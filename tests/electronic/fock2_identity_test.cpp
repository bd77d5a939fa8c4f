// FOCK2's pair kernels against a plain copy of their former loops, written out here as the
// independent second implementation: the Fock matrix must come out the same bit for bit (signs
// of zeros included), for molecules and polymers with s-p atoms, s-only atoms, a d atom and a
// sparkle, in every compiled form of the kernels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "scf_fixture.hpp"
#include "support/lane_forms.hpp"

namespace quorb {
namespace {

using namespace scftest;

// ---- The former loops, element by element in the original order of terms.
constexpr int productRow[11] = {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4};
// Together with productRow this numbers the ten products of one atom's four orbitals along the
// rows of the lower triangle: product 5 is the pair (3, 2). Entry 0 is a filler so that products
// count from 1.
constexpr int productCol[11] = {0, 1, 1, 2, 1, 2, 3, 1, 2, 3, 4};
// Off-diagonal products count twice because the packed triangle holds one element for both (a, b)
// and (b, a): product 4, the pair (3, 1), has weight 2, product 6, the pair (3, 3), weight 1.
constexpr double productWeight[11] = {0, 1, 2, 1, 2, 2, 1, 2, 2, 2, 1};
// The inverse of the two tables above, symmetric in its indices: [3][2] and [2][3] both give 5.
constexpr int productOf[5][5] = {
    {0, 0, 0, 0, 0}, {0, 1, 2, 4, 7}, {0, 2, 3, 5, 8}, {0, 4, 5, 6, 9}, {0, 7, 8, 9, 10}};

// Counts from 1, so callers subtract 1 for the array offset, and needs i >= j. packed(4, 2) is 8,
// but packed(2, 4) gives 5, which is the element (3, 2).
int packed(int i, int j) { return i * (i - 1) / 2 + j; }

// Coulomb terms of two four-orbital atoms, given by their first orbitals ia and ja. The table x
// has a row per product of the first atom and a column per product of the second, so one pass over
// its 100 integrals serves both atoms.
void plainJab(int ia, int ja, const double* blockA, const double* blockB, const double* x, double* F) {
    double densityA[11], densityB[11], sumB[11];
    for (int k = 1; k <= 10; ++k) {
        // Position, from 1, in a 4 x 4 block stored by rows: product 8 is the pair (4, 2) and
        // lands at 14.
        const int at = 4 * (productRow[k] - 1) + productCol[k];
        densityA[k] = productWeight[k] * blockA[at - 1];
        densityB[k] = productWeight[k] * blockB[at - 1];
        sumB[k] = 0.0;
    }
    for (int ab = 1; ab <= 10; ++ab) {
        const double* row = x + 10 * (ab - 1);
        double sumA = 0.0;
        for (int cd = 1; cd <= 10; ++cd) {
            sumA += row[cd - 1] * densityB[cd];
            sumB[cd] += row[cd - 1] * densityA[ab];
        }
        // The finished sum enters F in a single addition. plainGeneralPair adds term by term
        // instead, which rounds differently, so the two routines are not interchangeable in a
        // bitwise comparison.
        F[packed(ia + productRow[ab] - 1, ia + productCol[ab] - 1) - 1] += sumA;
    }
    // sumB gains a term in every pass over ab, so it is complete only here.
    for (int cd = 1; cd <= 10; ++cd) F[packed(ja + productRow[cd] - 1, ja + productCol[cd] - 1) - 1] += sumB[cd];
}

// Exchange terms for the block between the two atoms: element (m, l) sums PS(n, s) times the
// integral of products (m, n) and (l, s). ps has the first atom's orbitals as rows, and ia must
// lie above ja for the packed index to hold.
void plainKab(int ia, int ja, const double* ps, const double* x, double* F) {
    for (int m = 1; m <= 4; ++m)
        for (int l = 1; l <= 4; ++l) {
            double sum = 0.0;
            for (int n = 1; n <= 4; ++n)
                for (int s = 1; s <= 4; ++s)
                    sum += ps[4 * (n - 1) + s - 1] * x[10 * (productOf[m][n] - 1) + productOf[l][s] - 1];
            // Subtracting a sum of +0 from -0 leaves -0, so with zero exchange density this block
            // keeps the sign it started with.
            F[packed(ia + m - 1, ja + l - 1) - 1] -= sum;
        }
}

// Handles one or ten products on either atom and updates F after every integral, so the loop order
// fixes the rounding. All orbitals of the first atom must come after those of the second.
void plainGeneralPair(double* F, const double* PT, const double* PS, const double* wJ, const double* wK, int fi,
                      int productsI, int fj, int productsJ) {
    for (int ab = 1; ab <= productsI; ++ab) {
        const int a = fi + productRow[ab] - 1, b = fi + productCol[ab] - 1;
        const int abAt = packed(a, b) - 1;
        for (int cd = 1; cd <= productsJ; ++cd) {
            const int c = fj + productRow[cd] - 1, d = fj + productCol[cd] - 1;
            const int cdAt = packed(c, d) - 1;
            const double xJ = *wJ++;
            const double x = *wK++;
            F[abAt] += productWeight[cd] * PT[cdAt] * xJ;
            F[cdAt] += productWeight[ab] * PT[abAt] * xJ;
            // One integral stands for up to four orbital orders. The swapped ones are added only
            // where the two orbitals of a product differ, otherwise the same term would count
            // twice: ab = (1, 1) with cd = (2, 1) gives two updates, two off-diagonal products
            // give four.
            F[packed(a, c) - 1] -= PS[packed(b, d) - 1] * x;
            if (productRow[cd] != productCol[cd]) F[packed(a, d) - 1] -= PS[packed(b, c) - 1] * x;
            if (productRow[ab] != productCol[ab]) {
                F[packed(b, c) - 1] -= PS[packed(a, d) - 1] * x;
                if (productRow[cd] != productCol[cd]) F[packed(b, d) - 1] -= PS[packed(a, c) - 1] * x;
            }
        }
    }
}

// Coulomb terms of an atom with its own images. Only the lower triangle of the square table is
// read, 55 of 100 entries for ten products, each off-diagonal entry serving both of its elements.
void plainSelfImage(double* F, const double* PT, const double* wJ, int fi, int products) {
    for (int ab = 1; ab <= products; ++ab) {
        const int abAt = packed(fi + productRow[ab] - 1, fi + productCol[ab] - 1) - 1;
        const double* row = wJ + products * (ab - 1);
        for (int cd = 1; cd < ab; ++cd) {
            const int cdAt = packed(fi + productRow[cd] - 1, fi + productCol[cd] - 1) - 1;
            F[abAt] += productWeight[cd] * PT[cdAt] * row[cd - 1];
            F[cdAt] += productWeight[ab] * PT[abAt] * row[cd - 1];
        }
        // The diagonal entry couples a product with itself and is therefore added once, outside
        // the two-sided loop.
        F[abAt] += productWeight[ab] * PT[abAt] * row[ab - 1];
    }
}

// The former FOCK2 over the s-p parts of every pair (j < i; j <= i for a polymer).
void plainFock2(std::vector<double>& F, const std::vector<double>& PT, const std::vector<double>& PS,
                const std::vector<double>& WJ, const std::vector<double>& WK, bool polymer) {
    const MolkstRecord& mol = MOLKST;
    int position = 0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        // A sparkle has its last orbital one below its first, so ni is 0 and the atom takes no
        // space in the integral lists.
        const int fi = mol.firstOrbital(ia), ni = mol.lastSpOrbital(ia) - fi + 1;
        if (ni <= 0) continue;
        for (int ja = 1; ja < ia || (polymer && ja == ia); ++ja) {
            const int fj = mol.firstOrbital(ja), nj = mol.lastSpOrbital(ja) - fj + 1;
            if (nj <= 0) continue;
            const double* wJ = WJ.data() + position;
            const double* wK = WK.data() + position;
            // Both lists advance by the full table of the pair, 100, 10 or 1 entries, even for the
            // self-image pair that reads only a triangle.
            position += (ni == 4 ? 10 : 1) * (nj == 4 ? 10 : 1);
            if (ja == ia) {
                plainSelfImage(F.data(), PT.data(), wJ, fi, ni == 4 ? 10 : 1);
            } else if (ni == 4 && nj == 4) {
                double blockA[16], blockB[16], blockPS[16];
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) {
                        blockA[4 * r + c] = at(PT, fi + r, fi + c);
                        blockB[4 * r + c] = at(PT, fj + r, fj + c);
                        // Rows belong to atom ia and columns to ja, the layout plainKab indexes.
                        blockPS[4 * r + c] = at(PS, fi + r, fj + c);
                    }
                plainJab(fi, fj, blockA, blockB, wJ, F.data());
                plainKab(fi, fj, blockPS, wK, F.data());
            } else {
                plainGeneralPair(F.data(), PT.data(), PS.data(), wJ, wK, fi, ni == 4 ? 10 : 1, fj, nj == 4 ? 10 : 1);
            }
        }
    }
}

// ---- The cases.
struct Case {
    const char* name;
    std::vector<int> orbitals;  // per atom: 0, 1, 4 or 9
    bool polymer;
    bool zeroExchange;  // PS = 0 and F starting at -0: the signs of zero results
};

// Comparing doubles with == would take -0 and +0 as equal; the bit patterns tell them apart.
std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(Fock2Identity, SameBitsAsThePlainLoops) {
    const Case cases[] = {
        {"alkane-like chain", {4, 1, 1, 4, 1, 4, 1, 1, 1}, false, false},
        {"hydrogens first, a d atom and a sparkle", {1, 1, 4, 9, 0, 4, 1, 4}, false, false},
        {"two s-p atoms", {4, 4}, false, false},
        {"two hydrogens", {1, 1}, false, false},
        {"zero exchange density", {4, 1, 4, 1}, false, true},
        {"polymer", {4, 1, 4, 1, 1}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newJob(" 1SCF");
        MOLMEC.methodCode = METHOD_AM1;
        ISEPS.solventActive = false;
        EULER.translationCount = c.polymer ? 1 : 0;
        MolkstRecord& mol = MOLKST;
        mol.realAtomCount = static_cast<int>(c.orbitals.size());
        int next = 1;
        for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
            const int m = c.orbitals[ia - 1];
            mol.realAtomElement(ia) = m == 9 ? 24 : m == 4 ? 6 : m == 1 ? 1 : 104;
            mol.firstOrbital(ia) = next;
            mol.lastOrbital(ia) = next + m - 1;
            // For the d atom the s-p range ends after four of its nine orbitals, so it enters the
            // pair loops like any s-p atom.
            mol.lastSpOrbital(ia) = m == 9 ? next + 3 : next + m - 1;
            next += m;
        }
        const int n = next - 1;
        mol.systemOrbitalCount = n;
        // Must count pairs exactly as plainFock2 steps through them. The polymer case has 10, 1,
        // 10, 1 and 1 products per atom, which gives 366 integrals with the self pairs.
        int size = 0;
        for (int ia = 1; ia <= mol.realAtomCount; ++ia)
            for (int ja = 1; ja < ia || (c.polymer && ja == ia); ++ja) {
                const int ni = mol.lastSpOrbital(ia) - mol.firstOrbital(ia) + 1;
                const int nj = mol.lastSpOrbital(ja) - mol.firstOrbital(ja) + 1;
                if (ni > 0 && nj > 0) size += (ni == 4 ? 10 : 1) * (nj == 4 ? 10 : 1);
            }
        Random random(29);
        std::vector<double> WJ(size);
        for (double& x : WJ) x = random(0.0, 2.0);
        std::vector<double> WK = WJ;  // a polymer's exchange list differs from its Coulomb list
        if (c.polymer)
            for (double& x : WK) x = random(0.0, 2.0);
        std::vector<double> PT = randomPacked(random, n, 0.8), PS = randomPacked(random, n, 0.8);
        // F starts from nonzero values because the routines add to it, which makes the order of
        // the additions show in the last bits.
        std::vector<double> F0 = randomPacked(random, n, 3.0);
        if (c.zeroExchange) {
            for (double& x : PS) x = 0.0;
            for (double& x : F0) x = -0.0;
        }

        std::vector<double> expected = F0;
        plainFock2(expected, PT, PS, WJ, WK, c.polymer);
        test::forEachLaneForm([&] {
            // Every kernel form needs a fresh copy, since FOCK2 accumulates into the matrix it is
            // given.
            std::vector<double> F = F0;
            FOCK2(PackedView(F.data(), F.size()), ConstPackedView(PT.data(), PT.size()),
                  ConstPackedView(PS.data(), PS.size()), ConstVecView(WJ.data(), size),
                  ConstVecView(WJ.data(), size), ConstVecView(WK.data(), size), mol.realAtomCount,
                  mol.realAtomElement, mol.firstOrbital, mol.lastSpOrbital, mol.lastOrbital);
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= i; ++j)
                    EXPECT_EQ(bits(F[packed(i, j) - 1]), bits(expected[packed(i, j) - 1]))
                        << "element " << i << "," << j << ": " << F[packed(i, j) - 1] << " against "
                        << expected[packed(i, j) - 1];
        });
    }
}

}  // namespace
}  // namespace quorb
