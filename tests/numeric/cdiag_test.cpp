// CDIAG, the single-precision complex Hermitian solver. References: RSP in double precision on
// the same real matrix, and on the real symmetric matrix [[X, -Y], [Y, X]] of order 2n whose
// eigenvalues are those of X + iY, each twice.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/limits.hpp"
#include "common/stop.hpp"
#include "matrices.hpp"
#include "numeric/numeric.hpp"

namespace quorb {
namespace {

// Single precision: some hundred float epsilons of the matrix norm.
constexpr float SINGLE = 2e-5f;

// Both triangles are stored, and the indices count from 1: with n = 3, element (2,3) sits at
// (3-1)*3 + (2-1) = 7. Row index first and columns contiguous is the layout the solver's matrix
// views are given.
struct Hermitian {
    int n;
    std::vector<ComplexF> a;  // full matrix, column-major
    ComplexF& operator()(int i, int j) { return a[static_cast<size_t>(j - 1) * n + (i - 1)]; }
    ComplexF operator()(int i, int j) const { return a[static_cast<size_t>(j - 1) * n + (i - 1)]; }
};

// The same seed gives the same matrix, so a failing case can be repeated. The lower triangle is
// drawn row by row and each element is mirrored as its conjugate, which makes the result Hermitian
// by construction.
Hermitian randomHermitian(int n, std::uint64_t seed, bool real) {
    testing::Lcg g(seed);
    Hermitian h{n, std::vector<ComplexF>(static_cast<size_t>(n) * n)};
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            const float re = static_cast<float>(g.next());
            // The diagonal of a Hermitian matrix must be real. No number is drawn where the
            // imaginary part is zero, so the real and complex forms of one seed diverge after the
            // first off-diagonal element.
            const float im = i == j || real ? 0.0f : static_cast<float>(g.next());
            h(i, j) = ComplexF(re, im);
            h(j, i) = std::conj(h(i, j));
        }
    return h;
}

// Value k belongs to the vector that starts at vectors[(k-1)*n]; each vector takes n consecutive
// elements.
struct Solution {
    std::vector<float> values;
    std::vector<ComplexF> vectors;
};

// CDIAG on a copy holding only the lower triangle (the upper is filled with garbage it must not read).
Solution solve(const Hermitian& h, int backTransform) {
    const int n = h.n;
    std::vector<ComplexF> a(h.a);
    // Only the copy is spoiled, for rows i < j. The caller's h stays whole, so residuals can still
    // be formed from the full matrix.
    for (int j = 2; j <= n; ++j)
        for (int i = 1; i < j; ++i) a[static_cast<size_t>(j - 1) * n + (i - 1)] = ComplexF(1e3f, -1e3f);
    Solution s{std::vector<float>(n), std::vector<ComplexF>(static_cast<size_t>(n) * n)};
    CDIAG(ComplexMatView(a.data(), n, n), FloatVecView(s.values.data(), n), ComplexMatView(s.vectors.data(), n, n),
          n, backTransform);
    return s;
}

// Double-precision eigenvalues of X + iY through the real embedding of order 2n.
std::vector<double> referenceValues(const Hermitian& h) {
    const int n = h.n;
    testing::Square big(2 * n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            const double x = h(i, j).real(), y = h(i, j).imag();
            // For a Hermitian matrix X is symmetric and Y antisymmetric, so -Y is the transpose of
            // Y and the doubled matrix is symmetric, as RSP requires.
            big(i, j) = big(n + i, n + j) = x;
            big(n + i, j) = y;
            big(i, n + j) = -y;
        }
    std::vector<double> p = big.packed(), w(2 * n), z(4 * n * n);
    RSP(PackedView(p.data(), static_cast<int>(p.size())), 2 * n, 0, VecView(w.data(), 2 * n),
        MatView(z.data(), 2 * n, 2 * n));
    std::vector<double> values(n);
    // In ascending order the equal values stand side by side, so one of each pair is taken: k = 1
    // reads w[1], k = 2 reads w[3]. This relies on RSP sorting its values.
    for (int k = 1; k <= n; ++k) values[k - 1] = w[2 * k - 1];
    return values;
}

TEST(Cdiag, AgreesWithTheDoublePrecisionSolvers) {
    struct Case {
        const char* name;
        Hermitian h;
    };
    // The elements start as zero, so only the diagonal needs setting. The value -1 occurs twice
    // and the entries are unsorted, which tests both the ordering and a degenerate pair.
    Hermitian diag{5, std::vector<ComplexF>(25)};
    const float d[] = {2.0f, -1.0f, 0.5f, -1.0f, 3.0f};
    for (int i = 1; i <= 5; ++i) diag(i, i) = ComplexF(d[i - 1], 0.0f);
    const Case cases[] = {
        {"real symmetric 12 x 12", randomHermitian(12, 1, true)},
        {"complex Hermitian 9 x 9", randomHermitian(9, 2, false)},
        {"complex Hermitian 40 x 40", randomHermitian(40, 3, false)},
        {"diagonal with a repeated value", diag},
        {"1 x 1", Hermitian{1, {ComplexF(-2.5f, 0.0f)}}},
        {"2 x 2 complex", randomHermitian(2, 4, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the back-transformation the vectors are not those of the matrix itself, so only
        // the values are compared here.
        const Solution s = solve(c.h, 0);
        const std::vector<double> expected = referenceValues(c.h);
        // The allowed error grows with the order: 2e-5 for the 1 x 1 case and 8e-4 for the 40 x 40
        // one.
        const float scale = static_cast<float>(c.h.n);
        for (int k = 1; k <= c.h.n; ++k) {
            EXPECT_NEAR(s.values[k - 1], expected[k - 1], SINGLE * scale) << "value " << k;
            if (k > 1) {
                // Equality is allowed because of the repeated value in the diagonal case.
                EXPECT_LE(s.values[k - 2], s.values[k - 1]);
            }
        }
    }
}

TEST(Cdiag, OneByOneGivesTheElementAndAUnitVector) {
    const Solution s = solve(Hermitian{1, {ComplexF(4.0f, 0.0f)}}, 0);
    // Exact comparison is meant: a single element is already its own eigenvalue, so no rounding is
    // tolerated.
    EXPECT_EQ(s.values[0], 4.0f);
    EXPECT_EQ(s.vectors[0], ComplexF(1.0f, 0.0f));
}

// With the back-transformation the vectors are those of the matrix itself: A v = lambda v, and
// they are orthonormal.
TEST(Cdiag, BackTransformedVectorsAreEigenvectorsOfTheMatrix) {
    for (int n : {2, 3, 10, 30}) {
        SCOPED_TRACE(n);
        const Hermitian h = randomHermitian(n, 10 + n, false);
        const Solution s = solve(h, 1);
        for (int k = 1; k <= n; ++k) {
            // v points at the first element of column k and is indexed from 0, while h(i, j)
            // counts from 1; hence v[j - 1] below.
            const ComplexF* v = &s.vectors[static_cast<size_t>(k - 1) * n];
            for (int i = 1; i <= n; ++i) {
                ComplexF sum(0.0f, 0.0f);
                for (int j = 1; j <= n; ++j) sum += h(i, j) * v[j - 1];
                EXPECT_LT(std::abs(sum - s.values[k - 1] * v[i - 1]), SINGLE * n) << k << "," << i;
            }
            // Going up to l = k covers each pair once, since swapping the vectors merely
            // conjugates the product. The case l = k checks unit length.
            for (int l = 1; l <= k; ++l) {
                const ComplexF* u = &s.vectors[static_cast<size_t>(l - 1) * n];
                ComplexF dot(0.0f, 0.0f);
                // The conjugate is essential: for (1, i)/sqrt(2) the plain sum of squares is 0,
                // while the Hermitian product is 1.
                for (int i = 0; i < n; ++i) dot += std::conj(u[i]) * v[i];
                EXPECT_LT(std::abs(dot - ComplexF(l == k ? 1.0f : 0.0f, 0.0f)), SINGLE * n) << k << "," << l;
            }
        }
    }
}

std::vector<std::string> listingOfStop(const std::function<void()>& f) {
    listing().openMemory();
    // The value -1 remains if f returns normally, so a missing stop fails the status check below.
    int status = -1;
    try {
        f();
    } catch (const RunStop& stop) {
        status = stop.status;
    }
    // An EXPECT is needed because the ASSERT macros return without a value, which this function's
    // return type does not permit.
    EXPECT_EQ(status, STATUS_ERROR);
    std::vector<std::string> lines = listing().memoryLines();
    listing().close();
    return lines;
}

// A NaN defeats every convergence test of the first eigenvalue search.
TEST(Cdiag, NanStopsWithTheLoopingMessage) {
    Hermitian h = randomHermitian(6, 20, false);
    // Row 4, column 2 lies in the lower triangle. A NaN placed only at (2,4) would be overwritten
    // by solve() before CDIAG ran.
    h(4, 2) = ComplexF(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    const auto lines = listingOfStop([&] { solve(h, 0); });
    EXPECT_EQ(lines, (std::vector<std::string>{"1LOOPING DETECTED IN EA09-STOPPING NOW "}));
}

TEST(Cdiag, OrderBeyondTheWorkAreaIsRefused) {
    // One above the limit is the smallest order that must be refused. The expected text spells out
    // 151 and 150, so it has to follow any change of MAX_ORBITALS.
    const int n = MAX_ORBITALS + 1;
    // The arrays really have order n, so the views are valid and the order alone is the reason for
    // the stop.
    std::vector<ComplexF> a(static_cast<size_t>(n) * n), vectors(static_cast<size_t>(n) * n);
    std::vector<float> values(n);
    const auto lines = listingOfStop([&] {
        CDIAG(ComplexMatView(a.data(), n, n), FloatVecView(values.data(), n), ComplexMatView(vectors.data(), n, n), n,
              0);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"", " ORDER OF MATRIX IN CDIAG, N =  151, EXCEEDS 150"}));
}

}  // namespace
}  // namespace quorb
