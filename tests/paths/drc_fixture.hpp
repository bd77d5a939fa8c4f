// Trajectory jobs on model surfaces: harmonic springs between atom pairs in the Cartesian
// variables of the trajectory, each evaluation logged.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/geometry.hpp"
#include "paths/trajectory_listing.hpp"
#include "scan_fixture.hpp"

namespace quorb::test {

// E = e0 + sum over the springs of 0.5 k (r - r0)^2, r the distance of the spring's two atoms
// (numbered as the trajectory's real atoms), kcal/mol with k in kcal/mol per Angstrom^2.
struct Spring {
    int a = 1, b = 2;
    double k = 30.0;
    double r0 = 0.9;
};

struct SpringModel {
    std::vector<Spring> springs;
    double e0 = 0.0;
    std::vector<std::vector<double>> evaluations;  // the Cartesian variables of every evaluation
    std::function<void(int)> afterEvaluation;      // called with the count so far

    static double distance(const std::vector<double>& x, int a, int b) {
        double s = 0.0;
        for (int c = 0; c < 3; ++c) s += std::pow(x[3 * (a - 1) + c] - x[3 * (b - 1) + c], 2);
        return std::sqrt(s);
    }

    EnergyBody body() {
        return [this](VecView v, bool, double& heat, bool, VecView gradient, bool gradientWanted) {
            const int n = GEOVAR.variableCount;
            std::vector<double> x(static_cast<size_t>(n));
            for (int i = 1; i <= n; ++i) x[static_cast<size_t>(i - 1)] = v(i);
            heat = e0;
            std::vector<double> g(static_cast<size_t>(n), 0.0);
            for (const Spring& s : springs) {
                const double r = distance(x, s.a, s.b);
                heat += 0.5 * s.k * (r - s.r0) * (r - s.r0);
                for (int c = 0; c < 3; ++c) {
                    const double d = s.k * (r - s.r0) * (x[3 * (s.a - 1) + c] - x[3 * (s.b - 1) + c]) / r;
                    g[static_cast<size_t>(3 * (s.a - 1) + c)] += d;
                    g[static_cast<size_t>(3 * (s.b - 1) + c)] -= d;
                }
            }
            if (gradientWanted)
                for (int i = 1; i <= n; ++i) gradient(i) = g[static_cast<size_t>(i - 1)];
            evaluations.push_back(x);
            if (afterEvaluation) afterEvaluation(static_cast<int>(evaluations.size()));
        };
    }
};

// The angular frequency (per second) of a spring between masses m1 and m2 (amu).
inline double springOmega(double k, double m1, double m2) {
    const double mu = m1 * m2 / (m1 + m2);
    return std::sqrt(k * FORCE_PER_KCAL_ANGSTROM * ANGSTROM_PER_CM / mu);
}

}  // namespace quorb::test
