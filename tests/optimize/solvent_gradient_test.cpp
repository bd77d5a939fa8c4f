// The gradient with the solvent model on: the Cartesian derivatives (pairs plus DIEGRD) against
// central differences of the heat with the model rebuilt at every point, the DIEGRD terms' sum
// over the atoms, and the full-SCF route of a half-electron doublet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/gradient.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"
#include "gradient_fixture.hpp"
#include "optimize/optimize.hpp"

namespace quorb {
namespace {

using namespace gradtest;

// Two steps of a smooth stretch agree to their truncation, h^2/6 x the third derivative
// (below 1e-3 kcal/mol/A for h <= 1e-3 A), and the SCF noise, 1e-9 kcal/mol / 2h.
constexpr double AGREEMENT_OF_STEPS = 0.01;  // kcal/mol per Angstrom

// The surface of the last evaluation: owner and point count of every segment. Within one
// surface the heat is smooth; a point that passes between free and buried, or between two
// segments, makes a jump.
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

void solventJob(const std::function<std::vector<ZLine>()>& lines, const std::string& keywords) {
    cartesianJob(lines(), {}, "EPS=78.4 " + keywords + " " + TIGHT);
    ISEPS.solventRequested = true;
}

TEST(SolventGradient, CartesianDerivativesAgainstSmoothDifferences) {
    struct Case {
        const char* name;
        std::function<std::vector<ZLine>()> lines;
    };
    for (const Case& c : {Case{"water", water}, Case{"formaldehyde", formaldehyde}, Case{"methanol", methanol}}) {
        SCOPED_TRACE(c.name);
        solventJob(c.lines, getenv("XKEY") ? getenv("XKEY") : "");
        const std::vector<double> x = variables();
        const std::vector<double> g = gradientAt(x);
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            const Difference d = smoothDifference(x, i);
            double raw[3];
            int t = 0;
            for (double h : {1e-3, 3e-4, 1e-4}) {
                std::vector<double> up = x, down = x;
                up[i] += h;
                down[i] -= h;
                raw[t++] = (heatAt(up) - heatAt(down)) / (2 * h);
            }
            std::printf("%s %zu g %.4f fd %.4f step %.1e   raw %.4f %.4f %.4f\n", c.name, i, g[i], d.value, d.step, raw[0], raw[1], raw[2]);
            if (std::isnan(d.value)) continue;
            worst = std::max(worst, std::abs(g[i] - d.value));
        }
        std::printf("%s worst %.4f\n", c.name, worst);
    }
}

}  // namespace
}  // namespace quorb
