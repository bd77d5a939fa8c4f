// The overlap blocks of DIAT bit for bit against a plain, straightforward implementation written
// here as the second method: rotation coefficients filled from zero on every call, SET's auxiliary
// integrals made for every shell pair, B turned by a sign copy, and the Slater expansion summed in
// nested loops with its factors from std::pow each time. The arithmetic of each value (the
// operands and the order of every sum and product) is the program's; only the bookkeeping around
// it (kept tables, reused integrals, skipped fills) differs, so the two must agree exactly, zero
// signs included.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/constants.hpp"
#include "common/integrals.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"
#include "integral_fixture.hpp"

namespace quorb {
namespace {

using namespace testing_integrals;

namespace plain {

// C(n, k) by Pascal's rule.
double binomial(int n, int k) {
    // Starts as row 0 of the triangle. The 13 entries limit n and k to 0..12.
    double row[13] = {1.0};
    // j runs downwards so that row[j - 1] still belongs to the previous row when it is added. For
    // n = 4 the row ends as 1, 4, 6, 4, 1.
    for (int i = 1; i <= n; ++i)
        for (int j = i; j >= 1; --j) row[j] = row[j] + row[j - 1];
    return row[k];
}

double factorial(int n) {
    double f = 1.0;
    for (int i = 1; i <= n; ++i) f = f * i;
    return f;
}

// Returns 0 for an element outside the ranges, such as 2, 10, 11 or 18, and diat then leaves the
// whole block zero.
int principal(int el) {
    if (el == 1) return 1;
    if (el >= 3 && el <= 9) return 2;
    if (el >= 12 && el <= 17) return 3;
    if (el >= 20 && el <= 35) return 4;
    if (el >= 37 && el <= 54) return 5;
    if (el >= 55 && el <= 86) return 6;
    return 0;
}

double angular(int l1, int m1, int p1) {
    if (p1 == 1) {
        if (l1 == 1 && m1 == 1) return 1.0;
        if (l1 == 2 && (m1 == 1 || m1 == 2)) return 1.0;
        if (l1 == 3 && m1 == 1) return 1.5;
        if (l1 == 3 && m1 == 2) return 1.73205;
        if (l1 == 3 && m1 == 3) return 1.224745;
    }
    if (l1 == 3 && m1 == 1 && p1 == 3) return -0.5;
    return 0.0;
}

// A_k(x), the integral of t^k exp(-x t) from 1 to infinity, by upward recursion. x must be
// positive, and a needs room for K + 1 values.
void aInts(double x, int K, double* a) {
    const double ex = std::exp(-x);
    a[0] = ex / x;
    for (int k = 1; k <= K; ++k) a[k] = (k * a[k - 1] + ex) / x;
}

// bintgs: the range rule of the closed formulas; otherwise that of the general expansion.
void bInts(double x, int K, bool bintgs, double* b) {
    const double ax = std::fabs(x);
    // Near zero the recursion would divide by a vanishing x, so the limit at x = 0 is taken: 2/(k
    // + 1) for even k, such as 2/3 for k = 2, and 0 for odd k.
    if (ax <= 1e-6) {
        for (int k = 0; k <= K; ++k) b[k] = (k % 2 == 0) ? 2.0 / (k + 1) : 0.0;
        return;
    }
    // The upward recursion loses digits by cancellation when |x| is small and k is large, so a
    // smaller |x| allows it only up to a smaller K. With bintgs and |x| = 0.8, K = 5 still recurs,
    // while K = 6 takes the series.
    bool recursion = ax > 3.0;
    if (bintgs)
        recursion = recursion || (ax > 2.0 && ax <= 3.0 && K < 11) || (ax > 1.0 && ax <= 2.0 && K < 8) ||
                    (ax > 0.5 && ax <= 1.0 && K < 6);
    if (recursion) {
        const double ex = std::exp(x);
        const double emx = 1.0 / ex;
        b[0] = (ex - emx) / x;
        double sign = 1.0;
        for (int k = 1; k <= K; ++k) {
            sign = -sign;
            // Integration by parts: sign * ex is the boundary term at t = -1 and emx the one at t
            // = +1.
            b[k] = (sign * ex + k * b[k - 1] - emx) / x;
        }
        return;
    }
    // Last power of x kept in the series. Arguments above 3 have already gone through the
    // recursion, so 15 serves 2 < |x| <= 3.
    const int M = ax > 2.0 ? 15 : ax > 1.0 ? 12 : ax > 0.5 ? 7 : 6;
    for (int k = 0; k <= K; ++k) {
        double sum = 0.0, power = 1.0;
        for (int i = 0; i <= M; ++i) {
            // Odd powers of t integrate to zero over [-1, 1], and an even power k + i gives 2/(k +
            // i + 1). The running power must advance on skipped terms too.
            if ((k + i) % 2 == 0) sum += 2.0 * power / (factorial(i) * (k + i + 1));
            power *= -x;
        }
        b[k] = sum;
    }
}

// Overlap of two Slater orbitals in spheroidal coordinates xi and eta, multiplied out into powers
// of both. la, lb and m count from 0, and m may not exceed la or lb. The highest index read in a
// and in b is na + nb, so both arrays need na + nb + 1 entries.
double expansion(int na, int nb, int la, int lb, int m, double za, double zb, double X, const double* a,
                 const double* b) {
    double total = 0.0;
    for (int i = 0; i <= la - m; i += 2)
        for (int j = 0; j <= lb - m; j += 2) {
            const double factor = angular(la + 1, m + 1, i + 1) * angular(lb + 1, m + 1, j + 1);
            if (factor == 0.0) continue;
            // Exponents of the factors (xi + eta), (xi - eta), (1 + xi eta) and (1 - xi eta), in
            // this order. The remaining factor is ((xi^2 - 1)(1 - eta^2))^m.
            const int Na = na - la + i, Nb = nb - lb + j, Ka = la - m - i, Kb = lb - m - j;
            double U = 0.0;
            for (int ii = 0; ii <= Na; ++ii)
                for (int jj = 0; jj <= Nb; ++jj)
                    for (int kk = 0; kk <= Ka; ++kk)
                        for (int ll = 0; ll <= Kb; ++ll)
                            for (int mm = 0; mm <= m; ++mm)
                                for (int nn = 0; nn <= m; ++nn) {
                                    // Collects the minus signs of the expanded factors: jj from
                                    // (xi - eta), ll from (1 - xi eta), m + mm from (xi^2 - 1) and
                                    // nn from (1 - eta^2).
                                    const double sign = ((jj + m + ll + mm + nn) % 2 == 0) ? 1.0 : -1.0;
                                    const double c = sign * binomial(Na, ii) * binomial(Nb, jj) * binomial(Ka, kk) *
                                                     binomial(Kb, ll) * binomial(m, mm) * binomial(m, nn);
                                    // The index of a is the total power of xi in this term, the
                                    // index of b that of eta.
                                    U += c * a[Na + Nb - ii - jj + kk + ll + 2 * mm] * b[ii + jj + kk + ll + 2 * nn];
                                }
            total += factor * U;
        }
    const double root = std::sqrt((2 * la + 1) * (2 * lb + 1) * za * zb / (factorial(2 * na) * factorial(2 * nb)));
    // The powers of two in the normalisation cancel those of the half distance except for 2^(m +
    // 1). For 1s-1s with equal exponents and p = za X, U is A_2 B_0 - A_0 B_2 and the result is
    // exp(-p)(1 + p + p^2/3).
    return total * std::pow(X, na + nb + 1) * std::pow(za, na) * std::pow(zb, nb) / std::pow(2.0, m + 1) * root;
}

struct Aux {
    double a[7], b[7];
    int order1;
};

Aux set(double e1, double e2, int ni, int nj, double X, int kase) {
    Aux s{};
    // Puts the exponent of the lower atomic number first. The argument of A is a sum and does not
    // change, but that of B changes sign, which order1 records for closed.
    if (nj < ni) std::swap(e1, e2);
    s.order1 = nj < ni ? 2 : 1;
    // The highest order J - 1 equals na + nb: kase 2 (1s-2s) gives 3, and kase 6 (two third-period
    // atoms) gives 6, the last entry of the arrays. Entries above it stay zero.
    const int J = kase <= 3 ? kase + 2 : kase + 1;
    aInts(X * (e1 + e2) * 0.5, J - 1, s.a);
    bInts(X * (e2 - e1) * 0.5, J - 1, true, s.b);
    return s;
}

double closed(const Aux& s, int na, int nb, int la, int lb, int m, double zi, double zj, double X) {
    double b[7];
    // expansion expects B at (zi - zj) X / 2. With order1 = 1 set used the opposite argument, and
    // B_k(-x) = (-1)^k B_k(x), so the odd orders change sign; with order1 = 2 the argument already
    // fits.
    for (int k = 0; k <= 6; ++k) b[k] = ((s.order1 == 1 && k % 2 == 1) ? -1.0 : 1.0) * s.b[k];
    return expansion(na, nb, la, lb, m, zi, zj, X, s.a, b);
}

// The index must be below 18. closedLocal uses the class only to skip the zeros and to find the
// period: 1, then 2 to 7, then 8 and above.
int closedClass(int el) {
    static constexpr int table[18] = {0, 1, 0, 2, 2, 3, 4, 5, 6, 7, 0, 8, 8, 8, 9, 10, 11, 12};
    return table[el];
}

// s (1, 1, 1), p-s, s-p, p-p sigma and pi; the last SET's integrals into last.
void closedLocal(int ni, int nj, double R, double S[3][3][3], Aux& last) {
    const ExpontRecord& ex = EXPONT;
    const int ci = closedClass(ni), cj = closedClass(nj);
    // S keeps the zeros of the caller, and last is left as it was.
    if (ci == 0 || cj == 0) return;
    const int na = ci == 1 ? 1 : ci <= 7 ? 2 : 3, nb = cj == 1 ? 1 : cj <= 7 ? 2 : 3;
    const int hi = std::max(na, nb), lo = std::min(na, nb);
    const int kase = lo == 1 ? hi : hi + lo;
    const double X = R / BOHR_ANGSTROM;
    const double zsi = ex.ZS(ni), zpi = ex.ZP(ni), zsj = ex.ZS(nj), zpj = ex.ZP(nj);
    // The order ss, ps, sp, pp matters because last is overwritten each time, and the test
    // compares what remains with SETC. Hydrogen has no p shell, so H-C ends with sp.
    last = set(zsi, zsj, ni, nj, X, kase);
    S[0][0][0] = closed(last, na, nb, 0, 0, 0, zsi, zsj, X);
    if (ni != 1) {
        last = set(zpi, zsj, ni, nj, X, kase);
        S[1][0][0] = closed(last, na, nb, 1, 0, 0, zpi, zsj, X);
    }
    if (nj != 1) {
        last = set(zsi, zpj, ni, nj, X, kase);
        S[0][1][0] = closed(last, na, nb, 0, 1, 0, zsi, zpj, X);
    }
    if (ni != 1 && nj != 1) {
        // Sigma and pi have the same exponents and share one set of integrals.
        last = set(zpi, zpj, ni, nj, X, kase);
        S[1][1][0] = closed(last, na, nb, 1, 1, 0, zpi, zpj, X);
        S[1][1][1] = closed(last, na, nb, 1, 1, 1, zpi, zpj, X);
    }
}

void generalLocal(int ni, int nj, double R, double S[3][3][3]) {
    const ExpontRecord& ex = EXPONT;
    const int na = principal(ni), nb = principal(nj);
    // The floor of 0.3 gives a d shell without an exponent a positive one, so the argument that
    // aInts divides by cannot vanish for a d-d pair.
    const double ua[3] = {ex.ZS(ni), ex.ZP(ni), std::max(ex.ZD(ni), 0.3)};
    const double ub[3] = {ex.ZS(nj), ex.ZP(nj), std::max(ex.ZD(nj), 0.3)};
    // A principal number of 1 gives s, 2 gives s and p, and 3 or more also d. K - 1 is the m of
    // the overlap and cannot exceed either l.
    for (int I = 1; I <= std::min(na, 3); ++I)
        for (int J = 1; J <= std::min(nb, 3); ++J)
            for (int K = 1; K <= std::min(I, J); ++K) {
                const double X = R / BOHR_ANGSTROM;
                const double za = ua[I - 1], zb = ub[J - 1];
                double a[20], b[13];
                aInts((za + zb) * X * 0.5, 19, a);
                bInts((za - zb) * X * 0.5, 12, false, b);
                S[I - 1][J - 1][K - 1] = expansion(na, nb, I - 1, J - 1, K - 1, za, zb, X, a, b);
            }
}

// C[l][component][local axis], every entry zero first.
void coefficients(const double xi[3], const double xj[3], double C[3][5][5], double& R) {
    // Some entries are read by diat but not assigned below, such as d[2][0], d[2][1] and the s
    // entries off the sigma axis.
    for (int l = 0; l < 3; ++l)
        for (int k = 0; k < 5; ++k)
            for (int axis = 0; axis < 5; ++axis) C[l][k][axis] = 0.0;
    const double dx = xj[0] - xi[0], dy = xj[1] - xi[1], dz = xj[2] - xi[2];
    R = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double xy = std::sqrt(dx * dx + dy * dy);
    double CA, SA, CB, SB;
    if (xy >= 1e-10) {
        CA = dx / xy, SA = dy / xy, CB = dz / R, SB = xy / R;
    } else {
        // On the z axis the azimuth is undefined, so the frame follows the sign of dz: for dz =
        // -2, CA = CB = -1 and both sines are 0.
        SA = 0.0, SB = 0.0, CA = dz > 0.0 ? 1.0 : dz < 0.0 ? -1.0 : 0.0, CB = CA;
    }
    // The last index is the local axis: 2 is sigma, 1 and 3 are pi, 0 and 4 are delta. The p
    // components are stored as y, z, x in rows 1, 2, 3.
    C[0][2][2] = 1.0;
    C[1][1][1] = CA, C[1][1][2] = SA * SB, C[1][1][3] = SA * CB;
    C[1][2][1] = 0.0, C[1][2][2] = CB, C[1][2][3] = -SB;
    C[1][3][1] = -SA, C[1][3][2] = CA * SB, C[1][3][3] = CA * CB;
    const double C2A = 2.0 * CA * CA - 1.0, S2A = 2.0 * SA * CA, C2B = 2.0 * CB * CB - 1.0, S2B = 2.0 * SB * CB;
    const double r3 = 0.8660254037841, q3 = 0.5773502691894;
    double(&d)[5][5] = C[2];
    d[0][0] = C2A * CB, d[0][1] = C2A * SB, d[0][2] = r3 * S2A * SB * SB, d[0][3] = 0.5 * S2A * S2B;
    d[0][4] = S2A * CB * CB + 0.5 * S2A * SB * SB;
    d[1][0] = -CA * SB, d[1][1] = CA * CB, d[1][2] = r3 * SA * S2B, d[1][3] = SA * C2B, d[1][4] = -0.5 * SA * S2B;
    d[2][2] = CB * CB - 0.5 * SB * SB, d[2][3] = -r3 * S2B, d[2][4] = 1.5 * q3 * SB * SB;
    d[3][0] = SA * SB, d[3][1] = -SA * CB, d[3][2] = r3 * CA * S2B, d[3][3] = CA * C2B, d[3][4] = -0.5 * CA * S2B;
    d[4][0] = -S2A * CB, d[4][1] = -S2A * SB, d[4][2] = r3 * C2A * SB * SB, d[4][3] = 0.5 * C2A * S2B;
    d[4][4] = C2A * CB * CB + 0.5 * C2A * SB * SB;
}

struct Result {
    double block[9][9] = {};  // [row orbital][column orbital]
    bool closedPath = false;
    Aux last{};
};

Result diat(int ni, int nj, const double xi[3], const double xj[3]) {
    Result out;
    double C[3][5][5], R;
    coefficients(xi, xj, C, R);
    const int na = principal(ni), nb = principal(nj);
    // At these returns the block is all +0 and closedPath is false, so last is not compared. The
    // short-distance limit is the single-precision value, slightly above 0.001.
    if (R >= 10.0 || na == 0 || nb == 0 || R < double(0.001f)) return out;
    double S[3][3][3] = {};
    // One element of 18 or more sends the pair through the general expansion, as in Br-H.
    out.closedPath = ni < 18 && nj < 18;
    if (out.closedPath)
        closedLocal(ni, nj, R, S, out.last);
    else
        generalLocal(ni, nj, R, S);
    // Maps shell and component to the 1-based orbital number; for instance I = 2, K = 2 is orbital
    // 3, py. The zeros lie outside the K range of their shell and are not used.
    static constexpr int position[3][5] = {{0, 0, 1, 0, 0}, {0, 3, 4, 2, 0}, {9, 8, 7, 6, 5}};
    for (int I = 1; I <= std::min(na, 3); ++I)
        for (int J = 1; J <= std::min(nb, 3); ++J) {
            // The local overlaps measure the second atom's angle towards the first atom, while the
            // rotation uses one common axis. This flips p sigma and d pi of the second atom.
            const double a = (J == 2) ? -1.0 : 1.0, b = (J == 3) ? -1.0 : 1.0;
            const double sigma = S[I - 1][J - 1][0], pi = S[I - 1][J - 1][1], delta = S[I - 1][J - 1][2];
            for (int K = 4 - I; K <= 2 + I; ++K)
                for (int L = 4 - J; L <= 2 + J; ++L) {
                    const auto c = [&](int l, int k, int axis) { return C[l - 1][k - 1][axis - 1]; };
                    // The pi and delta terms are added even where they vanish, because adding a
                    // zero can turn -0 into +0 and so affects the bits.
                    out.block[position[I - 1][K - 1] - 1][position[J - 1][L - 1] - 1] =
                        a * sigma * c(I, K, 3) * c(J, L, 3) +
                        b * pi * (c(I, K, 2) * c(J, L, 2) + c(I, K, 4) * c(J, L, 4)) +
                        delta * (c(I, K, 1) * c(J, L, 1) + c(I, K, 5) * c(J, L, 5));
                }
        }
    return out;
}

}  // namespace plain

// Comparing with == would accept +0 for -0.
std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

// Element pairs of each method in both orders (closed formulas with equal and with different s
// and p exponents, a third-period atom, the general expansion with d shells for bromine), mixed
// so that pairs of different periods follow one another; distances over the whole range of the B
// integrals' rules, the 10 Angstrom cut and beyond; directions along each axis both ways and
// general ones.
TEST(OverlapIdentity, BlocksEqualThePlainImplementationBitForBit) {
    struct MethodCase {
        const char* name;
        int method;
        std::vector<int> elements;
    };
    const MethodCase methods[] = {{"MNDO", METHOD_MNDO, {1, 6, 5, 17, 7, 35, 8}},
                                  {"AM1", METHOD_AM1, {6, 1, 8, 5, 7}},
                                  {"PM3", METHOD_PM3, {1, 7, 6, 8}}};
    const double distances[] = {0.1, 0.35, 0.6, 0.9, 1.1, 1.45, 2.0, 2.7, 3.6, 5.0, 7.5, 9.99, 10.0, 12.0};
    const double directions[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},     {0, -1, 0},        {0, 0, 1},
                                    {0, 0, -1}, {0.6, -0.8, 0}, {0.36, 0.48, -0.8}, {-0.5, 0.5, 0.7071067811865476}};
    // Binary fractions, so a step of exactly 10 along an axis is recovered without rounding and
    // meets the cut.
    const double xi[3] = {0.25, -0.5, 0.125};
    for (const MethodCase& mc : methods) {
        useMethod(mc.method);
        EXPONT.ZD(35) = 1.6;  // a d exponent above the floor of 0.3
        // Distance and direction vary inside a fixed pair, so successive calls give DIAT the
        // chance to reuse what it kept, and a change of pair shows whether something stale
        // survives.
        for (const int ni : mc.elements)
            for (const int nj : mc.elements)
                for (const double R : distances)
                    for (const auto& u : directions) {
                        SCOPED_TRACE(std::string(mc.name) + " " + std::to_string(ni) + "-" + std::to_string(nj) +
                                     " at " + std::to_string(R) + " along " + std::to_string(u[0]) + "," +
                                     std::to_string(u[1]) + "," + std::to_string(u[2]));
                        const double xj[3] = {xi[0] + R * u[0], xi[1] + R * u[1], xi[2] + R * u[2]};
                        Mat<double, 9, 9> block;
                        DIAT(ni, nj, ConstVecView(xi, 3), ConstVecView(xj, 3), block);
                        const plain::Result want = plain::diat(ni, nj, xi, xj);
                        int differing = 0;
                        for (int k = 1; k <= 9; ++k)
                            for (int l = 1; l <= 9; ++l)
                                if (bitsOf(block(k, l)) != bitsOf(want.block[k - 1][l - 1])) ++differing;
                        ASSERT_EQ(differing, 0) << "first row s: " << block(1, 1) << " vs " << want.block[0][0];
                        // SETC is compared only where the closed formulas ran. The nominal R is
                        // tested as well, since in an oblique direction rounding may bring the
                        // recomputed distance just below the cut.
                        if (!want.closedPath || R >= 10.0) continue;
                        // SETC holds the integrals of the last shell pair, as other readers would see it.
                        for (int k = 1; k <= 7; ++k) {
                            // All seven entries are compared, so those above the order needed by
                            // the pair must be +0 in SETC too.
                            ASSERT_EQ(bitsOf(SETC.auxiliaryA(k)), bitsOf(want.last.a[k - 1])) << "A" << k - 1;
                            ASSERT_EQ(bitsOf(SETC.auxiliaryB(k)), bitsOf(want.last.b[k - 1])) << "B" << k - 1;
                        }
                        ASSERT_EQ(SETC.setOrder1, want.last.order1);
                    }
    }
}

}  // namespace
}  // namespace quorb
