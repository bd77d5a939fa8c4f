// The Hessian of eigenvector following: one-sided and two-sided finite differences of a cubic
// surface against its analytic Hessian, the diagonal guess, the read from a dump; the Powell and
// BFGS updates (symmetry, the secant condition, vanishing denominators, the line once per
// run); the print; and the projection of translations and rotations for general, planar and
// linear molecules and a single atom.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/optimiser_records.hpp"
#include "common/scf.hpp"
#include "ef_fixture.hpp"
#include "model_surface.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {
namespace {

using EfHessian = ModelSurface;

using Matrix = std::vector<std::vector<double>>;

// Compares the whole line, leading blanks included, so a number printed in the wrong column fails
// the check.
bool hasLine(const std::string& text) {
    for (const std::string& line : listing().memoryLines())
        if (line == text) return true;
    return false;
}

// A line of the given length that begins with the prefix.
bool hasLineOf(const std::string& prefix, size_t length) {
    for (const std::string& line : listing().memoryLines())
        if (line.size() == length && line.rfind(prefix, 0) == 0) return true;
    return false;
}

// f = sum c_i x_i^3 + 0.5 x' A x + x1 x2 x3 over three variables.
const double CUBE[3] = {0.7, -0.4, 1.1};
// Must stay symmetric: the gradient in cubic() uses A x as the derivative of 0.5 x' A x, which
// holds only when A equals its transpose.
const double A[3][3] = {{5.0, 1.0, -0.5}, {1.0, 4.0, 0.3}, {-0.5, 0.3, 3.0}};

// The gradient is derived by hand from the heat, and cubicHessian and cubicThird continue the same
// derivation, so a change to one term has to be carried through all four. A cubic is chosen
// because its third derivatives are constant: the error of a one-sided difference is then known
// exactly, and a central difference has none beyond rounding.
Surface cubic() {
    Surface f;
    f.n = 3;
    f.heat = [](const std::vector<double>& x) {
        double e = x[0] * x[1] * x[2];
        for (int i = 0; i < 3; ++i) {
            e += CUBE[i] * x[i] * x[i] * x[i];
            for (int j = 0; j < 3; ++j) e += 0.5 * x[i] * A[i][j] * x[j];
        }
        return e;
    };
    f.gradient = [](const std::vector<double>& x) {
        std::vector<double> g = {x[1] * x[2], x[0] * x[2], x[0] * x[1]};
        for (int i = 0; i < 3; ++i) {
            g[i] += 3.0 * CUBE[i] * x[i] * x[i];
            for (int j = 0; j < 3; ++j) g[i] += A[i][j] * x[j];
        }
        return g;
    };
    return f;
}

// The diagonal gets 6 c_i x_i from the cubes; off the diagonal, x1 x2 x3 leaves the one variable
// that is neither i nor j. With i = 0 and j = 1 the index 3 - i - j is 2. The condition also keeps
// that index in range, since i = j = 2 would give -1.
Matrix cubicHessian(const std::vector<double>& x) {
    Matrix h(3, std::vector<double>(3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) h[i][j] = A[i][j] + (i == j ? 6.0 * CUBE[i] * x[i] : x[3 - i - j]);
    return h;
}

// The third derivative T(i, j, k) of the cubic.
double cubicThird(int i, int j, int k) {
    if (i == j && j == k) return 6.0 * CUBE[i];
    // Only x1 x2 x3 contributes when the indices differ, and its third derivative is 1 when all
    // three are distinct. With exactly two equal indices the result is 0.
    return (i != j && j != k && i != k) ? 1.0 : 0.0;
}

// Runs GETHES on the cubic at x0 and leaves the Hessian in NLLCOM.workMatrix1. The gradient at x0
// goes into GRADNT first: the one-sided option is expected to make only three calls for three
// variables, all at displaced points, so the reference gradient has to be there already. The print
// level is set after startEfJob so that the job set-up cannot replace it.
void hessianAt(const std::vector<double>& x0, int option, int printLevel, Vec<double, MAX_VARIABLES>& x) {
    const Surface f = cubic();
    startEfJob("EF", f);
    OPTEF.printLevel = printLevel;
    const std::vector<double> g = f.gradient(x0);
    for (int i = 1; i <= 3; ++i) {
        x(i) = x0[i - 1];
        GRADNT.gradient(i) = g[i - 1];
    }
    GETHES(x, option, 3, 1, f.heat(x0));
}

TEST_F(EfHessian, OneAndTwoSidedHessiansDifferByTheFiniteDifferenceErrorOnly) {
    const std::vector<double> x0 = {0.3, -0.2, 0.5};
    const Matrix exact = cubicHessian(x0);
    // The displacement for which the expected one-sided error below is worked out; it has to agree
    // with the step GETHES takes.
    const double h = 0.001;
    // Central differences of a quadratic gradient are exact: rounding only (gradients of about
    // 1 over 0.002).
    constexpr double ROUNDING = 1.0E-9;
    for (int option : {1, 3}) {
        SCOPED_TRACE(option);
        Vec<double, MAX_VARIABLES> x;
        hessianAt(x0, option, option == 3 ? 5 : 0, x);
        EXPECT_TRUE(listingHas(option == 1 ? "          HESSIAN CALCULATED NUMERICALLY"
                                           : "          HESSIAN CALCULATED DOUBLE NUMERICALLY"));
        // One displaced gradient per variable for one-sided differences, two for central ones. The
        // calls made directly on the surface in hessianAt are not recorded.
        EXPECT_EQ(recorder().calls.size(), option == 1 ? 3u : 6u);
        const auto& H = NLLCOM.workMatrix1;
        for (int i = 1; i <= 3; ++i) {
            // Compared exactly, because adding and then subtracting the displacement could leave a
            // rounding difference behind.
            EXPECT_EQ(x(i), x0[i - 1]);  // every variable gets back its value
            for (int j = 1; j <= 3; ++j) {
                EXPECT_EQ(H(i, j), H(j, i));
                // One-sided: the first-order error h/2 T(i, i, j) of row i, symmetrised.
                const double error =
                    option == 1 ? 0.25 * h * (cubicThird(i - 1, i - 1, j - 1) + cubicThird(j - 1, j - 1, i - 1)) : 0.0;
                // Only diagonal elements carry a one-sided error here, since T(i, i, j) is 0 for i
                // != j. For H(1, 1) the exact value is 5 + 4.2 * 0.3 = 6.26 and the error 0.25 *
                // 0.001 * (4.2 + 4.2) = 0.0021, so 6.2621 is expected.
                EXPECT_NEAR(H(i, j), exact[i - 1][j - 1] + error, ROUNDING);
            }
        }
        // The geometry holds the undisplaced last variable again.
        EXPECT_EQ(GEOM.geometry(GEOVAR.variableLocation(2, 3), GEOVAR.variableLocation(1, 3)), x0[2]);
        if (option == 3) {
            // Print level 5: the reference gradient (label 0) and each displaced one, I3 and
            // three values F9.4.
            EXPECT_TRUE(hasLineOf("  0", 30));
            // The length 30 is 3 characters of label plus three fields of 9. A positive label
            // marks the forward displacement of that variable, a negative one the backward
            // displacement.
            EXPECT_TRUE(hasLineOf("  1", 30));
            EXPECT_TRUE(hasLineOf(" -3", 30));
        }
    }
}

TEST_F(EfHessian, TheDiagonalGuessFollowsTheVariablesInTheirOrder) {
    startEfJob("EF", quadratic({1, 1, 1, 1}, {0, 0, 0, 0}, 0.0, 0.0));
    GeovarRecord& var = GEOVAR;
    // Cartesian-like x, y, z of atom 2, then x of atom 3: 1000, 500, 200, 1000.
    const int atoms[4] = {2, 2, 2, 3}, coordinates[4] = {1, 2, 3, 1};
    // Replaces the locations made by startEfJob, which would have placed the first three variables
    // in atom 1.
    for (int k = 1; k <= 4; ++k) {
        var.variableLocation(1, k) = atoms[k - 1];
        var.variableLocation(2, k) = coordinates[k - 1];
    }
    // A non-zero fill shows that GETHES itself clears the off-diagonal elements.
    NLLCOM.workMatrix1.fill(7.0);
    Vec<double, MAX_VARIABLES> x;
    GETHES(x, 0, 4, 1, 0.0);
    EXPECT_TRUE(listingHas("          DIAGONAL MATRIX USED AS START HESSIAN"));
    const double expected[4] = {1000.0, 500.0, 200.0, 1000.0};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(NLLCOM.workMatrix1(i, j), i == j ? expected[i - 1] : 0.0);
    // The guess needs no energy or gradient evaluation.
    EXPECT_TRUE(recorder().calls.empty());

    // Out of order: variable 2 comes before variable 1 in the geometry and is never matched.
    var.variableLocation(1, 1) = 2;
    var.variableLocation(2, 1) = 2;
    var.variableLocation(1, 2) = 2;
    var.variableLocation(2, 2) = 1;
    GETHES(x, 0, 2, 1, 0.0);
    // The value belongs to the coordinate and not to the number of the variable: variable 1 now
    // lies at coordinate 2 and gets 500.
    EXPECT_EQ(NLLCOM.workMatrix1(1, 1), 500.0);
    EXPECT_EQ(NLLCOM.workMatrix1(2, 2), 0.0);
}

TEST_F(EfHessian, AHessianReadFromTheDumpLeavesTheVariablesAndTheModeAlone) {
    // Done before the dump is written, so that GETHES can read only the file made in this test.
    removeRestartFiles();
    startEfJob("TS", quadratic({1, 1}, {0, 0}, 0.0, 0.0));
    MOLKST.systemOrbitalCount = 1;
    MOLKST.alphaElectronCount = 1;  // only the alpha density is read
    // A dump with a non-symmetric Hessian, as a file written elsewhere might hold.
    NLLCOM.workMatrix1(1, 1) = 4.0;
    NLLCOM.workMatrix1(2, 1) = 1.0;
    NLLCOM.workMatrix1(1, 2) = 3.0;
    NLLCOM.workMatrix1(2, 2) = 6.0;
    {
        // Zero only while the dump is written; the count goes back to 1 before GETHES reads, and
        // the test checks that it is still 1 afterwards.
        MOLKST.alphaElectronCount = 0;
        Vec<double, MAX_VARIABLES> g, x;
        Vec<int, EF_DUMP_WORDS> words;
        words(EF_DUMP_WORDS) = 2;
        double time = 1.0, heat = -5.0;
        int point = -4, step = 4;
        EFSAV(time, NLLCOM.workMatrix1, heat, g, x, NLLCOM.workMatrix3, point, step, NLLCOM.workMatrix2, words);
        MOLKST.alphaElectronCount = 1;
    }
    // Cleared after the dump is written, so the elements checked below can only have come from the
    // file.
    NLLCOM.workMatrix1.fill(0.0);
    OPTEF.followedModeNumber = 2;
    OPTEF.stepCount = 9;
    Vec<double, MAX_VARIABLES> x;
    x(1) = 0.25;
    x(2) = -0.5;
    GETHES(x, 2, 2, 1, 0.0);
    EXPECT_TRUE(listingHas("          HESSIAN READ FROM DISK"));
    EXPECT_EQ(NLLCOM.workMatrix1(1, 1), 4.0);
    // The mean of the stored 3 and 1, placed in both triangles.
    EXPECT_EQ(NLLCOM.workMatrix1(1, 2), 2.0);  // symmetrised
    EXPECT_EQ(NLLCOM.workMatrix1(2, 1), 2.0);
    EXPECT_EQ(NLLCOM.workMatrix1(2, 2), 6.0);
    EXPECT_EQ(OPTEF.followedModeNumber, 2);
    // Neither the 9 set before the call nor the 4 passed to EFSAV survives: the count starts again
    // at 0.
    EXPECT_EQ(OPTEF.stepCount, 0);
    EXPECT_EQ(MOLKST.alphaElectronCount, 1);
    EXPECT_EQ(x(1), 0.25);
    EXPECT_EQ(x(2), -0.5);
}

// ---- Updates ----

struct UpdateCase {
    // Both need the same length, because setUpUpdate takes the order from d and indexes y with it.
    std::vector<double> d, y;
};

// A symmetric H, the step d (efStep, stepLength = |d|) and the gradient change y.
void setUpUpdate(const UpdateCase& c) {
    const int n = static_cast<int>(c.d.size());
    double dd = 0.0;
    for (int i = 1; i <= n; ++i) {
        // Distinct diagonal elements 11, 12, ... and small off-diagonal ones such as H(1, 2) = 1/3
        // give a symmetric start matrix with no special structure.
        for (int j = 1; j <= n; ++j) NLLCOM.workMatrix1(i, j) = (i == j ? 10.0 + i : 1.0 / (i + j));
        OPTEF.efStep(i) = c.d[i - 1];
        OPTEF.efPreviousGradient(i) = 0.3 * i;
        // The update has to recover y as the difference of the two gradients; the offset 0.3 i
        // makes an update that used the current gradient alone give a wrong result.
        GRADNT.gradient(i) = 0.3 * i + c.y[i - 1];
        dd += c.d[i - 1] * c.d[i - 1];
    }
    OPTEF.stepLength = std::sqrt(dd);
}

TEST_F(EfHessian, BothUpdatesAreSymmetricAndMeetTheSecantCondition) {
    // Here d.y = 0.12 + 0.02 + 0.5 + 0 + 0.006 = 0.646, well away from zero, so the BFGS
    // denominator does not vanish. The fourth step component is 0 while its gradient change is
    // 0.1, so a row without a displacement of its own must meet the condition too.
    const UpdateCase c = {{0.1, -0.05, 0.2, 0.0, 0.03}, {1.2, -0.4, 2.5, 0.1, 0.2}};
    const int n = 5;
    for (int option : {1, 2}) {
        SCOPED_TRACE(option == 1 ? "Powell" : "BFGS");
        startEfJob("TS", quadratic(std::vector<double>(n, 1.0), std::vector<double>(n, 0.0), 0.0, 0.0));
        setUpUpdate(c);
        Vec<double, MAX_VARIABLES> w1, w2;
        UPDHES(w1, w2, n, option);
        const auto& H = NLLCOM.workMatrix1;
        for (int i = 1; i <= n; ++i) {
            double Hd = 0.0;
            for (int j = 1; j <= n; ++j) {
                // Exact equality: the two triangles must hold the same bits, not merely agree
                // within rounding.
                EXPECT_EQ(H(i, j), H(j, i));
                Hd += H(i, j) * c.d[j - 1];
            }
            // The secant condition H d = y: the updated Hessian reproduces the gradient change
            // seen along the last step.
            EXPECT_NEAR(Hd, c.y[i - 1], 1.0E-10);
            EXPECT_NEAR(w1(i), c.y[i - 1], 1.0E-15);  // the gradient change
        }
    }
}

TEST_F(EfHessian, UpdatesWithoutADenominatorOrAKindLeaveTheHessianAlone) {
    struct Case {
        const char* name;
        int option;
        UpdateCase update;
    };
    // Powell divides by d.d, BFGS by d.y and d.H.d. In the second case d.y = 0 although d.H.d =
    // H(1, 1) = 11, so each denominator needs its own check. The last two cases have a usable step
    // and gradient change, so there the kind alone must prevent the update.
    const std::vector<Case> cases = {
        {"Powell without a step", 1, {{0, 0, 0}, {1, 2, 3}}},
        {"BFGS with y orthogonal to d", 2, {{1, 0, 0}, {0, 1, 0}}},
        {"BFGS without a step", 2, {{0, 0, 0}, {1, 2, 3}}},
        {"no update", 0, {{0.1, 0.2, 0.3}, {1, 2, 3}}},
        {"an unknown kind", 7, {{0.1, 0.2, 0.3}, {1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startEfJob("EF", quadratic({1, 1, 1}, {0, 0, 0}, 0.0, 0.0));
        setUpUpdate(c.update);
        static NllcomRecord before;  // large: kept off the stack
        // Assigned in a separate statement because the initialiser of a static variable would run
        // for the first case only.
        before = NLLCOM;
        Vec<double, MAX_VARIABLES> w1, w2;
        UPDHES(w1, w2, 3, c.option);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_EQ(NLLCOM.workMatrix1(i, j), before.workMatrix1(i, j));
    }
}

TEST_F(EfHessian, TheKindOfUpdateIsAnnouncedOncePerRun) {
    const UpdateCase c = {{0.1, 0.2}, {1.0, 2.0}};
    startEfJob("EF", quadratic({1, 1}, {0, 0}, 0.0, 0.0));
    OPTEF.printLevel = 2;
    setUpUpdate(c);
    Vec<double, MAX_VARIABLES> w1, w2;
    UPDHES(w1, w2, 2, 2);
    UPDHES(w1, w2, 2, 2);
    EXPECT_EQ(listingCount("     HESSIAN IS BEING UPDATED USING THE BFGS UPDATE"), 1);
    // A new run announces again; a first call at print level 0 uses the announcement up.
    startEfJob("EF", quadratic({1, 1}, {0, 0}, 0.0, 0.0));
    OPTEF.printLevel = 0;
    UPDHES(w1, w2, 2, 1);
    OPTEF.printLevel = 2;
    UPDHES(w1, w2, 2, 1);
    EXPECT_FALSE(listingHas("HESSIAN IS BEING UPDATED"));
}

TEST_F(EfHessian, ThePrintShowsTheMatrixAndTheEigenvectorsInBlocksOfEight) {
    startEfJob("EF", quadratic({1, 1}, {0, 0}, 0.0, 0.0));
    OPTEF.printLevel = 4;
    // Nine columns give one full block of eight and a second block with a single column.
    const int n = 9;
    Vec<double, MAX_VARIABLES> values;
    for (int i = 1; i <= n; ++i) {
        values(i) = 10.0 * i;
        for (int j = 1; j <= n; ++j) {
            // The value encodes its place, row before the point and column after it, so a
            // transposed or shifted print shows at once: row 1 begins 1.1, 1.2.
            NLLCOM.workMatrix1(i, j) = i + 0.1 * j;
            OPTEF.hessianEigenvectors(i, j) = i == j ? 1.0 : 0.0;
        }
    }
    PRTHES(values, n);
    std::string columns = "   ";
    for (int k = 1; k <= 8; ++k) columns += std::string(8, ' ') + std::to_string(k);
    const std::vector<std::string> expectedStart = {" ", std::string(15, ' ') + "HESSIAN MATRIX", "", columns};
    const auto& lines = listing().memoryLines();
    ASSERT_GE(lines.size(), 4u);
    for (size_t k = 0; k < expectedStart.size(); ++k) EXPECT_EQ(lines[k], expectedStart[k]);
    EXPECT_EQ(lines[4], "   1      1.1      1.2      1.3      1.4      1.5      1.6      1.7      1.8");
    EXPECT_TRUE(listingHas(std::string(15, ' ') + "HESSIAN EIGENVALUES AND -VECTORS"));
    EXPECT_TRUE(hasLine("         10.0     20.0     30.0     40.0     50.0     60.0     70.0     80.0"));
    EXPECT_TRUE(hasLine("         90.0"));
    // The unit vector of row 9 has its 1 in column 9, so the first block shows only zeros for that
    // row and the second block shows the 1.
    EXPECT_TRUE(listingHas("   9   0.0000   0.0000   0.0000   0.0000   0.0000   0.0000   0.0000   0.0000"));
    EXPECT_TRUE(listingHas("   9   1.0000"));
}

// ---- Projection of translations and rotations ----

// A deterministic symmetric positive definite matrix of order n: B B' / n + 1.
Matrix spdMatrix(int n) {
    // A fixed linear congruential generator, so the matrix is the same in each run and does not
    // depend on a library's random distributions.
    std::uint64_t state = 12345;
    auto next = [&state] {
        // The multiplication overflows on purpose: unsigned arithmetic wraps modulo 2^64.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 53 bits, which a double holds exactly; the quotient lies in [0, 1) and
        // the result in [-0.5, 0.5).
        return double(state >> 11) / double(1ULL << 53) - 0.5;
    };
    Matrix b(n, std::vector<double>(n));
    for (auto& row : b)
        for (double& v : row) v = next();
    Matrix h(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) h[i][j] += b[i][k] * b[j][k] / n;
            // B B' / n has no negative eigenvalue, so adding 1 makes each at least 1. A zero
            // eigenvalue found after the projection is therefore the work of PRJFC and was not
            // there before.
            if (i == j) h[i][j] += 1.0;
        }
    return h;
}

// The mass-weighted rigid-body vectors: translations sqrt(m) e_k, rotations
// sqrt(m) e_r x (x - centre of mass).
std::vector<std::vector<double>> rigidBodyVectors(const std::vector<double>& xyz, const std::vector<double>& mass) {
    // The coordinates must hold three values per mass, atom by atom. Six vectors are returned for
    // each shape, though for a linear molecule the three rotations are not independent.
    const size_t atoms = mass.size();
    double M = 0.0, c[3] = {0, 0, 0};
    for (size_t a = 0; a < atoms; ++a) {
        M += mass[a];
        for (int k = 0; k < 3; ++k) c[k] += mass[a] * xyz[3 * a + k];
    }
    // Taking positions from the centre of mass makes the rotation vectors orthogonal to the
    // translations.
    for (double& v : c) v /= M;
    std::vector<std::vector<double>> vectors;
    for (int k = 0; k < 3; ++k) {
        std::vector<double> t(3 * atoms, 0.0);
        for (size_t a = 0; a < atoms; ++a) t[3 * a + k] = std::sqrt(mass[a]);
        vectors.push_back(t);
    }
    for (int r = 0; r < 3; ++r) {
        std::vector<double> v(3 * atoms, 0.0);
        for (size_t a = 0; a < atoms; ++a) {
            double e[3] = {0, 0, 0};
            e[r] = 1.0;
            const double q[3] = {xyz[3 * a] - c[0], xyz[3 * a + 1] - c[1], xyz[3 * a + 2] - c[2]};
            // The cross product of the axis and q, written out. For the third axis it gives
            // sqrt(m) (-q[1], q[0], 0).
            v[3 * a] = std::sqrt(mass[a]) * (e[1] * q[2] - e[2] * q[1]);
            v[3 * a + 1] = std::sqrt(mass[a]) * (e[2] * q[0] - e[0] * q[2]);
            v[3 * a + 2] = std::sqrt(mass[a]) * (e[0] * q[1] - e[1] * q[0]);
        }
        vectors.push_back(v);
    }
    return vectors;
}

TEST_F(EfHessian, TheProjectionRemovesTranslationsAndRotations) {
    struct Case {
        const char* name;
        std::vector<double> xyz;
        std::vector<double> mass;
        int zeros;
    };
    // The zeros are three translations plus the independent rotations: three for a general or
    // planar molecule, two for a linear one, where turning about its own axis moves no atom. The
    // second linear case lies along no coordinate axis, so the missing rotation cannot be found by
    // looking for one zero component.
    const std::vector<Case> cases = {
        {"general", {0.1, 0.2, 0.3, 1.1, 0.0, 0.1, -0.3, 0.9, 0.0, 0.2, -0.4, 1.0}, {14.007, 1.008, 12.011, 15.999}, 6},
        {"planar, off the origin", {0.0, 0.0, 0.7, 1.2, 0.1, 0.7, -0.4, 1.0, 0.7, 0.5, -0.9, 0.7},
         {12.011, 1.008, 1.008, 15.999},
         6},
        {"linear along z", {0.0, 0.0, -1.1, 0.0, 0.0, 0.0, 0.0, 0.0, 1.2}, {1.008, 12.011, 14.007}, 5},
        {"linear along (1, 1, 1)", {-0.6, -0.6, -0.6, 0.0, 0.0, 0.0, 0.7, 0.7, 0.7}, {1.008, 12.011, 14.007}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        beginJob(1);
        listing().openMemory();
        const int n = static_cast<int>(c.xyz.size());
        const Matrix h0 = spdMatrix(n);
        static Mat<double, MAX_VARIABLES, MAX_VARIABLES> H;
        Vec<double, MAX_VARIABLES> x;
        for (int i = 1; i <= n; ++i) {
            x(i) = c.xyz[i - 1];
            for (int j = 1; j <= n; ++j) H(i, j) = h0[i - 1][j - 1];
        }
        // The masses are set after beginJob and before PRJFC, whose result depends on them.
        for (size_t a = 0; a < c.mass.size(); ++a) ATMASS.atomMass(static_cast<int>(a) + 1) = c.mass[a];
        PRJFC(H, x, n);
        EXPECT_TRUE(listing().memoryLines().empty());

        Matrix projected(n, std::vector<double>(n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) projected[i][j] = H(i + 1, j + 1);
        const std::vector<double> values = jacobiEigenvalues(projected);
        int zeros = 0;
        // The eigenvalues are ascending, so back() is the largest and the threshold is relative to
        // it. The start matrix has none below 1, which leaves a wide gap between projected and
        // remaining modes.
        for (double v : values)
            if (std::abs(v) < 1.0E-8 * values.back()) ++zeros;
        EXPECT_EQ(zeros, c.zeros);
        // Q H Q sends every mass-weighted rigid-body vector to 0.
        for (const std::vector<double>& v : rigidBodyVectors(c.xyz, c.mass)) {
            double worst = 0.0;
            for (int i = 0; i < n; ++i) {
                double s = 0.0;
                for (int j = 0; j < n; ++j) s += projected[i][j] * v[j];
                worst = std::max(worst, std::abs(s));
            }
            // The 1 keeps the bound above zero for a null vector: for the molecule along z, the
            // rotation about z is zero throughout, and a strict comparison of 0 with 0 would fail.
            EXPECT_LT(worst, 1.0E-10 * (1.0 + norm(v)));
        }
    }
}

TEST_F(EfHessian, ASingleAtomIsNotProjected) {
    beginJob(1);
    listing().openMemory();
    static Mat<double, MAX_VARIABLES, MAX_VARIABLES> H;
    Vec<double, MAX_VARIABLES> x;
    for (int i = 1; i <= 3; ++i) {
        // The atom lies off the origin, so the three zeros in the message can only arise from
        // distances to the centre of mass, which is the atom itself.
        x(i) = 0.5 * i;
        for (int j = 1; j <= 3; ++j) H(i, j) = i == j ? 2.0 : 0.25;
    }
    static Mat<double, MAX_VARIABLES, MAX_VARIABLES> before;
    before = H;
    ATMASS.atomMass(1) = 12.011;
    PRJFC(H, x, 3);
    EXPECT_TRUE(listingHas(
        " EVERY DIAGONAL ELEMENTS ARE ZERO ?        0.0000000000        0.0000000000        0.0000000000"));
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(H(i, j), before(i, j));
}

}  // namespace
}  // namespace quorb::test
