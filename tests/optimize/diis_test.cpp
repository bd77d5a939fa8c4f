// The geometry DIIS step: the Gauss-Jordan inverse against a brute-force determinant, the history
// and its capacity, the exact extrapolation on a quadratic with the exact inverse Hessian, and
// the fall-backs of an ill-conditioned history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "common/arrays.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {
namespace {

// The determinant by the sum over permutations.
double bruteDeterminant(const std::vector<std::vector<double>>& a) {
    const int n = static_cast<int>(a.size());
    std::vector<int> p(n);
    std::iota(p.begin(), p.end(), 0);
    double det = 0.0;
    do {
        int inversions = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (p[i] > p[j]) ++inversions;
        double term = inversions % 2 ? -1.0 : 1.0;
        for (int i = 0; i < n; ++i) term *= a[i][p[i]];
        det += term;
    } while (std::next_permutation(p.begin(), p.end()));
    return det;
}

TEST(Minv, InvertsWithFullPivotingAndGivesTheDeterminant) {
    // A zero diagonal, so every step must pivot.
    const std::vector<std::vector<double>> a = {{0, 2, 1, 3}, {1, 0, 4, 2}, {3, 1, 0, 1}, {2, 5, 1, 0}};
    const int n = 4;
    Vec<double, 16> m;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m((j - 1) * n + i) = a[i - 1][j - 1];
    double d = 0.0;
    MINV(MatView(m.data, n, n), n, d);
    EXPECT_NEAR(d, bruteDeterminant(a), 1e-10);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double s = 0.0;
            for (int k = 1; k <= n; ++k) s += a[i - 1][k - 1] * m((j - 1) * n + k);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
        }
}

TEST(Minv, ASingularMatrixGivesDeterminantZero) {
    Vec<double, 9> m;  // rows (1 2 3), (2 4 6), (1 0 1)
    const double rows[3][3] = {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) m((j - 1) * 3 + i) = rows[i - 1][j - 1];
    double d = 1.0;
    MINV(MatView(m.data, 3, 3), 3, d);
    EXPECT_EQ(d, 0.0);
}

TEST(Space, KeepsAtMostFifteenPointsAndDropsTheOldestFirst) {
    constexpr int N = 30;
    Vec<double, 15 * 180> xs, gs;
    Vec<double, 15> es;
    Vec<double, N> x, g;
    int M = 0;
    bool first = true;
    for (int call = 1; call <= 16; ++call) {
        for (int i = 1; i <= N; ++i) {
            x(i) = call * 100 + i;
            g(i) = -x(i);
        }
        SPACE(15, M, x, g, call * 1.5, N, xs, gs, es, first);
        EXPECT_FALSE(first);
    }
    EXPECT_EQ(M, 15);
    EXPECT_EQ(xs(1), 201.0);  // the first point now is the second call's
    EXPECT_EQ(gs(N), -230.0);
    EXPECT_EQ(es(1), 3.0);
    EXPECT_EQ(xs(14 * N + 1), 1601.0);
    EXPECT_EQ(es(15), 24.0);
}

struct DiisCall {
    std::vector<double> proposedX, proposedG;
    double proposedHeat = 0.0;
};

// H = diag(1 / k): the exact inverse Hessian of 0.5 sum k x^2.
DiisCall callDiis(const std::vector<double>& x, const std::vector<double>& k, bool& first) {
    const int N = static_cast<int>(x.size());
    Vec<double, 180> X, G, px, pg;
    Vec<double, 180 * 181 / 2> H;
    double E = 0.0;
    for (int i = 1; i <= N; ++i) {
        X(i) = x[i - 1];
        G(i) = k[i - 1] * x[i - 1];
        E += 0.5 * k[i - 1] * x[i - 1] * x[i - 1];
        H(packedIndex(i, i)) = 1.0 / k[i - 1];
    }
    DiisCall r;
    DIIS(px, pg, r.proposedHeat, X, G, E, H, N, first);
    r.proposedX.assign(px.data, px.data + N);
    r.proposedG.assign(pg.data, pg.data + N);
    return r;
}

double heatOf(const std::vector<double>& x, const std::vector<double>& k) {
    double e = 0.0;
    for (size_t i = 0; i < x.size(); ++i) e += 0.5 * k[i] * x[i] * x[i];
    return e;
}

TEST(Diis, ExtrapolatesExactlyToTheMinimumOfAQuadratic) {
    // Two points on a line through the minimum 0: e = -x, and c = (1/3, 2/3) makes
    // c1 x1 + c2 x2 = 0 with c1 + c2 = 1.
    KEYWRD.keywords.assign(" ");
    const std::vector<double> k = {1, 2, 3, 4};
    const std::vector<double> x1 = {0.5, 0.5, 0.5, 0.5}, x2 = {-0.25, -0.25, -0.25, -0.25};
    bool first = true;
    const DiisCall one = callDiis(x1, k, first);
    EXPECT_FALSE(first);
    EXPECT_EQ(one.proposedX, x1);  // one point: the proposal is that point
    const DiisCall two = callDiis(x2, k, first);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(two.proposedX[i], 0.0, 1e-12);
        EXPECT_NEAR(two.proposedG[i], 0.0, 1e-12);
    }
    EXPECT_NEAR(two.proposedHeat, heatOf(x1, k) / 3.0 + 2.0 * heatOf(x2, k) / 3.0, 1e-12);
}

TEST(Diis, TwoOrThreeVariablesHoldOnePointAndProposeTheCurrentOne) {
    KEYWRD.keywords.assign(" ");
    const std::vector<double> k = {1, 2, 3};
    bool first = true;
    callDiis({0.5, 0.4, 0.3}, k, first);
    const DiisCall r = callDiis({0.1, 0.2, -0.3}, k, first);
    EXPECT_EQ(r.proposedX, (std::vector<double>{0.1, 0.2, -0.3}));
    EXPECT_NEAR(r.proposedHeat, heatOf({0.1, 0.2, -0.3}, k), 1e-15);
}

TEST(Diis, ASingularHistoryDropsThePointWithTheLargestOverlaps) {
    KEYWRD.keywords.assign(" ");
    const std::vector<double> k = {1, 1, 1, 1};
    // The same point twice: the full system is singular; then the first of the equal columns
    // goes and the current point remains.
    {
        bool first = true;
        callDiis({0.5, 0.1, 0.2, 0.3}, k, first);
        const DiisCall r = callDiis({0.5, 0.1, 0.2, 0.3}, k, first);
        EXPECT_EQ(r.proposedX, (std::vector<double>{0.5, 0.1, 0.2, 0.3}));
        for (double v : r.proposedG) EXPECT_TRUE(std::isfinite(v));
    }
    // Nearly parallel error vectors: the scaled determinant is tiny but not zero (below 1e-4
    // for N = 4), so the pair is refused; the newer point has the larger column sum
    // (1 + 1 + 1e-6 against 2) and leaves, and the older point is proposed.
    {
        bool first = true;
        callDiis({1, 0, 0, 0}, k, first);
        const DiisCall r = callDiis({1, 0.001, 0, 0}, k, first);
        EXPECT_EQ(r.proposedX, (std::vector<double>{1, 0, 0, 0}));
        EXPECT_NEAR(r.proposedHeat, 0.5, 1e-15);
    }
}

TEST(Diis, DebugKeywordPrintsTheWorking) {
    KEYWRD.keywords.assign(" DIIS");
    listing().openMemory();
    bool first = true;
    callDiis({0.5, 0.5, 0.5, 0.5}, {1, 2, 3, 4}, first);
    callDiis({-0.25, -0.25, -0.25, -0.25}, {1, 2, 3, 4}, first);
    int begins = 0, coefficients = 0;
    for (const std::string& line : listing().memoryLines()) {
        if (line == "      ***** BEGIN GDIIS ***** ") ++begins;
        if (line == "          GDIIS COEFFICIENTS") ++coefficients;
    }
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(coefficients, 2);
    KEYWRD.keywords.assign(" NODIIS");
    listing().openMemory();
    callDiis({0.1, 0.1, 0.1, 0.1}, {1, 2, 3, 4}, first);
    EXPECT_TRUE(listing().memoryLines().empty());
}

}  // namespace
}  // namespace quorb::test
