// The gradient with the solvent model on: the Cartesian derivatives (pairs plus DIEGRD) against
// central differences of the heat with the model rebuilt at every point, the DIEGRD terms' sum
// over the atoms, and the full-SCF route of a half-electron doublet, which rebuilds the model at
// every displaced point and leaves that of the reference point.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/gradient.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"
#include "gradient_fixture.hpp"
#include "optimize/gradient_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb {
namespace {

using namespace gradtest;

// Two steps of a smooth stretch agree to their truncation, h^2/6 x the third derivative
// (below 1e-3 kcal/mol/A for h <= 1e-3 A), and the SCF noise, 1e-9 kcal/mol / 2h.
constexpr double AGREEMENT_OF_STEPS = 0.01;  // kcal/mol per Angstrom

// The surface of the last evaluation: owner and points of every segment. Within one surface the
// heat is smooth; a point that passes between free and buried, or between two segments, makes a
// jump.
std::vector<int> surface() {
    std::vector<int> s;
    for (int k = 1; k <= SOLV.segmentCount; ++k) {
        s.push_back(SOLVI.segmentAtom(k));
        s.push_back(SOLVI.segmentPointCount(k));
        for (int p = 0; p < SOLVI.segmentPointCount(k); ++p)
            s.push_back(SOLVI.segmentPointList(SOLVI.segmentPointStart(k) + p));
    }
    return s;
}

struct Difference {
    double value = NAN;  // kcal/mol per Angstrom; NaN when every step met a jump
    double step = 0.0;
};

// Central difference of the heat in variable i. A step over which the surface changes (a point
// between free and buried, or between two segments, or a segment's direction that the passes
// settle a little differently) shows as a jump: the difference of that step disagrees with the
// one of the next smaller step, or a displaced point has another surface than x. The first of
// two successive steps that agree, with the surface of x at both ends, is taken.
Difference smoothDifference(const std::vector<double>& x, size_t i) {
    heatAt(x);
    const std::vector<int> reference = surface();
    double previous = NAN;
    for (const double h : {1.0e-3, 6.1e-4, 3.7e-4, 2.3e-4, 1.3e-4, 7.0e-5}) {
        std::vector<double> up = x, down = x;
        up[i] += h;
        down[i] -= h;
        const double plus = heatAt(up);
        const bool upSmooth = surface() == reference;
        const double minus = heatAt(down);
        const bool downSmooth = surface() == reference;
        const double d = (plus - minus) / (2.0 * h);
        if (!upSmooth || !downSmooth) {
            previous = NAN;
            continue;
        }
        if (std::abs(d - previous) < AGREEMENT_OF_STEPS) return {d, h};
        previous = d;
    }
    return {};
}

// Puts the solvent switches back to "off" at the end of a test.
struct SolventSwitches {
    ~SolventSwitches() { ISEPS = IsepsRecord{}; }
};

// A Cartesian job in water, every coordinate a variable; the switches as the main program sets
// them for "EPS=".
void solventJob(const std::vector<ZLine>& lines, const std::string& keywords) {
    cartesianJob(lines, {}, "EPS=78.4 " + keywords + " " + TIGHT);
    ISEPS = IsepsRecord{true, true, true};
}

// Formamide, planar.
std::vector<ZLine> formamide() {
    return {{6},
            {8, 1.22, 0, 0, 1, 0, 0, true},
            {7, 1.37, 123.0, 0, 1, 2, 0, true, true},
            {1, 1.10, 118.0, 180.0, 1, 3, 2, true, true, true},
            {1, 1.00, 120.0, 0.0, 3, 1, 2, true, true, true},
            {1, 1.00, 120.0, 180.0, 3, 1, 2, true, true, true}};
}

// The segments keep their places in their atoms' frames, and the frames follow the atoms that
// set them; the gradient holds the turn of the frames, so what remains is the 1/r the
// derivatives take for the segment pairs whose matrix element is an average over their points
// (0.014 kcal/mol/A in water, with the frames held still) and the truncation of the differences.
// Without the turn of the frames water is off by 0.7 kcal/mol/A.
constexpr double GRADIENT_AGREEMENT = 0.1;  // kcal/mol per Angstrom

void expectGradientOfTheHeat(const std::vector<ZLine>& lines, const std::string& keywords) {
    SolventSwitches off;
    solventJob(lines, keywords);
    const std::vector<double> x = variables();
    const std::vector<double> g = gradientAt(x);
    size_t measured = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const Difference d = smoothDifference(x, i);
        if (std::isnan(d.value)) continue;
        ++measured;
        EXPECT_NEAR(g[i], d.value, GRADIENT_AGREEMENT) << "coordinate " << i + 1 << ", step " << d.step;
    }
    EXPECT_GE(measured, x.size() - 1);  // a component without a smooth step may be skipped
}

TEST(SolventGradient, WaterAgainstSmoothDifferences) { expectGradientOfTheHeat(water(), ""); }
TEST(SolventGradient, FormamideAgainstSmoothDifferences) { expectGradientOfTheHeat(formamide(), "MMOK"); }
TEST(SolventGradient, MethanolAgainstSmoothDifferences) { expectGradientOfTheHeat(methanol(), "AM1"); }

// The terms of DIEGRD are forces between the parts of the molecule and its surface: over the
// atoms they sum to zero in each direction.
TEST(SolventGradient, DielectricTermsSumToZero) {
    SolventSwitches off;
    solventJob(formamide(), "MMOK");
    gradientAt(variables());
    Vec<double, 3 * MAX_ATOMS> d;
    DIEGRD(GENRAL.workCoordinates, d);
    double largest = 0.0;
    for (int c = 1; c <= 3; ++c) {
        double sum = 0.0;
        for (int a = 1; a <= MOLKST.realAtomCount; ++a) {
            sum += d(3 * (a - 1) + c);
            largest = std::max(largest, std::abs(d(3 * (a - 1) + c)));
        }
        EXPECT_NEAR(sum, 0.0, 1e-8 * largest) << c;
    }
    EXPECT_GT(largest, 1.0);
}

// The water cation by RHF is a half-electron doublet: with the model on the gradient takes the
// full-SCF differences at every call. Each displaced point has its own surface: the result is
// the backward difference of the heat with the model rebuilt, which agrees with the smooth
// central difference within half a step times the second derivative. On return the model is the
// reference point's.
TEST(SolventGradient, FullScfRouteRebuildsTheModel) {
    SolventSwitches off;
    solventJob(water(), "CHARGE=1");
    ASSERT_GT(MOLKST.filledPlusPartlyFilledLevels, MOLKST.doublyOccupiedLevels);
    const std::vector<double> x = variables();
    const double reference = heatAt(x);
    const std::vector<int> surfaceAtX = surface();
    const int nden = SOLV.densityComponentCount;
    std::vector<double> responseAtX;
    for (int l = 1; l <= nden; ++l)
        for (int m = 1; m <= l; ++m) responseAtX.push_back(SOLV.C(l, m));

    const std::vector<double> g = gradientAt(x);
    EXPECT_EQ(surface(), surfaceAtX);
    size_t e = 0;
    for (int l = 1; l <= nden; ++l)
        for (int m = 1; m <= l; ++m) EXPECT_EQ(SOLV.C(l, m), responseAtX[e++]);

    constexpr double step = 1.0e-3;  // the full-SCF differences' step
    for (size_t i = 0; i < x.size(); ++i) {
        std::vector<double> down = x;
        down[i] -= step;
        EXPECT_NEAR(g[i], (reference - heatAt(down)) / step, 1e-5) << i + 1;
        const Difference d = smoothDifference(x, i);
        if (std::isnan(d.value)) continue;
        std::vector<double> up = x;
        up[i] += step;
        const double second = (heatAt(up) - 2.0 * reference + heatAt(down)) / (step * step);
        EXPECT_NEAR(g[i], d.value - 0.5 * step * second, 0.5) << i + 1;
    }
}

}  // namespace
}  // namespace quorb
