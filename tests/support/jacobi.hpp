// Eigenvalues and eigenvectors of a small symmetric matrix by cyclic Jacobi rotations: a solver
// of the tests' own, independent of the program's, for reference values.
#pragma once

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace quorb::test {

// Drives a symmetric matrix towards diagonal form, cancelling one off-diagonal pair at a time, and
// applies the same rotations to an identity matrix. What remains on the diagonal gives the
// eigenvalues, and the columns of the rotated identity give the eigenvectors. The input must be
// square and symmetric, because only entries above the diagonal choose the rotations.
struct Eigen {
    std::vector<double> values;                // ascending
    std::vector<std::vector<double>> vectors;  // vectors[k]: the unit eigenvector of values[k]
};

inline Eigen jacobi(std::vector<std::vector<double>> a) {
    const size_t n = a.size();
    std::vector<std::vector<double>> v(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i) v[i][i] = 1.0;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q) off += a[p][q] * a[p][q];
        if (off < 1.0E-30) break;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q) {
                // A zero entry needs no rotation, and theta below would divide by it.
                if (a[p][q] == 0.0) continue;
                const double theta = 0.5 * (a[q][q] - a[p][p]) / a[p][q];
                // The smaller root of t*t + 2*theta*t - 1 = 0, so the angle stays within 45
                // degrees. For {{2, 1}, {1, 2}}, theta is 0 and t is 1, which leaves 1 and 3 on
                // the diagonal.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (size_t k = 0; k < n; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                // The rows must start from the columns just updated: both halves together keep the
                // eigenvalues unchanged.
                for (size_t k = 0; k < n; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    // Sorting indices rather than values keeps each eigenvalue with its column of v.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&a](size_t x, size_t y) { return a[x][x] < a[y][y]; });
    Eigen e;
    for (size_t i : order) {
        e.values.push_back(a[i][i]);
        std::vector<double> column(n);
        for (size_t k = 0; k < n; ++k) column[k] = v[k][i];
        e.vectors.push_back(column);
    }
    return e;
}

}  // namespace quorb::test
