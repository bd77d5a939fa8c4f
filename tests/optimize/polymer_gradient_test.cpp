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
#include "gradient_fixture.hpp"
#include "optimize/optimize.hpp"

namespace quorb {
namespace {

using namespace gradtest;

// Central differences of the heat with step 1e-4: truncation about h^2/6 x the third derivative
// (~1e-5) and the SCF noise of a tight SCF (~1e-9 kcal/mol over 2h, ~1e-5).
constexpr double FD_STEP = 1.0e-4;
constexpr double REQUIRED_AGREEMENT = 1.0e-3;  // kcal/mol per Angstrom or radian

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
