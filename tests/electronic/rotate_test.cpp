// Two-electron integrals and core-core repulsion of one atom pair: the H2 values by hand, the
// product order of the blocks, the identities and invariants of the rotated blocks, the core-core
// repulsion of the four methods against their formulas, sparkles, coincident atoms, the AM1
// boron sets and the integral scratch file of "ANALYT".
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/coretable.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"
#include "integral_fixture.hpp"
#include "numeric/lanes.hpp"
#include "support/lane_forms.hpp"

namespace quorb {
namespace {

using namespace testing_integrals;

constexpr double BOHR = 0.529167;

struct PairResult {
    Vec<double, 100> w;
    Vec<double, 10> e1b, e2b;
    double enuc = 0.0;
    int stored = 0;
};

PairResult rotatePair(int ni, int nj, const std::array<double, 3>& xi, const std::array<double, 3>& xj,
                      double cutoff = 1.0E10) {
    PairResult r;
    int kr = 1;
    ROTATE(ni, nj, ConstVecView(xi.data(), 3), ConstVecView(xj.data(), 3), r.w, kr, r.e1b, r.e2b, r.enuc, cutoff);
    r.stored = kr - 1;
    return r;
}

Vec<double, 22> localIntegrals(int ni, int nj, double R) {
    Vec<double, 22> ri;
    Mat<double, 4, 2> core;
    REPP(ni, nj, R, ri, core);
    return ri;
}

// Equal bit for bit, the sign of a zero included.
::testing::AssertionResult sameBits(double got, double expected) {
    if (std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is not bit for bit " << expected;
}

// Position of (mu nu | lambda sigma) in a 100-value block; orbitals 1 s, 2 px, 3 py, 4 pz.
int product(int mu, int nu) { return mu >= nu ? mu * (mu - 1) / 2 + nu : nu * (nu - 1) / 2 + mu; }
int at(int mu, int nu, int la, int si) { return (product(mu, nu) - 1) * 10 + product(la, si); }

// The multipole model written out as point charges: each charge distribution of an atom (local
// axis z from atom j to atom i, p along y, q along x) is a set of charges with its additive term,
// and an integral is the sum of the softened repulsions of all charge pairs.
struct Charge {
    double x, y, z, q, rho;
};
using Distribution = std::vector<Charge>;

Distribution distribution(const std::string& kind, int el) {
    const double D = MULTIP.DD(el), Q = MULTIP.QQ(el);
    const double am = 0.5 / MULTIP.AM(el), ad = 0.5 / MULTIP.AD(el), aq = 0.5 / MULTIP.AQ(el);
    const double s2 = std::sqrt(2.0) * Q;
    if (kind == "S") return {{0, 0, 0, 1, am}};
    if (kind == "SO") return {{0, 0, D, 0.5, ad}, {0, 0, -D, -0.5, ad}};
    if (kind == "SP") return {{0, D, 0, 0.5, ad}, {0, -D, 0, -0.5, ad}};
    if (kind == "OO") return {{0, 0, 0, 1, am}, {0, 0, 2 * Q, 0.25, aq}, {0, 0, -2 * Q, 0.25, aq}, {0, 0, 0, -0.5, aq}};
    if (kind == "PP") return {{0, 0, 0, 1, am}, {0, 2 * Q, 0, 0.25, aq}, {0, -2 * Q, 0, 0.25, aq}, {0, 0, 0, -0.5, aq}};
    if (kind == "QQ") return {{0, 0, 0, 1, am}, {2 * Q, 0, 0, 0.25, aq}, {-2 * Q, 0, 0, 0.25, aq}, {0, 0, 0, -0.5, aq}};
    if (kind == "PO")
        return {{0, Q, Q, 0.25, aq}, {0, -Q, -Q, 0.25, aq}, {0, -Q, Q, -0.25, aq}, {0, Q, -Q, -0.25, aq}};
    // PQ: (p'p' - q'q') / 2 of the axes turned by 45 degrees.
    return {{s2, s2, 0, 0.125, aq}, {-s2, -s2, 0, 0.125, aq}, {s2, -s2, 0, -0.125, aq}, {-s2, s2, 0, -0.125, aq}};
}

double pointChargeIntegral(const std::string& onI, int ni, const std::string& onJ, int nj, double rBohr) {
    double sum = 0.0;
    for (const Charge& a : distribution(onI, ni))
        for (const Charge& b : distribution(onJ, nj)) {
            const double dx = a.x - b.x, dy = a.y - b.y, dz = rBohr + a.z - b.z, rho = a.rho + b.rho;
            sum += a.q * b.q * 27.21 / std::sqrt(dx * dx + dy * dy + dz * dz + rho * rho);
        }
    return sum;
}

TEST(TwoElectron, LocalIntegralsAreThoseOfThePointCharges) {
    const char* pairs[22][2] = {{"S", "S"},   {"SO", "S"},  {"OO", "S"},  {"PP", "S"},  {"S", "SO"},  {"SO", "SO"},
                                {"SP", "SP"}, {"OO", "SO"}, {"PP", "SO"}, {"PO", "SP"}, {"S", "OO"},  {"S", "PP"},
                                {"SO", "OO"}, {"SO", "PP"}, {"SP", "PO"}, {"OO", "OO"}, {"PP", "OO"}, {"OO", "PP"},
                                {"PP", "PP"}, {"PO", "PO"}, {"PP", "QQ"}, {"PQ", "PQ"}};
    struct Case {
        int method, ni, nj;
        double R;
    };
    for (const Case& c : {Case{METHOD_MNDO, 6, 7, 1.3}, Case{METHOD_AM1, 8, 6, 1.21}, Case{METHOD_PM3, 7, 8, 2.7},
                          Case{METHOD_MNDO, 1, 8, 0.95}, Case{METHOD_MNDO, 6, 1, 1.1}}) {
        SCOPED_TRACE(std::to_string(c.ni) + "-" + std::to_string(c.nj));
        useMethod(c.method);
        const Vec<double, 22> ri = localIntegrals(c.ni, c.nj, c.R);
        const bool pi = c.ni != 1, pj = c.nj != 1;
        for (int k = 1; k <= 22; ++k) {
            const std::string a = pairs[k - 1][0], b = pairs[k - 1][1];
            const bool applies = (a == "S" || pi) && (b == "S" || pj);
            const double want = applies ? pointChargeIntegral(a, c.ni, b, c.nj, c.R / BOHR) : 0.0;
            EXPECT_NEAR(ri(k), want, 1e-11) << "integral " << k;
        }
    }
}

TEST(TwoElectron, HydrogenMolecule) {
    useMethod(METHOD_MNDO);
    const PairResult r = rotatePair(1, 1, {0.74, 0, 0}, {0, 0, 0});
    const double rb = 0.74 / BOHR, rho = 0.5 / 0.4721793 + 0.5 / 0.4721793;
    const double g = 27.21 / std::sqrt(rb * rb + rho * rho);
    EXPECT_NEAR(g, 10.721547, 1e-6);
    EXPECT_EQ(r.stored, 1);
    EXPECT_NEAR(r.w(1), g, 1e-12);
    EXPECT_NEAR(r.e1b(1), -g, 1e-12);
    EXPECT_NEAR(r.e2b(1), -g, 1e-12);
}

// Pair along x (atom i at +x): the local o axis is x, p is y, q is z, so each molecular integral
// is one local integral. Every block position is checked: the listed ones against the 22 local
// values, all others zero.
TEST(TwoElectron, ProductOrderOfTheBlock) {
    useMethod(METHOD_MNDO);
    const double R = 1.3;
    const PairResult r = rotatePair(6, 7, {R, 0, 0}, {0, 0, 0});
    const Vec<double, 22> ri = localIntegrals(6, 7, R);
    ASSERT_EQ(r.stored, 100);
    enum { s = 1, x = 2, y = 3, z = 4 };  // x = o, y = p, z = q
    struct Entry {
        int mu, nu, la, si, local;
    };
    const Entry entries[] = {
        {s, s, s, s, 1},   {x, s, s, s, 2},   {x, x, s, s, 3},   {y, y, s, s, 4},   {z, z, s, s, 4},
        {s, s, x, s, 5},   {x, s, x, s, 6},   {y, s, y, s, 7},   {z, s, z, s, 7},   {x, x, x, s, 8},
        {y, y, x, s, 9},   {z, z, x, s, 9},   {y, x, y, s, 10},  {z, x, z, s, 10},  {s, s, x, x, 11},
        {s, s, y, y, 12},  {s, s, z, z, 12},  {x, s, x, x, 13},  {x, s, y, y, 14},  {x, s, z, z, 14},
        {y, s, y, x, 15},  {z, s, z, x, 15},  {x, x, x, x, 16},  {y, y, x, x, 17},  {z, z, x, x, 17},
        {x, x, y, y, 18},  {x, x, z, z, 18},  {y, y, y, y, 19},  {z, z, z, z, 19},  {y, x, y, x, 20},
        {z, x, z, x, 20},  {y, y, z, z, 21},  {z, z, y, y, 21},  {z, y, z, y, 22},
    };
    Vec<int, 100> expected;
    for (const Entry& e : entries) expected(at(e.mu, e.nu, e.la, e.si)) = e.local;
    for (int k = 1; k <= 100; ++k) {
        SCOPED_TRACE("block position " + std::to_string(k));
        const double want = expected(k) != 0 ? ri(expected(k)) : 0.0;
        EXPECT_NEAR(r.w(k), want, 1e-12);
    }
    // The attraction blocks follow the same product order.
    const double zc = 4.0, zn = 5.0;
    EXPECT_NEAR(r.e1b(product(x, s)), -zn * ri(2), 1e-12);
    EXPECT_NEAR(r.e1b(product(x, x)), -zn * ri(3), 1e-12);
    EXPECT_NEAR(r.e1b(product(z, z)), -zn * ri(4), 1e-12);
    EXPECT_NEAR(r.e2b(product(x, s)), -zc * ri(5), 1e-12);
    EXPECT_NEAR(r.e2b(product(y, y)), -zc * ri(12), 1e-12);
    EXPECT_NEAR(r.e2b(product(y, s)), 0.0, 1e-12);
}

// On the z axis with atom i above atom j the frame is X = z, Y = y, Z = x.
TEST(TwoElectron, PairOnTheZAxis) {
    useMethod(METHOD_MNDO);
    const PairResult r = rotatePair(8, 6, {0, 0, 1.2}, {0, 0, 0});
    const Vec<double, 22> ri = localIntegrals(8, 6, 1.2);
    EXPECT_NEAR(r.w(at(4, 4, 1, 1)), ri(3), 1e-12);
    EXPECT_NEAR(r.w(at(2, 2, 1, 1)), ri(4), 1e-12);
    EXPECT_NEAR(r.w(at(4, 1, 1, 1)), ri(2), 1e-12);
    EXPECT_NEAR(ROTDU2.pairAxisX(3), 1.0, 0.0);
    EXPECT_EQ(ROTDU2.pairAxisY(2), 1.0);
    EXPECT_EQ(ROTDU2.pairAxisZ(1), 1.0);
}

// (ab|cd) for orbital vectors a, b of atom i and c, d of atom j (components s, px, py, pz).
double contract(const PairResult& r, const double a[4], const double b[4], const double c[4], const double d[4]) {
    double sum = 0.0;
    for (int mu = 1; mu <= 4; ++mu)
        for (int nu = 1; nu <= 4; ++nu)
            for (int la = 1; la <= 4; ++la)
                for (int si = 1; si <= 4; ++si)
                    sum += a[mu - 1] * b[nu - 1] * c[la - 1] * d[si - 1] * r.w(at(mu, nu, la, si));
    return sum;
}

TEST(TwoElectron, RotatedBlocksKeepTheirIdentitiesAndInvariants) {
    useMethod(METHOD_AM1);
    const std::array<double, 3> xj = {0.2, -0.1, 0.3};
    const double R = 1.23;
    const Vec<double, 22> ri = localIntegrals(6, 8, R);
    EXPECT_NEAR(ri(22), 0.5 * (ri(19) - ri(21)), 1e-12);

    const double dirs[][3] = {{1, 0, 0}, {0, 0, 1}, {0.3, -0.5, 0.81}, {-0.7, 0.2, -0.4}, {0.0, -0.6, -0.8}};
    double trace0[3] = {0, 0, 0};
    for (size_t n = 0; n < std::size(dirs); ++n) {
        SCOPED_TRACE(n);
        const double len = std::sqrt(dirs[n][0] * dirs[n][0] + dirs[n][1] * dirs[n][1] + dirs[n][2] * dirs[n][2]);
        double X[3];
        for (int a = 0; a < 3; ++a) X[a] = dirs[n][a] / len;
        const std::array<double, 3> xi = {xj[0] + R * X[0], xj[1] + R * X[1], xj[2] + R * X[2]};
        const PairResult r = rotatePair(6, 8, xi, xj);

        // Two orthonormal pi directions u, v across the axis.
        double t[3] = {0, 0, 0};
        t[std::fabs(X[0]) < 0.6 ? 0 : 1] = 1.0;
        double u[3] = {t[1] * X[2] - t[2] * X[1], t[2] * X[0] - t[0] * X[2], t[0] * X[1] - t[1] * X[0]};
        const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& c : u) c /= lu;
        const double v[3] = {X[1] * u[2] - X[2] * u[1], X[2] * u[0] - X[0] * u[2], X[0] * u[1] - X[1] * u[0]};
        const double S[4] = {1, 0, 0, 0};
        const double O[4] = {0, X[0], X[1], X[2]};
        const double P[4] = {0, u[0], u[1], u[2]};
        const double Q[4] = {0, v[0], v[1], v[2]};
        const double pqpq = contract(r, P, Q, P, Q);
        const double pppp = contract(r, P, P, P, P);
        const double ppqq = contract(r, P, P, Q, Q);
        EXPECT_NEAR(pqpq, 0.5 * (pppp - ppqq), 1e-10);
        // Along the axis and across it the rotated block gives back the local integrals.
        EXPECT_NEAR(contract(r, O, S, S, S), ri(2), 1e-10);
        EXPECT_NEAR(contract(r, P, O, S, P), ri(10), 1e-10);
        EXPECT_NEAR(contract(r, S, P, O, P), ri(15), 1e-10);
        EXPECT_NEAR(contract(r, P, O, P, O), ri(20), 1e-10);
        EXPECT_NEAR(contract(r, S, P, S, Q), 0.0, 1e-10);

        // Traces (px px + py py + pz pz | ...) do not depend on the orientation.
        double trace[3] = {0, 0, 0};
        for (int a = 2; a <= 4; ++a) {
            trace[0] += r.w(at(a, a, 1, 1));
            trace[1] += r.w(at(1, 1, a, a));
            for (int b = 2; b <= 4; ++b) trace[2] += r.w(at(a, a, b, b));
        }
        if (n == 0) {
            for (int k = 0; k < 3; ++k) trace0[k] = trace[k];
            EXPECT_NEAR(trace[0], ri(3) + 2 * ri(4), 1e-12);
        }
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(trace[k], trace0[k], 1e-10);
        EXPECT_NEAR(r.e1b(3) + r.e1b(6) + r.e1b(10), -6.0 * (ri(3) + 2 * ri(4)), 1e-10);
    }
}

// The rotation written out plainly: the whole local tensor (ab|ce) filled from the 22 values,
// each value of atom i's products the sum over a then b of T(mu, a) T(nu, b) (ab|ce), each final
// value the sum over c then e of T(la, c) T(si, e) times those, and the attraction blocks the sum
// of T(mu, a) T(nu, b) K(a, b) over all a, b. The order of every sum is the one that defines the
// rounding of the block.
struct PlainBlocks {
    std::vector<double> w;
    double e1b[10] = {}, e2b[10] = {};
};

PlainBlocks plainRotation(int ni, int nj, const std::array<double, 3>& xi, const std::array<double, 3>& xj) {
    const double d[3] = {xi[0] - xj[0], xi[1] - xj[1], xi[2] - xj[2]};
    PairFrame f;
    pairFrame(ConstVecView(d, 3), f);
    double T[4][4] = {{1, 0, 0, 0}};
    for (int mu = 1; mu <= 3; ++mu) {
        T[mu][1] = f.X(mu);
        T[mu][2] = f.Y(mu);
        T[mu][3] = f.Z(mu);
    }
    Vec<double, 22> ri;
    Mat<double, 4, 2> core;
    REPP(ni, nj, f.R, ri, core);
    enum { s = 0, o = 1, p = 2, q = 3 };
    double L[4][4][4][4] = {};
    const auto put = [&](int a, int b, int c, int e, double v) {
        const int swap[4] = {s, o, q, p};
        for (int variant = 0; variant < 2; ++variant) {
            const int A = variant ? swap[a] : a, B = variant ? swap[b] : b;
            const int C = variant ? swap[c] : c, E = variant ? swap[e] : e;
            L[A][B][C][E] = L[B][A][C][E] = L[A][B][E][C] = L[B][A][E][C] = v;
        }
    };
    const int values[22][4] = {{s, s, s, s}, {s, o, s, s}, {o, o, s, s}, {p, p, s, s}, {s, s, s, o}, {s, o, s, o},
                               {s, p, s, p}, {o, o, s, o}, {p, p, s, o}, {p, o, s, p}, {s, s, o, o}, {s, s, p, p},
                               {s, o, o, o}, {s, o, p, p}, {s, p, o, p}, {o, o, o, o}, {p, p, o, o}, {o, o, p, p},
                               {p, p, p, p}, {p, o, p, o}, {p, p, q, q}, {p, q, p, q}};
    for (int k = 0; k < 22; ++k) put(values[k][0], values[k][1], values[k][2], values[k][3], ri(k + 1));
    const int first[10] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3}, second[10] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3};
    const int nProdI = ni == 1 ? 1 : 10, nProdJ = nj == 1 ? 1 : 10;
    PlainBlocks out;
    for (int ij = 0; ij < nProdI; ++ij) {
        double half[4][4];
        for (int c = 0; c < 4; ++c)
            for (int e = 0; e < 4; ++e) {
                double sum = 0.0;
                for (int a = 0; a < 4; ++a)
                    for (int b = 0; b < 4; ++b) sum += T[first[ij]][a] * T[second[ij]][b] * L[a][b][c][e];
                half[c][e] = sum;
            }
        for (int kl = 0; kl < nProdJ; ++kl) {
            double sum = 0.0;
            for (int c = 0; c < 4; ++c)
                for (int e = 0; e < 4; ++e) sum += T[first[kl]][c] * T[second[kl]][e] * half[c][e];
            out.w.push_back(sum);
        }
    }
    for (int side = 1; side <= 2; ++side) {
        const double K[4][4] = {{core(1, side), core(2, side), 0, 0},
                                {core(2, side), core(3, side), 0, 0},
                                {0, 0, core(4, side), 0},
                                {0, 0, 0, core(4, side)}};
        for (int ij = 0; ij < (side == 1 ? nProdI : nProdJ); ++ij) {
            double sum = 0.0;
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b) sum += T[first[ij]][a] * T[second[ij]][b] * K[a][b];
            (side == 1 ? out.e1b : out.e2b)[ij] = -sum;
        }
    }
    return out;
}

void expectPlainSumsOverTheWholeTensor() {
    useMethod(METHOD_AM1);
    const int pairs[][2] = {{1, 1}, {1, 6}, {6, 1}, {6, 8}, {7, 7}, {9, 16}, {1, 8}, {8, 1}};
    const double dirs[][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0.6, 0.8, 0}, {0.3, -0.5, 0.81}, {-0.7, 0.2, -0.4}};
    const std::array<double, 3> xj = {0.2, -0.1, 0.3};
    for (const auto& pair : pairs)
        for (const auto& dir : dirs)
            for (const double R : {0.74, 1.41, 2.9}) {
                SCOPED_TRACE(std::to_string(pair[0]) + "-" + std::to_string(pair[1]) + " at " + std::to_string(R) +
                             " along " + std::to_string(dir[0]) + " " + std::to_string(dir[1]) + " " +
                             std::to_string(dir[2]));
                const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
                const std::array<double, 3> xi = {xj[0] + R * dir[0] / len, xj[1] + R * dir[1] / len,
                                                  xj[2] + R * dir[2] / len};
                const PlainBlocks expected = plainRotation(pair[0], pair[1], xi, xj);
                const PairResult r = rotatePair(pair[0], pair[1], xi, xj);
                ASSERT_EQ(r.stored, static_cast<int>(expected.w.size()));
                for (int k = 1; k <= r.stored; ++k) EXPECT_TRUE(sameBits(r.w(k), expected.w[k - 1])) << k;
                // The values past an s atom's one product are zero.
                for (int k = 1; k <= 10; ++k) EXPECT_TRUE(sameBits(r.e1b(k), expected.e1b[k - 1])) << k;
                for (int k = 1; k <= 10; ++k) EXPECT_TRUE(sameBits(r.e2b(k), expected.e2b[k - 1])) << k;
            }
}

// ROTATE adds only the terms that hold a local integral, with the products of the frame formed
// once: every value comes out bit for bit as from the plain sums, for s and s-p atoms in either
// place and for pairs along the axes, in the coordinate planes and in general directions.
// Every form of the second transformation the processor runs.
TEST(TwoElectron, RoundsAsThePlainSumsOverTheWholeTensor) {
    test::forEachLaneForm([] { expectPlainSumsOverTheWholeTensor(); });
}

// The same with the portable kernels of the second transformation, whatever the processor runs.
TEST(TwoElectron, PortableKernelsRoundAsThePlainSums) {
    narrowLanesOnly = true;
    expectPlainSumsOverTheWholeTensor();
    narrowLanesOnly = false;
}

TEST(TwoElectron, CoincidentAtomsStoreNothing) {
    useMethod(METHOD_MNDO);
    const PairResult r = rotatePair(6, 1, {1.0, 1.0, 1.0}, {1.001, 1.0, 1.0});  // R^2 = 1E-6
    EXPECT_EQ(r.stored, 0);
    EXPECT_EQ(r.enuc, 0.0);
    EXPECT_EQ(r.e1b(1), 0.0);
}

struct Method {
    int code;
    const char* name;
};

// The core-core repulsion of the methods, evaluated from their formulas with the published
// parameters.
double expectedRepulsion(int method, int ni, int nj, double R) {
    const double zi = ni == 1 ? 1 : ni - 2, zj = nj == 1 ? 1 : nj - 2;  // H, C, N, O core charges
    const double zz = zi * zj;
    if (method == METHOD_MINDO3) {
        auto gamma0 = [](int el) { return el == 1 ? 12.848 : el == 6 ? 10.833 : el == 7 ? 12.377 : 13.985; };
        const double rho = 7.1995 / gamma0(ni) + 7.1995 / gamma0(nj);
        const double gamma = 14.399 / std::sqrt(R * R + rho * rho);
        const int p = std::max(ni, nj), q = std::min(ni, nj);
        double f = 0.0;
        if (p == 1) f = std::exp(-1.48945 * R);
        if (p == 6 && q == 1) f = std::exp(-1.475836 * R);
        if (p == 7 && q == 1) f = 0.58938 * std::exp(-R);
        if (p == 8 && q == 1) f = 0.478901 * std::exp(-R);
        if (p == 6 && q == 6) f = std::exp(-1.371208 * R);
        return zz * gamma + std::fabs((14.399 / R - gamma) * zz * f);
    }
    const ElementRow& a = rowOf(method, ni);
    const ElementRow& b = rowOf(method, nj);
    const double r = R / BOHR;
    const double rho = 0.5 / a.AM + 0.5 / b.AM;
    const double g = 27.21 / std::sqrt(r * r + rho * rho);
    double f = std::exp(-a.ALP * R) + std::exp(-b.ALP * R);
    if (ni + nj == 8 || ni + nj == 9) {  // N-H and O-H: R exp(-alpha_X R) for the heavy atom
        const ElementRow& heavy = ni == 1 ? b : a;
        f += (R - 1.0) * std::exp(-heavy.ALP * R);
    }
    double e = zz * g + std::fabs(zz * g * f);
    const std::vector<GaussianRow>* gs =
        method == METHOD_AM1 ? &AM1_GAUSSIANS : method == METHOD_PM3 ? &PM3_GAUSSIANS : nullptr;
    if (gs)
        for (int el : {ni, nj})
            for (const GaussianRow& t : *gs)
                if (t.el == el) e += zz / R * t.fn1 * std::exp(-t.fn2 * (R - t.fn3) * (R - t.fn3));
    return e;
}

TEST(CoreCore, PairTableOfTheFourMethods) {
    const Method methods[] = {{METHOD_MNDO, "MNDO"}, {METHOD_AM1, "AM1"}, {METHOD_PM3, "PM3"}, {METHOD_MINDO3, "MINDO/3"}};
    struct Pair {
        int ni, nj;
        double R;
    };
    const Pair pairs[] = {{1, 1, 0.74}, {6, 1, 1.09}, {1, 7, 1.01}, {8, 1, 0.96}, {6, 6, 1.54}, {7, 1, 2.3}};
    for (const Method& m : methods) {
        for (const Pair& p : pairs) {
            SCOPED_TRACE(std::string(m.name) + " " + std::to_string(p.ni) + "-" + std::to_string(p.nj) + " at " +
                         std::to_string(p.R));
            useMethod(m.code);
            const PairResult r = rotatePair(p.ni, p.nj, {0.1, 0.2, 0.3}, {0.1 + p.R * 0.6, 0.2 - p.R * 0.8, 0.3});
            EXPECT_NEAR(r.enuc, expectedRepulsion(m.code, p.ni, p.nj, p.R), 1e-9);
            if (m.code == METHOD_MINDO3) {
                EXPECT_EQ(r.stored, 1);
            }
        }
    }
}

// The N-H term of MNDO is what sets N-H apart from a pair of the same exponents without it.
TEST(CoreCore, NitrogenHydrogenTermOnlyForNAndO) {
    useMethod(METHOD_MNDO);
    const double R = 1.3;
    const PairResult nh = rotatePair(7, 1, {0, 0, 0}, {R, 0, 0});
    const PairResult ch = rotatePair(6, 1, {0, 0, 0}, {R, 0, 0});
    const double rb = R / BOHR;
    auto g = [&](double am) { return 27.21 / std::sqrt(rb * rb + std::pow(0.5 / am + 0.5 / 0.4721793, 2)); };
    const double fch = std::exp(-2.54638 * R) + std::exp(-2.5441341 * R);
    EXPECT_NEAR(ch.enuc, 4 * g(0.4494671) * (1 + fch), 1e-10);
    const double fnh = std::exp(-2.861342 * R) * R + std::exp(-2.5441341 * R);
    EXPECT_NEAR(nh.enuc, 5 * g(0.4994487) * (1 + fnh), 1e-10);
}

// A sparkle repels only beyond 1 Angstrom and stores no integrals.
TEST(CoreCore, SparkleBelowAndBeyondOneAngstrom) {
    for (const Method m : {Method{METHOD_MNDO, "MNDO"}, Method{METHOD_MINDO3, "MINDO/3"}}) {
        SCOPED_TRACE(m.name);
        useMethod(m.code);
        const PairResult close = rotatePair(6, 103, {0, 0, 0}, {0.9, 0, 0});
        EXPECT_EQ(close.enuc, 0.0);
        const PairResult apart = rotatePair(6, 103, {0, 0, 0}, {1.1, 0, 0});
        EXPECT_GT(apart.enuc, 0.0);
        if (m.code == METHOD_MNDO) {
            EXPECT_EQ(close.stored, 0);
            EXPECT_EQ(apart.stored, 0);
            const double rb = 1.1 / BOHR;
            const double g = 27.21 / std::sqrt(rb * rb + std::pow(0.5 / 0.4494671 + 0.5 / 0.5, 2));
            const double e = 4 * 2 * g;
            EXPECT_NEAR(apart.enuc, e + e * (std::exp(-2.54638 * 1.1) + std::exp(-1.5 * 1.1)), 1e-10);
            EXPECT_NEAR(apart.e1b(1), -2 * g, 1e-12);  // the carbon electrons feel the sparkle
        } else {
            const double gamma = 14.399 / std::sqrt(1.1 * 1.1 + std::pow(7.1995 / 10.833 + 7.1995 / 10.0, 2));
            const double e = 4 * 2 * gamma;
            EXPECT_NEAR(apart.enuc, e + std::fabs((14.399 / 1.1 - gamma) * 8 * std::exp(-1.5 * 1.1)), 1e-10);
        }
    }
}

TEST(CoreCore, AmOneBoronTakesThePartnersSet) {
    useMethod(METHOD_AM1);
    const double R = 1.19;
    const PairResult bh = rotatePair(5, 1, {0, 0, 0}, {0, R, 0});
    EXPECT_EQ(IDEAS.FN1(5, 1), 0.412253);
    EXPECT_EQ(IDEAS.FN3(5, 2), 1.18622);
    const double rb = R / BOHR;
    const double g = 27.21 / std::sqrt(rb * rb + std::pow(0.5 / 0.3891951 + 0.5 / 0.4721793, 2));
    double e = 3 * g * (1 + std::exp(-2.446909 * R) + std::exp(-2.882324 * R));
    for (const GaussianRow& t : AM1_GAUSSIANS)
        if (t.el == 1) e += 3 / R * t.fn1 * std::exp(-t.fn2 * (R - t.fn3) * (R - t.fn3));
    e += 3 / R * (0.412253 * std::exp(-10.0 * std::pow(R - 0.832586, 2)) - 0.149917 * std::exp(-6.0 * std::pow(R - 1.18622, 2)));
    EXPECT_NEAR(bh.enuc, e, 1e-10);

    rotatePair(6, 5, {0, 0, 0}, {0, 1.5, 0});
    EXPECT_EQ(IDEAS.FN1(5, 1), 0.261751);
    rotatePair(5, 5, {0, 0, 0}, {0, 1.7, 0});
    EXPECT_EQ(IDEAS.FN1(5, 3), -0.07328);
}

// The core-core repulsion of an MNDO, AM1 or PM3 pair as the plain loops wrote it before it was
// tuned (the independent second implementation of the bit-for-bit check below): both
// exponentials, the N-H and O-H terms, then the Gaussian terms of either atom with x <= 25.
double plainMultipoleRepulsion(int ni, int nj, double rij, double g) {
    const bool orbI = NATORB.orbitalCount(ni) > 0;
    const bool orbJ = NATORB.orbitalCount(nj) > 0;
    if (rij < 1.0 && (!orbI || !orbJ)) return 0.0;
    const double expI = std::exp(-ALPHA.ALP(ni) * rij);
    const double expJ = nj == ni ? expI : std::exp(-ALPHA.ALP(nj) * rij);
    double f = expI + expJ;
    if (ni == 24 && nj == 24) f = 2.0 * std::exp(-ALPTM.metalPairAlp(24) * rij);
    if (ni + nj == 8 || ni + nj == 9) {
        if (ni == 7 || ni == 8) f += (rij - 1.0) * expI;
        if (nj == 7 || nj == 8) f += (rij - 1.0) * expJ;
    }
    const double zz = CORE.coreCharge(ni) * CORE.coreCharge(nj);
    const double E = zz * g;
    double repulsion = E + std::fabs(f * E);
    if (MOLMEC.methodCode == METHOD_AM1 || MOLMEC.methodCode == METHOD_PM3)
        for (int pass = 1; pass <= 2; ++pass) {
            const int el = pass == 1 ? ni : nj, partner = pass == 1 ? nj : ni;
            const GaussianCoreTerms t = pairGaussianTerms(el, partner);
            for (int k = 1; k <= 10; ++k) {
                if (t.factor(k) == 0.0) continue;
                const double d = rij - t.centre(k);
                const double x = t.exponent(k) * d * d;
                if (x <= 25.0) repulsion += zz / rij * t.factor(k) * std::exp(-x);
            }
        }
    return repulsion;
}

// ROTATE's core-core repulsion bit for bit as the plain loops, over the pairs of each method
// (boron with its partners' sets, N-H and O-H, like atoms, a sparkle below and beyond 1 Angstrom)
// at ordinary distances and on either side of every Gaussian term's x = 25 edge.
TEST(CoreCore, RoundsAsThePlainLoops) {
    struct Case {
        int method;
        const char* name;
        std::vector<std::array<int, 2>> pairs;
    };
    const Case cases[] = {
        {METHOD_MNDO, "MNDO", {{1, 1}, {7, 1}, {1, 8}, {6, 6}, {5, 1}, {5, 5}, {17, 6}, {6, 103}, {1, 103}}},
        {METHOD_AM1, "AM1", {{1, 1}, {7, 1}, {1, 8}, {6, 6}, {5, 1}, {1, 5}, {6, 5}, {5, 5}, {5, 7}, {8, 8}, {6, 103}}},
        {METHOD_PM3, "PM3", {{1, 1}, {7, 1}, {1, 8}, {8, 1}, {6, 6}, {7, 7}, {6, 7}, {1, 103}}},
    };
    const std::array<double, 3> xj = {0.2, -0.1, 0.3};
    const double dir[3] = {0.3 / 1.0132126, -0.5 / 1.0132126, 0.81 / 1.0132126};
    for (const Case& c : cases) {
        useMethod(c.method);
        for (const auto& pair : c.pairs) {
            const int ni = pair[0], nj = pair[1];
            std::vector<double> distances = {0.9, 1.05, 1.3, 2.2, 3.9, 6.5};
            for (const int el : {ni, nj}) {
                const GaussianCoreTerms t = pairGaussianTerms(el, el == ni ? nj : ni);
                for (int k = 1; k <= 10; ++k) {
                    if (t.factor(k) == 0.0) continue;
                    const double half = std::sqrt(25.0 / t.exponent(k));
                    for (const double edge : {t.centre(k) - half, t.centre(k) + half})
                        if (edge > 0.2)
                            for (const double side : {1.0 - 1e-9, 1.0 + 1e-9}) distances.push_back(edge * side);
                }
            }
            for (const double R : distances) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(ni) + "-" + std::to_string(nj) + " at " +
                             std::to_string(R));
                const std::array<double, 3> xi = {xj[0] + R * dir[0], xj[1] + R * dir[1], xj[2] + R * dir[2]};
                const PairResult r = rotatePair(ni, nj, xi, xj);
                const double d[3] = {xi[0] - xj[0], xi[1] - xj[1], xi[2] - xj[2]};
                const double rij = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                const double g = localIntegrals(ni, nj, rij)(1);
                EXPECT_TRUE(sameBits(r.enuc, plainMultipoleRepulsion(ni, nj, rij, g)));
            }
        }
    }
}

TEST(CoreCore, MindoPairOutsideTheTablesStops) {
    useMethod(METHOD_MINDO3);
    EXPECT_THROW(rotatePair(30, 6, {0, 0, 0}, {2.0, 0, 0}), RunStop);
    EXPECT_THROW(rotatePair(17, 7, {0, 0, 0}, {2.0, 0, 0}), RunStop);  // Cl-N is not in the tables
}

TEST(IntegralScratch, OneRecordPerPairInCallOrder) {
    useMethod(METHOD_MNDO, "ANALYT");
    beginIntegralScratch();
    nameIntegralScratchPair(2, 1);
    rotatePair(6, 1, {0, 0, 0}, {1.1, 0, 0});
    rotatePair(7, 1, {0, 0, 0}, {1.0, 0, 0});  // not named: no record
    nameIntegralScratchPair(3, 1);
    rotatePair(8, 6, {0, 0, 0}, {0, 1.2, 0});
    nameIntegralScratchPair(3, 2);
    rotatePair(8, 8, {0, 0, 0}, {0, 0, 0});  // coincident: no record
    endIntegralScratch();
    nameIntegralScratchPair(4, 1);
    rotatePair(8, 1, {0, 0, 0}, {0.9, 0, 0});  // the file is closed: no record
    rewindIntegralScratch();
    IntegralScratchRecord record;
    ASSERT_TRUE(readIntegralScratch(record));
    EXPECT_EQ(record.localIntegrals(1), localIntegrals(6, 1, 1.1)(1));
    EXPECT_EQ(record.firstAtom, 2);
    EXPECT_EQ(record.secondAtom, 1);
    EXPECT_EQ(record.distance, 1.1);
    ASSERT_TRUE(readIntegralScratch(record));
    EXPECT_EQ(record.localIntegrals(19), localIntegrals(8, 6, 1.2)(19));
    EXPECT_EQ(record.firstAtom, 3);
    EXPECT_FALSE(readIntegralScratch(record));

    // A new evaluation writes from the start again; MINDO/3 writes none.
    beginIntegralScratch();
    nameIntegralScratchPair(2, 1);
    rotatePair(1, 1, {0, 0, 0}, {0.8, 0, 0});
    endIntegralScratch();
    rewindIntegralScratch();
    ASSERT_TRUE(readIntegralScratch(record));
    EXPECT_FALSE(readIntegralScratch(record));
    useMethod(METHOD_MINDO3, "ANALYT");
    beginIntegralScratch();
    nameIntegralScratchPair(2, 1);
    rotatePair(1, 1, {0, 0, 0}, {0.8, 0, 0});
    endIntegralScratch();
    rewindIntegralScratch();
    EXPECT_FALSE(readIntegralScratch(record));

    // Records written in an earlier job are not read in the next.
    useMethod(METHOD_MNDO, "ANALYT");
    beginIntegralScratch();
    nameIntegralScratchPair(2, 1);
    rotatePair(1, 1, {0, 0, 0}, {0.8, 0, 0});
    endIntegralScratch();
    newJob("ANALYT");
    rewindIntegralScratch();
    EXPECT_FALSE(readIntegralScratch(record));
}

}  // namespace
}  // namespace quorb
