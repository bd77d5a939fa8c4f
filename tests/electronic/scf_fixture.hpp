// Small helpers of the SCF kernel tests: seeded random matrices, orthonormal sets, packed
// symmetric matrices, and a fresh job number so once-per-job settings are read again.
#pragma once

#include <cmath>
#include <random>
#include <string_view>
#include <vector>

#include "common/geometry.hpp"
#include "common/job.hpp"

namespace quorb::scftest {

// A molecule's job: no translation vectors of an earlier polymer job reach it.
inline void newJob(std::string_view keywords = " ") {
    KEYWRD.keywords.assign(keywords);
    EULER = EulerRecord{};
    beginJob(1);
}

struct Random {
    std::mt19937 engine;
    explicit Random(unsigned seed) : engine(seed) {}
    double operator()(double low = -1.0, double high = 1.0) {
        return std::uniform_real_distribution<double>(low, high)(engine);
    }
};

// A packed symmetric n x n matrix of random elements.
inline std::vector<double> randomPacked(Random& random, int n, double scale = 1.0) {
    std::vector<double> p(n * (n + 1) / 2);
    for (double& x : p) x = scale * random();
    return p;
}

// Full symmetric element (i, j), 1-based, of a packed matrix.
inline double at(const std::vector<double>& p, int i, int j) {
    return i >= j ? p[i * (i - 1) / 2 + j - 1] : p[j * (j - 1) / 2 + i - 1];
}

// An n x n orthonormal matrix (column-major) by Gram-Schmidt of random columns.
inline std::vector<double> randomOrthonormal(Random& random, int n) {
    std::vector<double> c(n * n);
    for (double& x : c) x = random();
    for (int j = 0; j < n; ++j) {
        for (int pass = 0; pass < 2; ++pass)
            for (int k = 0; k < j; ++k) {
                double d = 0.0;
                for (int i = 0; i < n; ++i) d += c[k * n + i] * c[j * n + i];
                for (int i = 0; i < n; ++i) c[j * n + i] -= d * c[k * n + i];
            }
        double s = 0.0;
        for (int i = 0; i < n; ++i) s += c[j * n + i] * c[j * n + i];
        for (int i = 0; i < n; ++i) c[j * n + i] /= std::sqrt(s);
    }
    return c;
}

// Largest |(C^T C - I)(i, j)| over the first k columns.
inline double orthonormalityError(const double* c, int n, int k, int ld) {
    double worst = 0.0;
    for (int a = 0; a < k; ++a)
        for (int b = 0; b < k; ++b) {
            double d = 0.0;
            for (int i = 0; i < n; ++i) d += c[a * ld + i] * c[b * ld + i];
            worst = std::max(worst, std::abs(d - (a == b ? 1.0 : 0.0)));
        }
    return worst;
}

}  // namespace quorb::scftest
