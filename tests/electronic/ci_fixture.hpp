// Independent machinery for the C.I. tests: determinants over spin orbitals (1a, 1b, 2a, ...)
// with fermion operators, a general Slater-Condon Hamiltonian and S**2 built from them, a Jacobi
// eigen-solver, and random integrals with the eight-fold symmetry.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <vector>

#include "scf_fixture.hpp"

namespace quorb::citest {

// Bit 2(i-1) is M.O. i alpha, bit 2(i-1)+1 M.O. i beta.
using Det = unsigned;
// M.O. numbers start at 1 and bits at 0: M.O. 3 has alpha bit 4 and beta bit 5. The parity of a
// bit is therefore its spin, which slaterCondon relies on.
inline int alphaBit(int i) { return 2 * (i - 1); }
inline int betaBit(int i) { return 2 * (i - 1) + 1; }

// The sign flips once for each occupied spin orbital below p. From bits 0, 1 and 2, removing bit 2
// passes two electrons and keeps the sign, while removing bit 1 passes one and flips it. An empty
// p returns false and leaves d and sign unchanged.
inline bool annihilate(Det& d, int p, double& sign) {
    if (!((d >> p) & 1u)) return false;
    if (std::popcount(d & ((1u << p) - 1u)) & 1) sign = -sign;
    d &= ~(1u << p);
    return true;
}
// Uses the same count of lower electrons as annihilate, so removing and recreating the same p
// restores both the determinant and the sign. An occupied p is refused, which enforces the Pauli
// principle.
inline bool create(Det& d, int p, double& sign) {
    if ((d >> p) & 1u) return false;
    if (std::popcount(d & ((1u << p) - 1u)) & 1) sign = -sign;
    d |= 1u << p;
    return true;
}

using OneElectron = std::function<double(int, int)>;              // h(i, j), M.O.s 1-based
using TwoElectron = std::function<double(int, int, int, int)>;  // (ij|kl)

// <I|H|J> for every pair of the determinants, H = sum h a+p aq + 1/2 sum (pq|rs) a+p a+r as aq.
inline std::vector<double> slaterCondon(const std::vector<Det>& dets, int a, const OneElectron& h,
                                        const TwoElectron& g) {
    const int m = static_cast<int>(dets.size());
    const int so = 2 * a;
    std::vector<double> H(m * m, 0.0);
    // One slot for each bit pattern of the so spin orbitals, so H applied to a determinant may
    // land outside dets; such parts are simply not read back. The size is 4 to the power a, 256
    // for four M.O.s, so a must stay small.
    std::vector<double> image(1u << so, 0.0);
    for (int J = 0; J < m; ++J) {
        std::fill(image.begin(), image.end(), 0.0);
        for (int p = 0; p < so; ++p)
            for (int q = 0; q < so; ++q) {
                // The integrals know only M.O.s, so the spin condition is applied here: operators
                // that change spin contribute nothing.
                if ((p & 1) != (q & 1)) continue;
                Det d = dets[J];
                double s = 1.0;
                // Operators act from right to left. Annihilating first lets p equal q, which gives
                // the occupation-number terms.
                if (!annihilate(d, q, s) || !create(d, p, s)) continue;
                image[d] += s * h(p / 2 + 1, q / 2 + 1);
            }
        for (int p = 0; p < so; ++p)
            for (int q = 0; q < so; ++q) {
                if ((p & 1) != (q & 1)) continue;
                for (int r = 0; r < so; ++r)
                    for (int t = 0; t < so; ++t) {
                        if ((r & 1) != (t & 1)) continue;
                        Det d = dets[J];
                        double s = 1.0;
                        // The order q, t, r, p follows a+p a+r as aq, with t in the place of s;
                        // swapping two neighbours would reverse the sign. Terms with q equal to t
                        // or p equal to r drop out because the second operator fails.
                        if (!annihilate(d, q, s) || !annihilate(d, t, s) || !create(d, r, s) || !create(d, p, s))
                            continue;
                        // The sum meets each electron pair twice, as (pq|rs) and as (rs|pq), hence
                        // the factor 0.5.
                        image[d] += 0.5 * s * g(p / 2 + 1, q / 2 + 1, r / 2 + 1, t / 2 + 1);
                    }
            }
        for (int I = 0; I < m; ++I) H[I + m * J] = image[dets[I]];
    }
    return H;
}

// S**2 = S- S+ + Sz + Sz**2 over the determinants.
inline std::vector<double> spinSquared(const std::vector<Det>& dets, int a) {
    const int m = static_cast<int>(dets.size());
    std::vector<double> S(m * m, 0.0);
    std::vector<double> image(1u << (2 * a), 0.0);
    for (int J = 0; J < m; ++J) {
        std::fill(image.begin(), image.end(), 0.0);
        int na = 0, nb = 0;
        for (int i = 1; i <= a; ++i) {
            na += (dets[J] >> alphaBit(i)) & 1u;
            nb += (dets[J] >> betaBit(i)) & 1u;
        }
        const double sz = 0.5 * (na - nb);
        // The diagonal part alone is not S**2: one alpha electron gets 0.5 + 0.25 = 0.75 here, but
        // one beta electron gets -0.25 and needs the +1 from the loops below to reach 0.75.
        image[dets[J]] += sz + sz * sz;
        for (int i = 1; i <= a; ++i)      // S+ = sum a+(i alpha) a(i beta)
            for (int j = 1; j <= a; ++j) {  // S- = sum a+(j beta) a(j alpha)
                Det d = dets[J];
                double s = 1.0;
                // S+ must act before S-. Terms with i different from j can lead to another
                // determinant, and that coupling is kept only if the determinant is in dets.
                if (!annihilate(d, betaBit(i), s) || !create(d, alphaBit(i), s) || !annihilate(d, alphaBit(j), s) ||
                    !create(d, betaBit(j), s))
                    continue;
                image[d] += s;
            }
        for (int I = 0; I < m; ++I) S[I + m * J] = image[dets[I]];
    }
    return S;
}

// Eigenvalues (ascending) and eigenvectors (columns) of a symmetric m x m matrix, cyclic Jacobi.
inline void jacobi(std::vector<double> A, int m, std::vector<double>& values, std::vector<double>& vectors) {
    vectors.assign(m * m, 0.0);
    for (int i = 0; i < m; ++i) vectors[i + m * i] = 1.0;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < m; ++p)
            for (int q = p + 1; q < m; ++q) off += A[p + m * q] * A[p + m * q];
        // Tests the sum of squares above the diagonal, so it corresponds to a norm of about 1e-13.
        // After 100 sweeps the loop ends without reporting whether this was reached.
        if (off < 1e-26) break;
        for (int p = 0; p < m; ++p)
            for (int q = p + 1; q < m; ++q) {
                const double apq = A[p + m * q];
                // Keeps a zero element out of the division for theta.
                if (std::abs(apq) < 1e-300) continue;
                const double theta = (A[q + m * q] - A[p + m * p]) / (2.0 * apq);
                // Takes the smaller root of t*t + 2*theta*t - 1 = 0, so the rotation is at most 45
                // degrees. Equal diagonal elements give theta = 0 and t = 1: the matrix with 2 on
                // the diagonal and 1 beside it becomes diagonal with 1 and 3.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < m; ++k) {
                    const double akp = A[k + m * p], akq = A[k + m * q];
                    A[k + m * p] = c * akp - s * akq;
                    A[k + m * q] = s * akp + c * akq;
                }
                // The columns were rotated first, and the rows now follow from the updated matrix;
                // both passes are needed to keep A symmetric with unchanged eigenvalues.
                for (int k = 0; k < m; ++k) {
                    const double apk = A[p + m * k], aqk = A[q + m * k];
                    A[p + m * k] = c * apk - s * aqk;
                    A[q + m * k] = s * apk + c * aqk;
                }
                for (int k = 0; k < m; ++k) {
                    const double vkp = vectors[k + m * p], vkq = vectors[k + m * q];
                    vectors[k + m * p] = c * vkp - s * vkq;
                    vectors[k + m * q] = s * vkp + c * vkq;
                }
            }
    }
    std::vector<int> order(m);
    for (int i = 0; i < m; ++i) order[i] = i;
    // Sorts indices rather than values, so each eigenvector can follow its eigenvalue into the new
    // order.
    std::sort(order.begin(), order.end(), [&](int x, int y) { return A[x + m * x] < A[y + m * y]; });
    values.resize(m);
    std::vector<double> sorted(m * m);
    for (int k = 0; k < m; ++k) {
        values[k] = A[order[k] + m * order[k]];
        for (int i = 0; i < m; ++i) sorted[i + m * k] = vectors[i + m * order[k]];
    }
    vectors = sorted;
}

// x^T A y for m x m A.
inline double form(const std::vector<double>& A, const std::vector<double>& x, const std::vector<double>& y, int m) {
    double s = 0.0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) s += x[i] * A[i + m * j] * y[j];
    return s;
}

// Random (ij|kl) over a M.O.s with the eight-fold symmetry, as a dense a^4 table.
struct RandomIntegrals {
    int a;
    std::vector<double> v;
    RandomIntegrals(scftest::Random& random, int activeCount) : a(activeCount), v(activeCount * activeCount * activeCount * activeCount) {
        for (int i = 1; i <= a; ++i)
            for (int j = 1; j <= i; ++j)
                for (int k = 1; k <= a; ++k)
                    for (int l = 1; l <= k; ++l) {
                        // Numbers the pairs ij and kl and draws only when kl does not exceed ij,
                        // so each set of equivalent integrals is drawn once. For ij = (2,1),
                        // number 2, the pair kl = (2,2), number 3, is skipped and filled later
                        // from the other side.
                        if (k * (k - 1) / 2 + l > i * (i - 1) / 2 + j) continue;
                        // Integrals of the type (ii|kk) are made positive and larger than the
                        // rest. The others may take either sign.
                        const double x = (i == j && k == l) ? random(2.0, 8.0) : random(-1.0, 1.0);
                        // With equal indices some of the eight orders coincide, which merely
                        // writes the same x again.
                        for (auto [p, q, r, s] : {std::array{i, j, k, l}, std::array{j, i, k, l}, std::array{i, j, l, k},
                                                  std::array{j, i, l, k}, std::array{k, l, i, j}, std::array{l, k, i, j},
                                                  std::array{k, l, j, i}, std::array{l, k, j, i}})
                            at(p, q, r, s) = x;
                    }
    }
    double& at(int i, int j, int k, int l) { return v[(i - 1) + a * ((j - 1) + a * ((k - 1) + a * (l - 1)))]; }
    // The call form lets the table serve as the TwoElectron argument of slaterCondon;
    // std::function then holds a copy of it.
    double operator()(int i, int j, int k, int l) const { return v[(i - 1) + a * ((j - 1) + a * ((k - 1) + a * (l - 1)))]; }
};

}  // namespace quorb::citest
