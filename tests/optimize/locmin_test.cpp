// The line search of the least-squares optimiser: the point it returns is the lowest it met,
// with that point's own gradient, heat and sum of squares; its first two trial steps; the
// flat-bottom mark; the evaluation count; its debug lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "gradient_norm_fixture.hpp"
#include "model_surface.hpp"
#include "optimize/nllsq_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {
namespace {

using Locmin = ModelSurface;

struct LineResult {
    std::vector<double> x, direction, gradient;
    double sumOfSquares = 0.0, step = 0.0, heat = 0.0;
    int flatFlag = 1;  // set on entry: every search must clear it
};

double sumOfSquaresAt(const std::vector<double>& x) {
    double f = 0.0;
    for (double g : recorder().surface.gradient(x)) f += g * g;
    return f;
}

LineResult search(const std::vector<double>& start, const std::vector<double>& direction, double step) {
    const int n = static_cast<int>(start.size());
    Vec<double, MAX_VARIABLES> x, p, g;
    for (int i = 1; i <= n; ++i) {
        x(i) = start[i - 1];
        p(i) = direction[i - 1];
    }
    LineResult r;
    r.sumOfSquares = sumOfSquaresAt(start);
    r.step = step;
    LOCMIN(n, x, n, p, r.sumOfSquares, r.step, g, r.flatFlag, r.heat);
    r.x.assign(x.data, x.data + n);
    r.direction.assign(p.data, p.data + n);
    r.gradient.assign(g.data, g.data + n);
    return r;
}

struct Case {
    const char* name;
    Surface surface;
    std::vector<double> start, direction;
    double step;
};

TEST_F(Locmin, ReturnsTheLowestPointMetWithItsOwnGradientAndHeat) {
    // Sums of squares along the line that are not parabolas, so that the last point tried is
    // often not the lowest.
    Surface cubic;
    cubic.n = 2;
    cubic.heat = [](const std::vector<double>& x) { return x[0] * x[0] * x[0] * x[0] / 4.0 + x[1] * x[1]; };
    cubic.gradient = [](const std::vector<double>& x) {
        return std::vector<double>{x[0] * x[0] * x[0] - 0.5, 2.0 * x[1] + 0.1};
    };
    const std::vector<Case> cases = {
        {"quadratic, along the Newton direction", quadratic({2, 5}, {1, -1}, 0.5, 0.0), {0, 0}, {0.5, -0.8}, 4.0},
        {"quadratic, against it", quadratic({2, 5}, {1, -1}, 0.5, 0.0), {0, 0}, {-0.5, 0.8}, 4.0},
        {"Rosenbrock", rosenbrock(2, 1.0), {0, 0}, {1.0, 0.3}, 1.0},
        {"Rosenbrock, short step", rosenbrock(2, 1.0), {0.5, 0.5}, {0.2, 0.5}, 0.01},
        {"cubic gradient", cubic, {0, 0}, {1.0, 0.0}, 2.0},
        {"cubic gradient, slanted", cubic, {0.3, 0.2}, {0.7, -0.4}, 0.5},
    };
    int lastNotReturned = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startNormJob("", c.surface);
        const int before = NLLSQI.functionCallCount;
        const LineResult r = search(c.start, c.direction, c.step);
        ASSERT_FALSE(recorder().calls.empty());
        EXPECT_EQ(NLLSQI.functionCallCount - before, static_cast<int>(recorder().calls.size()));
        EXPECT_LE(recorder().calls.size(), 30u);
        // The lowest point met, on the line, at a step that is not negative.
        double lowest = 1.0E300;
        for (const Evaluation& e : recorder().calls) {
            EXPECT_TRUE(e.gradientWanted);
            lowest = std::min(lowest, sumOfSquaresAt(e.x));
        }
        EXPECT_EQ(r.sumOfSquares, lowest);
        EXPECT_GE(r.step, 0.0);
        for (size_t i = 0; i < r.x.size(); ++i) {
            EXPECT_NEAR(std::abs(r.direction[i]), std::abs(c.direction[i]), 0.0);
            EXPECT_NEAR(r.x[i], c.start[i] + r.step * r.direction[i], 1.0E-12);
        }
        // Its gradient and heat, not those of the last point tried.
        EXPECT_EQ(r.gradient, c.surface.gradient(r.x));
        EXPECT_EQ(r.heat, c.surface.heat(r.x));
        EXPECT_EQ(r.flatFlag, 0);
        if (recorder().calls.back().x != r.x) ++lastNotReturned;
    }
    EXPECT_GE(lastNotReturned, 1);  // the cases do reach the point of the test
}

TEST_F(Locmin, TheFirstTrialIsAQuarterOfTheStepWithinTheCapThenDoubledOrReversed) {
    // The cap is 0.005 / the largest |component| of the direction. The second trial doubles the
    // first when the first is lower than the start, else goes as far the other way.
    const Surface downhill = quadratic({1, 1}, {5, 5}, 0.0, 0.0);  // sum of squares falls along +x
    const Surface uphill = quadratic({1, 1}, {-5, -5}, 0.0, 0.0);
    struct Trial {
        const char* name;
        Surface surface;
        std::vector<double> direction;
        double step, first, second;
    };
    const std::vector<Trial> trials = {
        {"within the cap, downhill", downhill, {0.5, 0.0}, 0.02, 0.005, 0.010},
        {"the cap, downhill", downhill, {0.5, 0.0}, 1.0, 0.010, 0.020},
        {"the cap, uphill", uphill, {2.0, 1.0}, 1.0, 0.0025, -0.0025},
    };
    for (const Trial& t : trials) {
        SCOPED_TRACE(t.name);
        startNormJob("", t.surface);
        search({0, 0}, t.direction, t.step);
        ASSERT_GE(recorder().calls.size(), 2u);
        EXPECT_NEAR(recorder().calls[0].x[0], t.first * t.direction[0], 1.0E-15);
        EXPECT_NEAR(recorder().calls[1].x[0], t.second * t.direction[0], 1.0E-15);
    }
}

TEST_F(Locmin, AFlatBottomAtTheStartIsMarked) {
    // The start is far below its surroundings (an isolated low value of the gradient), so the
    // parabola puts the new point back next to it and the sum there hardly bends: the search
    // ends on the flat-bottom test, and hands back its lowest point, which lies above the start.
    Surface s;
    s.n = 2;
    s.heat = [](const std::vector<double>&) { return 0.0; };
    s.gradient = [](const std::vector<double>& x) {
        const bool origin = x[0] == 0.0 && x[1] == 0.0;
        // Lopsided (the cubic terms), so the new point does not land on the start exactly.
        return std::vector<double>{origin ? 0.5 : 1.0 + x[0] * x[0] + x[0] * x[0] * x[0],
                                   origin ? 0.5 : 1.0 + x[1] * x[1] + x[1] * x[1] * x[1]};
    };
    startNormJob("", s);
    const LineResult r = search({0, 0}, {0.3, -0.2}, 0.1);
    EXPECT_EQ(r.flatFlag, 1);
    EXPECT_GT(r.sumOfSquares, 0.5);
    EXPECT_EQ(recorder().calls.size(), 3u);
}

TEST_F(Locmin, DebugLinesShowTheSlotsAndTheExit) {
    startNormJob("LINMIN DEBUG", rosenbrock(2, 1.0));
    search({0, 0}, {1.0, 0.3}, 1.0);
    const std::vector<std::string>& lines = listing().memoryLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], " ---LOCMIN");
    // Five blanks, the label, then step and sum of squares, 19 wide with 6 decimals. At the
    // start g = (-2, 0), so the sum of squares is 4.
    EXPECT_EQ(lines[1], "     LEFT   " + std::string(11, ' ') + "0.000000" + std::string(11, ' ') + "4.000000");
    EXPECT_EQ(lines[2].substr(0, 12), "     CENTER ");
    EXPECT_EQ(lines[3].substr(0, 12), "     RIGHT  ");
    EXPECT_EQ(lines[2].size(), 50u);
    EXPECT_EQ(lines[4], " ");
    EXPECT_TRUE(listingHas("     NEW    "));
    EXPECT_TRUE(listingHas(" F/FLAST"));
    EXPECT_TRUE(listingHas(" EXIT DUE TO SMALL PROJECTED STEP") || listingHas(" EXIT AS STEP IS ABSOLUTELY SMALL ") ||
                listingHas(" EXIT DUE TO HAVING REACHED BOTTOM"));
}

}  // namespace
}  // namespace quorb::test
