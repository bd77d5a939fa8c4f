// Jobs of the eigenvector-following optimiser on model surfaces: the variables get locations in
// the geometry (atom by atom, coordinate by coordinate, as the job reader makes them), no atoms
// are printed, and EF is run from a start point. Surfaces with a saddle of known position, and
// the eigenvalues of a small symmetric matrix by the tests' own Jacobi solver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "model_surface.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"
#include "support/jacobi.hpp"

namespace quorb::test {

inline void startEfJob(const std::string& keywords, const Surface& surface) {
    startModelJob(keywords, surface);
    GeovarRecord& var = GEOVAR;
    for (int k = 1; k <= surface.n; ++k) {
        var.variableLocation(1, k) = (k - 1) / 3 + 1;
        var.variableLocation(2, k) = (k - 1) % 3 + 1;
    }
    GEOKST.atomCount = 0;
    GEOKST.bondPartner(1) = 0;
    GEOSYM.dependencyCount = 0;
    MOLKST.realAtomCount = 0;
    NUMSCF.scfCount = 0;
}

// EF from the start point; the returned variables.
inline std::vector<double> runEf(const std::vector<double>& start, double& heat) {
    const int n = static_cast<int>(start.size());
    Vec<double, MAX_VARIABLES> x;
    for (int i = 1; i <= n; ++i) x(i) = start[i - 1];
    EF(x, n, heat);
    return std::vector<double>(x.data, x.data + n);
}

// EF that must end the run: the status of the stop.
inline int stopStatusOfEf(const std::vector<double>& start) {
    double heat = 0.0;
    try {
        runEf(start, heat);
    } catch (const RunStop& stop) {
        return stop.status;
    }
    return -1;
}

inline double distance(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

inline double norm(const std::vector<double>& g) {
    double s = 0.0;
    for (double v : g) s += v * v;
    return std::sqrt(s);
}

// Eigenvalues (ascending) of a symmetric matrix, by the tests' own solver.
inline std::vector<double> jacobiEigenvalues(const std::vector<std::vector<double>>& a) { return jacobi(a).values; }

// A double well along x1 with harmonic valleys across it, coupled:
// (x1^2 - 1)^2 + sum over k >= 2 of c_k (x_k - s x1)^2. Saddle at 0 with Hessian eigenvalue -4
// along x1 (before the coupling), minima at x1 = +-1, x_k = +-s.
inline Surface doubleWell(int n, double s) {
    Surface f;
    f.n = n;
    f.heat = [n, s](const std::vector<double>& x) {
        double e = std::pow(x[0] * x[0] - 1.0, 2);
        for (int k = 1; k < n; ++k) e += (k + 1.0) * std::pow(x[k] - s * x[0], 2);
        return e;
    };
    f.gradient = [n, s](const std::vector<double>& x) {
        std::vector<double> g(n, 0.0);
        g[0] = 4.0 * x[0] * (x[0] * x[0] - 1.0);
        for (int k = 1; k < n; ++k) {
            const double d = x[k] - s * x[0];
            g[k] = 2.0 * (k + 1.0) * d;
            g[0] -= 2.0 * (k + 1.0) * s * d;
        }
        return g;
    };
    return f;
}

// The analytic Hessian of doubleWell.
inline std::vector<std::vector<double>> doubleWellHessian(const std::vector<double>& x, double s) {
    const size_t n = x.size();
    std::vector<std::vector<double>> h(n, std::vector<double>(n, 0.0));
    h[0][0] = 12.0 * x[0] * x[0] - 4.0;
    for (size_t k = 1; k < n; ++k) {
        const double c = 2.0 * (k + 1.0);
        h[0][0] += c * s * s;
        h[k][k] = c;
        h[0][k] = h[k][0] = -c * s;
    }
    return h;
}

}  // namespace quorb::test
