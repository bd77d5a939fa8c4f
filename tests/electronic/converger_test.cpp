// CNVG, PULAY and OSINV: damping, extrapolation and trace of the density; the DIIS combination
// and its slot counts; the Gauss-Jordan inverse with its determinant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "electronic/electronic.hpp"
#include "scf_fixture.hpp"

namespace quorb {
namespace {

using namespace scftest;

struct CnvgCase {
    const char* name;
    const char* keywords;
    int iteration;
    int n;
    std::vector<double> P, previous, second;
    std::vector<double> expected;  // the new density on return
    double change;
};

TEST(Cnvg, DampingExtrapolationAndTrace) {
    const CnvgCase cases[] = {
        // Iteration 1: no extrapolation, no step limit; 2.3 is clipped to the bound 2 and the
        // other diagonal elements are scaled (keeping their ratio 5 : 2) to restore the trace 3.
        {"clip and keep the trace", " ", 1, 3,
         {2.3, 0.1, 0.5, -0.2, 0.05, 0.2}, {1.9, 0.7, 0.6, 0.3, 0.4, 0.5}, {0, 0, 0},
         {2.0, 0.1, 5.0 / 7.0, -0.2, 0.05, 2.0 / 7.0}, 0.4},
        {"bound 1 with UHF", " UHF", 2, 3,
         {1.2, 0.1, 0.3, 0.0, 0.0, 0.3}, {1.0, 0.1, 0.3, 0.0, 0.0, 0.3}, {0, 0, 0},
         {1.0, 0.1, 0.4, 0.0, 0.0, 0.4}, 0.2},
        // Iteration 3: SA = 0.02, SB = 0.005, factor 2: off-diagonal 0.3 + 2 x (0.3 - 0.2).
        {"extrapolation", " ", 3, 2,
         {1.2, 0.3, 0.8}, {1.1, 0.2, 0.9}, {1.05, 0.95},
         {1.4, 0.5, 0.6}, 0.1},
        {"no extrapolation when SA >= 100 SB", " ", 3, 2,
         {1.2, 0.3, 0.8}, {1.1, 0.2, 0.9}, {1.0, 1.0},
         {1.2, 0.3, 0.8}, 0.1},
        // Iteration 4: a diagonal step of 0.2 from the previous value is limited to 0.05.
        {"step limit", " ", 4, 2,
         {1.4, 0.3, 0.6}, {1.2, 0.3, 0.8}, {1.2, 0.8},
         {1.25, 0.3, 0.75}, 0.2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        newJob(k.keywords);
        auto P = k.P, previous = k.previous, second = k.second;
        const auto previousDiagonal = [&] {
            std::vector<double> d;
            for (int i = 1; i <= k.n; ++i) d.push_back(k.previous[packedIndex(i, i) - 1]);
            return d;
        }();
        double change = -1.0;
        CNVG(PackedView(P.data(), P.size()), PackedView(previous.data(), previous.size()),
             VecView(second.data(), k.n), k.n, k.iteration, change);
        for (size_t ij = 0; ij < P.size(); ++ij) EXPECT_NEAR(P[ij], k.expected[ij], 1.0e-12);
        EXPECT_EQ(previous, P);
        EXPECT_EQ(second, previousDiagonal);
        EXPECT_NEAR(change, k.change, 1.0e-15);
    }
}

// Lower triangle of F P - P F (packed) by full matrix products.
std::vector<double> commutator(const std::vector<double>& F, const std::vector<double>& P, int n) {
    std::vector<double> C;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            double x = 0.0;
            for (int k = 1; k <= n; ++k) x += at(F, i, k) * at(P, k, j) - at(P, i, k) * at(F, k, j);
            C.push_back(x);
        }
    return C;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
    return s;
}

struct PulayStore {
    std::vector<double> commutators = std::vector<double>(11325, 0.0);
    std::vector<double> focks = std::vector<double>(11325, 0.0);
    std::vector<double> system = std::vector<double>(400, 0.0);
    int next = 0, filled = 0;
    bool start = true;
    double error = -1.0;
    void call(std::vector<double>& F, const std::vector<double>& P, int n) {
        PULAY(PackedView(F.data(), F.size()), ConstPackedView(P.data(), P.size()), n,
              VecView(commutators.data(), 11325), VecView(focks.data(), 11325),
              MatView(system.data(), 20, 20), next, filled, 11325, start, error);
    }
};

// Two Fock matrices on the line A + t B: the combination of least commutator norm is A + t* B
// with t* = -<[A,P],[B,P]> / <[B,P],[B,P]>; the first call after a start leaves F unchanged.
TEST(Pulay, CombinationOfLeastCommutator) {
    newJob(" PULAY");
    Random random(41);
    const int n = 5;
    const auto A = randomPacked(random, n), B = randomPacked(random, n), P = randomPacked(random, n);
    auto line = [&](double t) {
        std::vector<double> F(A.size());
        for (size_t k = 0; k < F.size(); ++k) F[k] = A[k] + t * B[k];
        return F;
    };
    PulayStore store;
    auto F1 = line(0.3);
    const auto F1copy = F1;
    store.call(F1, P, n);
    EXPECT_EQ(F1, F1copy);
    EXPECT_FALSE(store.start);
    EXPECT_EQ(store.filled, 1);

    auto F2 = line(-0.8);
    const auto e2 = commutator(F2, P, n);
    store.call(F2, P, n);
    const auto eA = commutator(A, P, n), eB = commutator(B, P, n);
    const auto expected = line(-dot(eA, eB) / dot(eB, eB));
    for (size_t k = 0; k < F2.size(); ++k) EXPECT_NEAR(F2[k], expected[k], 1.0e-12);
    EXPECT_NEAR(store.error, dot(e2, e2) / e2.size(), 1.0e-14);
}

// Six packed matrices of 60 orbitals fit into 11325 doubles, only two of 100 orbitals.
TEST(Pulay, SlotCounts) {
    const struct { int n, slots; } cases[] = {{60, 6}, {100, 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.n);
        newJob(" PULAY DEBUGPULAY");
        listing().openMemory();
        Random random(k.n);
        const auto P = randomPacked(random, k.n);
        PulayStore store;
        for (int call = 1; call <= k.slots + 2; ++call) {
            auto F = randomPacked(random, k.n);
            store.call(F, P, k.n);
            ASSERT_FALSE(store.start);
            EXPECT_EQ(store.next, (call - 1) % k.slots + 1);
            EXPECT_EQ(store.filled, std::min(call, k.slots));
        }
        const auto& lines = listing().memoryLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), " MAXIMUM SIZE:" + std::string(4, ' ') +
                                                             std::to_string(k.slots)),
                  1);
        listing().close();
    }
}

// Three orbitals with the density on orbital 1 alone: the commutator of slot k is F(2,1) at
// packed position 2 and F(3,1) at position 4. Slot 1 (1, 0) and slot 2 (0, 2) give B = diag(1, 4);
// scaled by 1 / 4 the bordered system has c = (0.8, 0.2) (least |c1 e1 + c2 e2|^2 = c1^2 + 4 c2^2
// with c1 + c2 = 1) and multiplier 0.2, i.e. -0.2 in the inverse. The debug lines show the scaled
// system; the caller keeps the unscaled one.
TEST(Pulay, DebugLinesOfTheScaledSystem) {
    newJob(" PULAY DEBUGPULAY");
    listing().openMemory();
    const int n = 3;
    const std::vector<double> P = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const std::vector<double> F1 = {0.3, 1.0, 0.7, 0.0, 0.2, -0.4};
    const std::vector<double> F2 = {0.5, 0.0, 0.1, 2.0, 0.6, 0.8};
    PulayStore store;
    auto F = F1;
    store.call(F, P, n);
    EXPECT_NEAR(store.error, 1.0 / 6.0, 1.0e-15);
    F = F2;
    store.call(F, P, n);
    EXPECT_NEAR(store.error, 4.0 / 6.0, 1.0e-15);
    for (size_t k = 0; k < F.size(); ++k) EXPECT_NEAR(F[k], 0.8 * F1[k] + 0.2 * F2[k], 1.0e-14);
    EXPECT_EQ(store.system[0], 1.0);       // B(1, 1), unscaled
    EXPECT_EQ(store.system[20 + 1], 4.0);  // B(2, 2)
    const std::vector<std::string> expected = {
        " MAXIMUM SIZE:    6",
        " EMAT",
        " 0.100000E+01-0.100000E+01",
        "-0.100000E+01 0.000000E+00",
        " EMAT",
        " 0.250000E+00 0.000000E+00-0.100000E+01",
        " 0.000000E+00 0.100000E+01-0.100000E+01",
        "-0.100000E+01-0.100000E+01 0.000000E+00",
        " EVEC",
        "    0.800000    0.200000",
        "    LAGRANGIAN MULTIPLIER (ERROR) =    -0.200000",
    };
    EXPECT_EQ(listing().memoryLines(), expected);
    listing().close();
}

// Determinant by elimination with partial pivoting, written here as the second method.
double determinant(std::vector<double> a, int n) {
    double det = 1.0;
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::abs(a[k * n + i]) > std::abs(a[k * n + p])) p = i;
        if (p != k) {
            det = -det;
            for (int j = 0; j < n; ++j) std::swap(a[j * n + k], a[j * n + p]);
        }
        det *= a[k * n + k];
        for (int i = k + 1; i < n; ++i) {
            const double f = a[k * n + i] / a[k * n + k];
            for (int j = k; j < n; ++j) a[j * n + i] -= f * a[j * n + k];
        }
    }
    return det;
}

TEST(Osinv, InverseAndDeterminant) {
    Random random(9);
    std::vector<double> dominant(36);
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) dominant[j * 6 + i] = random() + (i == j ? 4.0 : 0.0);
    const struct { const char* name; int n; std::vector<double> a; double det; } cases[] = {
        {"tridiagonal, det 18", 3, {2, 1, 0, 1, 3, 1, 0, 1, 4}, 18.0},
        {"zero diagonal, pivots off the diagonal, det 25", 3, {0, 1, 4, 2, 0, 1, 1, 3, 0}, 25.0},
        {"random 6 x 6", 6, dominant, determinant(dominant, 6)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto inv = k.a;
        double det = 0.0;
        OSINV(MatView(inv.data(), k.n, k.n), k.n, det);
        EXPECT_NEAR(det, k.det, 1.0e-12 * std::abs(k.det));
        for (int i = 0; i < k.n; ++i)
            for (int j = 0; j < k.n; ++j) {
                double x = 0.0;
                for (int l = 0; l < k.n; ++l) x += k.a[l * k.n + i] * inv[j * k.n + l];
                EXPECT_NEAR(x, i == j ? 1.0 : 0.0, 1.0e-13);
            }
    }
}

TEST(Osinv, SingularAndCappedDeterminant) {
    std::vector<double> singular = {1, 2, 2, 4};
    double det = -1.0;
    OSINV(MatView(singular.data(), 2, 2), 2, det);
    EXPECT_EQ(det, 0.0);

    std::vector<double> large = {1e4, 0, 0, 0, 1e4, 0, 0, 0, 1e4};
    OSINV(MatView(large.data(), 3, 3), 3, det);
    EXPECT_EQ(det, 1.0e10);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(large[i * 3 + i], 1.0e-4);
}

}  // namespace
}  // namespace quorb
