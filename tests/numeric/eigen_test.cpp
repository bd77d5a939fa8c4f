// The packed symmetric eigen-solvers RSP and HQRII, and EPSETA. Expected spectra come from the
// construction Q diag(lambda) Q', from LAPACK's dsyevd on the same matrix, and from the
// invariants A V = V Lambda, V'V = I, ascending order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/stop.hpp"
#include "matrices.hpp"
#include "support/lane_forms.hpp"
#include "numeric/blas_lapack.hpp"
#include "numeric/lanes.hpp"
#include "numeric/numeric.hpp"
#include "support/time_limit.hpp"

namespace quorb {
namespace {

using testing::Square;

struct Result {
    std::vector<double> values;
    std::vector<double> vectors;  // n x m, leading dimension n
};

// The two solvers behind one signature: all values and the lowest m vectors of a packed copy.
using Solver = std::function<Result(const Square&, int m)>;

Result runRsp(const Square& a, int m) {
    std::vector<double> p = a.packed();
    Result r{std::vector<double>(a.n), std::vector<double>(static_cast<size_t>(a.n) * a.n)};
    RSP(PackedView(p.data(), static_cast<int>(p.size())), a.n, 1, VecView(r.values.data(), a.n),
        MatView(r.vectors.data(), a.n, a.n));
    r.vectors.resize(static_cast<size_t>(a.n) * m);
    return r;
}

Result runHqrii(const Square& a, int m) {
    std::vector<double> p = a.packed();
    Result r{std::vector<double>(a.n), std::vector<double>(static_cast<size_t>(a.n) * m)};
    HQRII(PackedView(p.data(), static_cast<int>(p.size())), a.n, m, VecView(r.values.data(), a.n),
          MatView(r.vectors.data(), a.n, m));
    return r;
}

// LAPACK's values, the independent reference for matrices without a constructed spectrum.
std::vector<double> lapackValues(const Square& a) {
    std::vector<double> full = a.a;
    std::vector<double> w(a.n);
    int lwork = -1, liwork = -1, info = 0, iwq = 0;
    double wq = 0.0;
    dsyevd_("N", "L", &a.n, full.data(), &a.n, w.data(), &wq, &lwork, &iwq, &liwork, &info, 1, 1);
    lwork = static_cast<int>(wq);
    liwork = iwq;
    std::vector<double> work(lwork);
    std::vector<int> iwork(liwork);
    dsyevd_("N", "L", &a.n, full.data(), &a.n, w.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
    EXPECT_EQ(info, 0);
    return w;
}

struct EigenCase {
    std::string name;
    Square a;
    int m;                        // vectors wanted from HQRII (RSP always gives all)
    std::vector<double> expected; // ascending; empty: take LAPACK's
};

std::vector<EigenCase> eigenCases() {
    std::vector<EigenCase> cases;
    cases.push_back({"random 150 x 150, the largest basis", testing::randomSymmetric(150, 1), 150, {}});
    cases.push_back({"random 40 x 40, 7 vectors", testing::randomSymmetric(40, 2), 7, {}});
    // Every order up to 21, with all vectors and with a few: the rows and vectors that the
    // solver takes in groups leave every possible remainder.
    for (int n = 3; n <= 21; ++n)
        for (const int m : {n, std::min(n, 2 + n % 5)})
            cases.push_back({"random " + std::to_string(n) + " x " + std::to_string(n) + ", " + std::to_string(m) +
                                 " vectors",
                             testing::randomSymmetric(n, 100 + n), m, {}});
    Square diag(6);
    const double d[] = {3.0, -1.0, 2.0, 2.0, 0.5, 7.0};
    for (int i = 1; i <= 6; ++i) diag(i, i) = d[i - 1];
    cases.push_back({"diagonal with a repeated value", diag, 6, {-1.0, 0.5, 2.0, 2.0, 3.0, 7.0}});
    cases.push_back({"triply and doubly degenerate",
                     testing::withSpectrum({1.0, 5.0, 1.0, 2.0, -3.0, 1.0, 2.0, 0.0}, 3), 8,
                     {-3.0, 0.0, 1.0, 1.0, 1.0, 2.0, 2.0, 5.0}});
    cases.push_back({"groups closer than 0.05",
                     testing::withSpectrum({1.00, 3.0, 1.01, 1.04, 2.0, 1.02, 3.03, -1.0, 3.01, 0.0}, 4), 10,
                     {-1.0, 0.0, 1.00, 1.01, 1.02, 1.04, 2.0, 3.0, 3.01, 3.03}});
    cases.push_back({"close group, 5 of 10 vectors",
                     testing::withSpectrum({1.00, 3.0, 1.01, 1.04, 2.0, 1.02, 3.03, -1.0, 3.01, 0.0}, 5), 5,
                     {-1.0, 0.0, 1.00, 1.01, 1.02, 1.04, 2.0, 3.0, 3.01, 3.03}});
    Square two(2);
    two(1, 1) = 2.0, two(2, 2) = 2.0, two(1, 2) = two(2, 1) = 1.0;
    cases.push_back({"2 x 2, no reflection", two, 2, {1.0, 3.0}});
    Square one(1);
    one(1, 1) = -4.5;
    cases.push_back({"1 x 1", one, 1, {-4.5}});
    cases.push_back({"zero 5 x 5", Square(5), 5, {0.0, 0.0, 0.0, 0.0, 0.0}});
    Square atom(4);  // the Fock matrix of a lone atom: s below three degenerate p
    atom(1, 1) = -20.0, atom(2, 2) = atom(3, 3) = atom(4, 4) = -8.5;
    cases.push_back({"lone atom, three equal p levels", atom, 4, {-20.0, -8.5, -8.5, -8.5}});
    Square unit(6);
    for (int i = 1; i <= 6; ++i) unit(i, i) = 1.0;
    cases.push_back({"identity 6 x 6", unit, 6, {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}});
    Square nine(9);  // d orbitals too: 1 s, 3 p, 5 d
    for (int i = 1; i <= 9; ++i) nine(i, i) = i == 1 ? -30.0 : i <= 4 ? -12.0 : -3.0;
    cases.push_back({"lone atom with d levels", nine, 9, {-30.0, -12.0, -12.0, -12.0, -3.0, -3.0, -3.0, -3.0, -3.0}});
    return cases;
}

// Largest absolute row sum of A (bounds the norm of its tridiagonal form).
double rowSumNorm(const Square& a) {
    double norm = 0.0;
    for (int i = 1; i <= a.n; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= a.n; ++j) sum += std::fabs(a(i, j));
        norm = std::max(norm, sum);
    }
    return norm;
}

// vectorTolerance: allowed residual |A v - lambda v| and loss of orthonormality, per unit of
// the row-sum norm of A.
void checkSolver(const char* solverName, const Solver& solve, bool allVectors, double vectorTolerance) {
    for (const EigenCase& c : eigenCases()) {
        SCOPED_TRACE(std::string(solverName) + ": " + c.name);
        const int n = c.a.n;
        const int m = allVectors ? n : c.m;
        const Result r = solve(c.a, m);
        const std::vector<double> expected = c.expected.empty() ? lapackValues(c.a) : c.expected;
        const double scale = std::max(1.0, testing::maxAbs(c.a)) * n;
        // Tolerance: rounding of the reduction and the sweeps, a few hundred epsilons of the scale.
        const double tol = 1e-13 * scale;
        for (int k = 1; k <= n; ++k) {
            EXPECT_NEAR(r.values[k - 1], expected[k - 1], tol) << "value " << k;
            if (k > 1) {
                EXPECT_LE(r.values[k - 2], r.values[k - 1]) << "not ascending at " << k;
            }
        }
        const double norm = std::max(1.0, rowSumNorm(c.a));
        EXPECT_LT(testing::residual(c.a, r.values, r.vectors, m), vectorTolerance * norm);
        EXPECT_LT(testing::orthonormalityError(r.vectors, n, m), vectorTolerance * norm);
    }
}

// RSP: rounding of the reflections and rotations only, some hundred epsilons.
TEST(Rsp, ValuesAndOrthonormalVectorsOnEveryKindOfMatrix) { checkSolver("RSP", runRsp, true, 1e-13); }

// HQRII works to its own tolerance tol = 1e-8 x the norm of T: an exactly vanishing pivot of the
// inverse iteration is replaced by tol, which limits a vector to a few tol.
TEST(Hqrii, ValuesAndOrthonormalLowestVectorsOnEveryKindOfMatrix) {
    checkSolver("HQRII", runHqrii, false, 1e-8);
}

// The reduction and the carrying back of the vectors are compiled for several instruction sets;
// all round alike, so values and vectors agree bit for bit with the portable kernels on every case.
TEST(Hqrii, KernelsOfEveryInstructionSetAgreeBitForBit) {
    if (!wideLanes()) GTEST_SKIP() << "the processor has no AVX2";
    for (const EigenCase& c : eigenCases()) {
        SCOPED_TRACE(c.name);
        narrowLanesOnly = true;
        const Result narrow = runHqrii(c.a, c.m);
        narrowLanesOnly = false;
        test::forEachLaneForm([&] {
            const Result r = runHqrii(c.a, c.m);
            EXPECT_EQ(r.values, narrow.values);
            EXPECT_EQ(r.vectors, narrow.vectors);
        });
    }
}

TEST(Hqrii, DiagonalMatrixGivesUnitVectors) {
    Square a(4);
    const double d[] = {0.3, -2.0, 5.0, 1.0};  // sorted: -2 (row 2), 0.3 (1), 1 (4), 5 (3)
    for (int i = 1; i <= 4; ++i) a(i, i) = d[i - 1];
    const Result r = runHqrii(a, 4);
    const int row[] = {2, 1, 4, 3};
    for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR(std::fabs(r.vectors[static_cast<size_t>(k - 1) * 4 + (row[k - 1] - 1)]), 1.0, 1e-12) << k;
}

TEST(Hqrii, WritesOnlyTheColumnsAskedFor) {
    const Square a = testing::randomSymmetric(12, 7);
    std::vector<double> p = a.packed();
    std::vector<double> values(12), vectors(12 * 12, 99.0);
    HQRII(PackedView(p.data(), static_cast<int>(p.size())), 12, 3, VecView(values.data(), 12),
          MatView(vectors.data(), 12, 12));
    for (size_t i = 12 * 3; i < vectors.size(); ++i) ASSERT_EQ(vectors[i], 99.0) << i;
}

TEST(Rsp, ValuesOnlyLeaveVectorsUntouchedAndAgree) {
    const Square a = testing::randomSymmetric(30, 11);
    std::vector<double> p = a.packed();
    std::vector<double> values(30), vectors(900, 7.0);
    RSP(PackedView(p.data(), static_cast<int>(p.size())), 30, 0, VecView(values.data(), 30),
        MatView(vectors.data(), 30, 30));
    for (double v : vectors) ASSERT_EQ(v, 7.0);
    const std::vector<double> expected = lapackValues(a);
    for (int k = 0; k < 30; ++k) EXPECT_NEAR(values[k], expected[k], 1e-12) << k;
}

TEST(Epseta, GivesTheDoublePrecisionAndTheUnderflowThreshold) {
    double eps = 0.0, eta = 0.0;
    EPSETA(eps, eta);
    EXPECT_EQ(eps, std::ldexp(1.0, -52));
    EXPECT_EQ(eta, std::ldexp(1.0, -127));
}

// Runs f, expects the run stop with status 1, and returns the listing lines it wrote.
std::vector<std::string> listingOfStop(const std::function<void()>& f) {
    listing().openMemory();
    int status = -1;
    try {
        f();
    } catch (const RunStop& stop) {
        status = stop.status;
    }
    EXPECT_EQ(status, STATUS_ERROR);
    std::vector<std::string> lines = listing().memoryLines();
    listing().close();
    return lines;
}

TEST(Hqrii, BadOrderOrVectorCountStopsWithTheMessage) {
    struct Case {
        const char* name;
        int n, m;
        const char* line;
    };
    const Case cases[] = {
        {"n = 1, m = 0", 1, 0, "          IN HQRII, N =   1 M =   0"},
        {"one vector of a 3 x 3", 3, 1, "          IN HQRII, N =   3 M =   1"},
        {"more vectors than the order", 3, 4, "          IN HQRII, N =   3 M =   4"},
        {"order beyond the work arrays", 181, 181, "          IN HQRII, N = 181 M = 181"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> p(static_cast<size_t>(c.n) * (c.n + 1) / 2 + 1, 1.0);
        std::vector<double> values(c.n + 1), vectors(static_cast<size_t>(c.n + 1) * (c.m + 1));
        const auto lines = listingOfStop([&] {
            HQRII(PackedView(p.data(), static_cast<int>(p.size())), c.n, c.m, VecView(values.data(), c.n + 1),
                  MatView(vectors.data(), std::max(c.n, 1), c.m + 1));
        });
        EXPECT_EQ(lines, (std::vector<std::string>{"", "", "", "", c.line}));
    }
}

// A NaN makes every convergence test fail; the sweeps must stop instead of running for ever.
TEST(Hqrii, NanInTheMatrixStopsTheRunInsteadOfHanging) {
    const test::TimeLimit limit(20);
    Square a = testing::randomSymmetric(8, 5);
    a(5, 3) = a(3, 5) = std::numeric_limits<double>::quiet_NaN();
    const auto lines = listingOfStop([&] { runHqrii(a, 8); });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4].rfind("          IN HQRII, QR SWEEPS DO NOT CONVERGE, N =   8", 0), 0u) << lines[4];
}

// RSP has no failure path: with a NaN it must come back (its searches stay inside the vectors).
TEST(Rsp, NanInTheMatrixReturns) {
    const test::TimeLimit limit(20);
    Square a = testing::randomSymmetric(8, 6);
    a(4, 2) = a(2, 4) = std::numeric_limits<double>::quiet_NaN();
    for (int flag : {0, 1}) {
        std::vector<double> p = a.packed();
        std::vector<double> values(8), vectors(64);
        RSP(PackedView(p.data(), static_cast<int>(p.size())), 8, flag, VecView(values.data(), 8),
            MatView(vectors.data(), 8, 8));
    }
}

}  // namespace
}  // namespace quorb
