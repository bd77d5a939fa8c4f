// The gradient of a polymer's heat of formation: every variable, the translation vector's
// length, angle and dihedral included, against central differences of the heat, for cells of two
// and three polyethylene mers and for a cell of polyoxymethylene, in MNDO and MINDO/3; the cell
// ranges and the derivative slots of every copy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/integrals.hpp"
#include "geometry/geometry.hpp"
#include "gradient_fixture.hpp"
#include "optimize/optimize.hpp"

namespace quorb {
namespace {

using namespace gradtest;

// Central differences of the heat with step 1e-4: truncation about h^2/6 x the third derivative
// (~1e-5) and the SCF noise of a tight SCF (~1e-9 kcal/mol over 2h, ~1e-5).
constexpr double FD_STEP = 1.0e-4;
constexpr double REQUIRED_AGREEMENT = 1.0e-3;  // kcal/mol per Angstrom or radian

// One repeat unit of planar zigzag polyethylene (C-C 1.53, C-C-C 111 degrees, C-H 1.105, H-C-H
// 106.5), the first carbon of the next unit and the translation vector from carbon 1 to it.
std::vector<ZLine> polyethyleneUnit() {
    return {{6},
            {6, 1.53, 0, 0, 1, 0, 0, true},
            {1, 1.105, 109.809553, 0, 1, 2, 0, true, true},
            {1, 1.105, 109.809553, 116.783367, 1, 2, 3, true, true, true},
            {1, 1.105, 109.809553, 63.216633, 2, 1, 3, true, true, true},
            {1, 1.105, 109.809553, 180.0, 2, 1, 3, true, true, true},
            {6, 1.53, 111.0, -58.391683, 2, 1, 3, true, true, true},
            {TRANSLATION_VECTOR, 2.521826, 34.5, 58.391683, 1, 2, 3, true}};
}

// A cell of one polyoxymethylene unit, C-O 1.41, C-O-C 113 degrees, C-H 1.10, H-C-H 108.5; the
// translation vector's length, angle and dihedral are all variables.
std::vector<ZLine> polyoxymethyleneCell() {
    return {{6},
            {8, 1.41, 0, 0, 1, 0, 0, true},
            {1, 1.10, 108.812305, 0, 1, 2, 0, true, true},
            {1, 1.10, 108.812305, 118.046211, 1, 2, 3, true, true, true},
            {TRANSLATION_VECTOR, 2.351558, 33.5, 59.023105, 1, 2, 3, true, true, true}};
}

// The job as the job reader leaves it: with " MERS" the cell is expanded into that many units.
void polymerJob(const std::vector<ZLine>& lines, const std::string& keywords) {
    zMatrixGeometry(lines, {}, keywords);
    if (keyword(" MERS")) {
        Mat<double, 3, MAX_ATOMS> coordinates;
        showingListing([&] { MAKPOL(coordinates); });
        SYMTRY();
    }
    finishSetUp();
}

TEST(PolymerGradient, EveryVariableAgainstDifferencesOfTheHeat) {
    struct Case {
        const char* name;
        std::vector<ZLine> lines;
        const char* keywords;
    };
    const std::vector<Case> cases = {
        {"polyethylene, 2 mers", polyethyleneUnit(), "MERS=2"},
        {"polyethylene, 3 mers", polyethyleneUnit(), "MERS=3"},
        {"polyoxymethylene", polyoxymethyleneCell(), ""},
    };
    for (const char* method : {"MNDO", "MINDO"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(method) + ", " + c.name);
            polymerJob(c.lines, std::string(method) + " " + c.keywords + " " + TIGHT);
            ASSERT_GT(GEOVAR.variableCount, 0);
            std::vector<double> x = variables();
            for (size_t i = 0; i < x.size(); ++i) x[i] += (i % 2 ? 0.013 : -0.021) * (1.0 + 0.1 * double(i % 5));
            const std::vector<double> g = gradientAt(x);
            ASSERT_EQ(EULER.translationCount, 1);
            const std::vector<double> numeric = centralDifferences(x, FD_STEP);
            for (size_t i = 0; i < x.size(); ++i)
                EXPECT_NEAR(g[i], numeric[i], REQUIRED_AGREEMENT)
                    << "variable " << i + 1 << " (atom " << GEOVAR.variableLocation(1, static_cast<int>(i) + 1)
                    << ", coordinate " << GEOVAR.variableLocation(2, static_cast<int>(i) + 1) << ")";
        }
    }
}

// The cell ranges of a polymer job do not reach the molecule of the next job: its Cartesian
// derivatives have one slot per atom, as its Jacobian has one column triple per atom.
TEST(PolymerGradient, MoleculeAfterAPolymerJob) {
    polymerJob(polyoxymethyleneCell(), "MNDO " + TIGHT);
    gradientAt(variables());
    ASSERT_EQ(UCELL.cellHigh(1), 1);
    zMatrixJob(water(), {}, TIGHT);
    const std::vector<double> x = variables();
    const std::vector<double> g = gradientAt(x);
    const std::vector<double> numeric = centralDifferences(x, FD_STEP);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(g[i], numeric[i], REQUIRED_AGREEMENT) << "variable " << i + 1;
}

}  // namespace
}  // namespace quorb
