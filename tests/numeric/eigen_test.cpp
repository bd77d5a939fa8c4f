// The packed symmetric eigen-solvers RSP and HQRII, and EPSETA. Expected spectra come from the
// construction Q diag(lambda) Q', from LAPACK's dsyevd on the same matrix, and from the
// invariants A V = V Lambda, V'V = I, ascending order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The reduction, the inverse iteration and the carrying back of the vectors are compiled for
// several instruction sets; all round alike, so values and vectors agree bit for bit with the
// portable kernels on every case.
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

// The former HQRII, one vector after another and without lanes, kept as the independent second
// implementation for the bit-for-bit test below: the Householder reduction row by row, the QR
// sweeps, the inverse iteration and the carrying back, one reflection and one vector at a time.
namespace former {

struct Work {
    explicit Work(int n)
        : d(n + 1), e(n + 1), h(n + 1), u(n + 1), p(n + 1), diag(n + 1), super(n + 1), second(n + 1), mult(n + 1) {}
    std::vector<double> d, e, h, u, p, diag, super, second, mult;
};

constexpr double TINY = 1e-30;

void reduce(Work& w, double* A, int n) {  // A: 1-based packed storage
    for (int i = 1; i <= n - 2; ++i) {
        w.d[i] = A[packedIndex(i, i)];
        double sumSq = 0.0;
        for (int j = i + 1; j <= n; ++j) {
            w.u[j] = A[packedIndex(j, i)];
            sumSq += w.u[j] * w.u[j];
        }
        const double first = w.u[i + 1];
        const double sigma = first >= 0.0 ? std::sqrt(sumSq) : -std::sqrt(sumSq);
        w.e[i] = -sigma;
        w.u[i + 1] = first + sigma;
        A[packedIndex(i + 1, i)] = w.u[i + 1];
        const double h = sigma * w.u[i + 1];
        w.h[i] = h;
        A[packedIndex(i, i)] = h;
        if (std::fabs(h) < TINY) continue;
        for (int j = i + 1; j <= n; ++j) w.p[j] = 0.0;
        for (int j = i + 1; j <= n; ++j) {
            double s = 0.0;
            for (int k = i + 1; k < j; ++k) {
                s += A[packedIndex(j, k)] * w.u[k];
                w.p[k] += A[packedIndex(j, k)] * w.u[j];
            }
            w.p[j] += s + A[packedIndex(j, j)] * w.u[j];
        }
        double up = 0.0;
        for (int j = i + 1; j <= n; ++j) {
            w.p[j] /= h;
            up += w.u[j] * w.p[j];
        }
        const double K = 0.5 * up / h;
        for (int j = i + 1; j <= n; ++j) w.p[j] -= K * w.u[j];
        for (int j = i + 1; j <= n; ++j)
            for (int k = i + 1; k <= j; ++k) A[packedIndex(j, k)] -= w.u[j] * w.p[k] + w.p[j] * w.u[k];
    }
    w.d[n - 1] = A[packedIndex(n - 1, n - 1)];
    w.d[n] = A[packedIndex(n, n)];
    w.e[n - 1] = A[packedIndex(n, n - 1)];
    w.e[n] = 0.0;
}

void sweeps(std::vector<double> e, double* E, int n, double tol) {  // E 1-based
    for (int K = n; K >= 2; --K)
        for (;;) {
            int L = K;
            while (L >= 2 && !(std::fabs(e[L - 1]) < tol)) --L;
            if (L == K) break;
            const double mid = 0.5 * (E[K - 1] + E[K]);
            double t = E[K] - mid;
            double r = std::sqrt(t * t + e[K - 1] * e[K - 1]);
            if (t < 0.0) r = -r;
            const double s0 = mid + r;
            const double g = E[L] - s0;
            const double f = e[L];
            r = std::sqrt(g * g + f * f);
            double c = g / r;
            double s = f / r;
            t = E[L + 1] - s0;
            E[L] = (s * t + c * f) * s + g + s0;
            E[L + 1] = t * c - s * f;
            for (int i = L + 1; i <= K - 1; ++i) {
                const double x = E[i];
                const double y = e[i];
                r = std::sqrt(x * x + y * y);
                e[i - 1] = r * s;
                const double ca = c * x;
                const double cb = c * y;
                c = x / r;
                s = y / r;
                t = E[i + 1] - s0;
                E[i] = (s * t + c * cb) * s + ca + s0;
                E[i + 1] = t * c - cb * s;
            }
            e[K - 1] = s * E[K];
            E[K] = c * E[K] + s0;
        }
    for (int j = 2; j <= n; ++j) {
        const double value = E[j];
        int i = j;
        while (i >= 2 && E[i - 1] > value) {
            E[i] = E[i - 1];
            --i;
        }
        E[i] = value;
    }
}

void factorise(Work& w, int n, double value, double pivotFloor) {
    for (int i = 1; i <= n; ++i) {
        w.diag[i] = w.d[i] - value;
        w.super[i] = w.e[i];
        w.second[i] = 0.0;
    }
    for (int i = 1; i <= n - 1; ++i) {
        const double sub = w.e[i];
        if (std::fabs(sub) <= std::fabs(w.diag[i]) || std::fabs(sub) < TINY) {
            if (std::fabs(w.diag[i]) < TINY) w.diag[i] = pivotFloor;
            w.mult[i] = -sub / w.diag[i];
            w.super[i + 1] = w.super[i + 1] + w.mult[i] * 0.0;
            w.diag[i + 1] += w.mult[i] * w.super[i];
        } else {
            const double di = w.diag[i], superI = w.super[i], diagNext = w.diag[i + 1];
            w.mult[i] = -di / sub;
            w.diag[i] = sub;
            w.super[i] = diagNext;
            w.second[i] = std::fabs(w.super[i + 1]) < TINY ? pivotFloor : w.super[i + 1];
            w.super[i + 1] = 0.0 + w.mult[i] * w.second[i];
            w.diag[i + 1] = superI + w.mult[i] * w.super[i];
        }
    }
    if (std::fabs(w.diag[n]) < TINY) w.diag[n] = pivotFloor;
}

void iterate(const Work& w, int n, double* V) {  // V 1-based
    for (int iteration = 1; iteration <= 5; ++iteration) {
        if (iteration > 1)
            for (int i = 1; i <= n - 1; ++i) {
                if (!(std::fabs(w.second[i]) < TINY)) std::swap(V[i], V[i + 1]);
                V[i + 1] += w.mult[i] * V[i];
            }
        V[n] /= w.diag[n];
        V[n - 1] = (V[n - 1] - V[n] * w.super[n - 1]) / w.diag[n - 1];
        double vmax = std::fmax(std::fabs(V[n]), std::fabs(V[n - 1]));
        for (int i = n - 2; i >= 1; --i) {
            V[i] = (V[i] - V[i + 1] * w.super[i] - V[i + 2] * w.second[i]) / w.diag[i];
            vmax = std::fmax(vmax, std::fabs(V[i]));
        }
        if (!(vmax >= 1e-20)) vmax = 1e-20;
        const double scale = 1e-5 / vmax;
        for (int i = 1; i <= n; ++i) V[i] *= scale;
        if (iteration > 1 && vmax > 1.0) break;
    }
}

bool orthogonalise(std::vector<double>& vectors, int j, int k, int n) {  // true: nothing new left
    if (j >= k) return false;
    double* v = &vectors[static_cast<size_t>(k - 1) * n];
    double before = 0.0;
    for (int r = 0; r < n; ++r) before += v[r] * v[r];
    for (int i = j; i < k; ++i) {
        const double* vi = &vectors[static_cast<size_t>(i - 1) * n];
        double s = 0.0;
        for (int r = 0; r < n; ++r) s += vi[r] * v[r];
        for (int r = 0; r < n; ++r) v[r] -= s * vi[r];
    }
    double after = 0.0;
    for (int r = 0; r < n; ++r) after += v[r] * v[r];
    return after < 1e-6 * before;
}

Result hqrii(const Square& a, int m) {
    const int n = a.n;
    std::vector<double> packed = a.packed();
    double* A = packed.data() - 1;
    Result r{std::vector<double>(n), std::vector<double>(static_cast<size_t>(n) * m)};
    if (n == 1) {
        r.values[0] = A[1];
        r.vectors[0] = 1.0;
        return r;
    }
    Work w(n);
    reduce(w, A, n);
    double norm = 0.0;
    for (int i = 1; i <= n; ++i) {
        const double below = i > 1 ? std::fabs(w.e[i - 1]) : 0.0;
        norm = std::max(norm, below + std::fabs(w.d[i]) + std::fabs(w.e[i]));
    }
    const double tol = 1e-8 * norm;
    double* E = r.values.data() - 1;
    for (int i = 1; i <= n; ++i) E[i] = w.d[i];
    if (!(tol < TINY)) sweeps(w.e, E, n, tol);
    const double pivotFloor = tol < TINY ? TINY : tol;
    double x = 0.0;
    int groupStart = 1;
    for (int k = 1; k <= m; ++k) {
        double* V = &r.vectors[static_cast<size_t>(k - 1) * n] - 1;
        int j = groupStart;
        while (j < k && !(std::fabs(E[j] - E[k]) < 0.05)) ++j;
        groupStart = j;
        factorise(w, n, E[k], pivotFloor);
        for (int i = 1; i <= n; ++i) {
            x += 6.180339887485e-09;
            if (x >= 1e-8) x -= 1e-8;
            V[i] = x;
        }
        iterate(w, n, V);
        for (int u = 1; orthogonalise(r.vectors, j, k, n) && u <= n; ++u) {
            for (int i = 1; i <= n; ++i) V[i] = i == u ? 1e-8 : 0.0;
            iterate(w, n, V);
        }
        double sumSq = 0.0;
        for (int i = 1; i <= n; ++i) sumSq += V[i] * V[i];
        const double scale = 1.0 / std::sqrt(1e-24 + sumSq);
        for (int i = 1; i <= n; ++i) V[i] *= scale;
    }
    // Back through the reflections, last first, each vector on its own.
    for (int k = 1; k <= m; ++k) {
        double* V = &r.vectors[static_cast<size_t>(k - 1) * n] - 1;
        for (int i = n - 2; i >= 1; --i) {
            if (!(std::fabs(w.h[i]) > TINY)) continue;
            double dot = 0.0;
            for (int row = i + 1; row <= n; ++row) dot += A[packedIndex(row, i)] * V[row];
            const double f = -dot / w.h[i];
            for (int row = i + 1; row <= n; ++row) V[row] += f * A[packedIndex(row, i)];
        }
    }
    return r;
}

}  // namespace former

// Every lane form of HQRII gives the values and vectors of the former one-vector-at-a-time code
// bit for bit (zero signs included), on every case and on orders up to the largest basis.
TEST(Hqrii, AgreesBitForBitWithTheFormerOneVectorAtATimeCode) {
    std::vector<EigenCase> cases = eigenCases();
    for (const int n : {2, 23, 64, 110, 131})
        cases.push_back({"random " + std::to_string(n) + ", all vectors", testing::randomSymmetric(n, 300 + n), n, {}});
    cases.push_back({"random 110, 61 vectors", testing::randomSymmetric(110, 77), 61, {}});
    // Elements far below the zero threshold of the pivots (vv' for tiny v): the pivot floor and
    // the kept rows of vanishing sub-diagonals.
    for (const std::vector<double>& v : {std::vector<double>{-4.26e-34, -1.2e-31, -2.86e-142, -2.32e-142},
                                          std::vector<double>{1e-150, -3e-152, 2e-155, 7e-160, 1e-151}}) {
        Square tiny(static_cast<int>(v.size()));
        for (int i = 1; i <= tiny.n; ++i)
            for (int j = 1; j <= tiny.n; ++j) tiny(i, j) = v[i - 1] * v[j - 1];
        cases.push_back({"tiny rank one " + std::to_string(tiny.n), tiny, tiny.n, {}});
    }
    auto bits = [](const std::vector<double>& v) {
        std::vector<std::uint64_t> b(v.size());
        std::memcpy(b.data(), v.data(), v.size() * sizeof(double));
        return b;
    };
    for (const EigenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result expected = former::hqrii(c.a, c.m);
        test::forEachLaneForm([&] {
            const Result r = runHqrii(c.a, c.m);
            EXPECT_EQ(bits(r.values), bits(expected.values));
            EXPECT_EQ(bits(r.vectors), bits(expected.vectors));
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
