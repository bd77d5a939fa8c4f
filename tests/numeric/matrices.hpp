// Test matrices for the eigen-solvers: symmetric matrices with known spectra, built as
// Q diag(lambda) Q' from a product of random reflections, and plain random symmetric ones.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/arrays.hpp"

namespace quorb::testing {

// A small deterministic generator (the same numbers on every platform), uniform in [-1, 1).
struct Lcg {
    std::uint64_t state;
    explicit Lcg(std::uint64_t seed) : state(seed * 2862933555777941757ULL + 3037000493ULL) {}
    double next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

// A full symmetric n x n matrix, column-major, 0-based storage.
struct Square {
    int n = 0;
    std::vector<double> a;
    explicit Square(int order) : n(order), a(static_cast<size_t>(order) * order, 0.0) {}
    double& operator()(int i, int j) { return a[static_cast<size_t>(j - 1) * n + (i - 1)]; }
    double operator()(int i, int j) const { return a[static_cast<size_t>(j - 1) * n + (i - 1)]; }
    std::vector<double> packed() const {
        std::vector<double> p(static_cast<size_t>(n) * (n + 1) / 2);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j) p[packedIndex(i, j) - 1] = (*this)(i, j);
        return p;
    }
};

inline Square randomSymmetric(int n, std::uint64_t seed) {
    Lcg g(seed);
    Square s(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) s(i, j) = s(j, i) = g.next();
    return s;
}

// Q diag(lambda) Q' with Q a product of three random reflections (orthogonal, dense).
inline Square withSpectrum(const std::vector<double>& lambda, std::uint64_t seed) {
    const int n = static_cast<int>(lambda.size());
    Square q(n);
    for (int i = 1; i <= n; ++i) q(i, i) = 1.0;
    Lcg g(seed);
    for (int r = 0; r < 3; ++r) {
        std::vector<double> v(n);
        double norm2 = 0.0;
        for (auto& x : v) {
            x = g.next();
            norm2 += x * x;
        }
        // q := q (I - 2 v v' / v'v)
        for (int i = 1; i <= n; ++i) {
            double s = 0.0;
            for (int k = 1; k <= n; ++k) s += q(i, k) * v[k - 1];
            for (int k = 1; k <= n; ++k) q(i, k) -= 2.0 * s * v[k - 1] / norm2;
        }
    }
    Square a(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double s = 0.0;
            for (int k = 1; k <= n; ++k) s += q(i, k) * lambda[k - 1] * q(j, k);
            a(i, j) = s;
        }
    return a;
}

// Largest |A v_k - lambda_k v_k| over the first m columns of v (leading dimension n).
inline double residual(const Square& a, const std::vector<double>& values, const std::vector<double>& v, int m) {
    const int n = a.n;
    double worst = 0.0;
    for (int k = 1; k <= m; ++k)
        for (int i = 1; i <= n; ++i) {
            double s = 0.0;
            for (int j = 1; j <= n; ++j) s += a(i, j) * v[static_cast<size_t>(k - 1) * n + (j - 1)];
            worst = std::fmax(worst, std::fabs(s - values[k - 1] * v[static_cast<size_t>(k - 1) * n + (i - 1)]));
        }
    return worst;
}

// Largest |v_i . v_j - delta_ij| over the first m columns.
inline double orthonormalityError(const std::vector<double>& v, int n, int m) {
    double worst = 0.0;
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= i; ++j) {
            double s = 0.0;
            for (int r = 0; r < n; ++r)
                s += v[static_cast<size_t>(i - 1) * n + r] * v[static_cast<size_t>(j - 1) * n + r];
            worst = std::fmax(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
        }
    return worst;
}

// Largest |A(i,j)| (the scale of the residual tolerances).
inline double maxAbs(const Square& a) {
    double m = 0.0;
    for (double x : a.a) m = std::fmax(m, std::fabs(x));
    return m;
}

}  // namespace quorb::testing
