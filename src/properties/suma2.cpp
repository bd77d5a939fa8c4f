// SUMA2, ASUM, CSUM, DSUM: the self-energy sums of the outer-valence Green's function for one
// level p over the occupied window O and the empty window V of PEREM, from the M.O. integrals of
// the canonical list and the orbital energies. The second-order sums and the C and D terms depend
// on the trial energy, the A terms do not. Writes SUMA (all but greenTolerance), ASMA, CSUC, DSMD.
// Reads PEREM, VECTOR (alphaEnergies), DOD.
#include "common/scf.hpp"
#include "properties/green.hpp"
#include "properties/green_records.hpp"

namespace quorb {

namespace {

// The level, the windows and the integral and energy look-ups of one sum.
struct Sums {
    // The list and the energies are held by view and reference, so this struct owns no data and
    // both must outlive it. Each routine builds its own instance and drops it on return.
    ConstVecView G;
    const Vec<double, MAX_ORBITALS>& e;
    int p, o1, o2, v1, v2;  // O = o1..o2, V = v1..v2

    // The level and windows are copied from PEREM here, so PEREM must be filled before any of the
    // sums is called. O holds sumLimit + 1 orbitals: with sumOccupiedCount 10, sumLimit 3 and
    // sumVirtualCount 4, O is 7..10 and V is 11..14. With sumVirtualCount 0, v2 is v1 - 1, the
    // loops over V do not run and the sums stay 0.
    explicit Sums(ConstVecView list)
        : G(list), e(VECTOR.alphaEnergies), p(PEREM.sumTargetOrbital), o1(PEREM.sumOccupiedCount - PEREM.sumLimit),
          o2(PEREM.sumOccupiedCount), v1(PEREM.sumOccupiedCount + 1),
          v2(PEREM.sumOccupiedCount + PEREM.sumVirtualCount) {}
    double g(int i, int j, int k, int l) const { return greenIntegral(G, i, j, k, l); }
    // e(x) + e(y) - e(z) - e(w)
    double delta(int x, int y, int z, int w) const { return e(x) + e(y) - e(z) - e(w); }
};

// The shape shared by the D terms.
double dTerm(double s, double t, double X, double Y, double Z, double W) {
    // Each pair (s, t), (X, Y), (Z, W) is an integral and its partner with two indices
    // interchanged. The order inside a pair matters: s X Z has weight 4 but t X Z has weight -2.
    // With all six arguments 1 the result is (2 - 1) + (-1 - 1) = -1.
    return (X * (4.0 * s - 2.0 * t) + Y * (t - 2.0 * s)) * Z + (X * (t - 2.0 * s) + Y * (s - 2.0 * t)) * W;
}

}  // namespace

// N is the length of the integral list, not a number of orbitals. omega must be in the unit of the
// orbital energies, since it is added to them.
void SUMA2(ConstVecView G, int N, double omega) {
    SumaRecord& s = SUMA;
    const Sums z(ConstVecView(G.p, N));
    const int p = z.p;
    double term2 = 0.0;
    for (int a = z.v1; a <= z.v2; ++a)
        for (int j = z.o1; j <= z.o2; ++j)
            for (int k = z.o1; k <= z.o2; ++k) {
                // j and k each run over all of O, so a pair j, k is met in both orders. For j = k
                // the interchanged integral equals x and the numerator reduces to x squared.
                const double x = z.g(p, j, a, k);
                // The pole of a term lies at omega = e(j) + e(k) - e(a): with energies -10, -12
                // and 2 that is -24.
                term2 += x * (2.0 * x - z.g(p, k, a, j)) / (omega + z.e(a) - z.e(j) - z.e(k));
            }
    double term3 = 0.0;
    for (int i = z.v1; i <= z.v2; ++i)
        for (int j = z.v1; j <= z.v2; ++j)
            for (int k = z.o1; k <= z.o2; ++k) {
                const double x = z.g(p, i, j, k);
                // Two empty levels and one occupied one put these poles at e(i) + e(j) - e(k), for
                // example 2 + 3 + 10 = 15.
                term3 += x * (2.0 * x - z.g(p, j, i, k)) / (omega + z.e(k) - z.e(i) - z.e(j));
            }
    s.secondOrderTerm2 = term2;
    s.secondOrderTerm3 = term3;
    s.secondOrderSum = term2 + term3;
}

// No trial energy enters, so one call serves every omega as long as the level, the windows and the
// integrals stay the same.
void ASUM(ConstVecView G, int N) {
    AsmaRecord& a = ASMA;
    const Sums z(ConstVecView(G.p, N));
    const int p = z.p;

    double A1 = 0.0;
    for (int i = z.v1; i <= z.v2; ++i)
        for (int j = z.v1; j <= z.v2; ++j)
            for (int k = z.o1; k <= z.o2; ++k)
                for (int l = z.o1; l <= z.o2; ++l) {
                    // u and d1 do not depend on m, so they are formed once outside the innermost
                    // loop.
                    const double u = 2.0 * z.g(i, l, j, k) - z.g(i, k, j, l);
                    // Occupied minus empty energies: -10 - 12 - 2 - 3 = -27. The value is negative
                    // whenever the occupied levels lie below the empty ones.
                    const double d1 = z.delta(k, l, i, j);
                    for (int m = z.o1; m <= z.o2; ++m)
                        A1 += (2.0 * z.g(p, p, l, m) - z.g(p, l, p, m)) * u * z.g(i, m, j, k) /
                              (d1 * z.delta(k, m, i, j));
                }
    // The counterpart of A1 with the innermost index in V: l takes the place of k in the second
    // denominator.
    double A2 = 0.0;
    for (int j = z.v1; j <= z.v2; ++j)
        for (int k = z.v1; k <= z.v2; ++k)
            for (int h = z.o1; h <= z.o2; ++h)
                for (int q = z.o1; q <= z.o2; ++q) {
                    const double u = 2.0 * z.g(j, h, k, q) - z.g(k, h, j, q);
                    const double d1 = z.delta(h, q, j, k);
                    for (int l = z.v1; l <= z.v2; ++l)
                        A2 += (2.0 * z.g(p, p, k, l) - z.g(p, k, p, l)) * u * z.g(j, h, l, q) /
                              (d1 * z.delta(h, q, j, l));
                }
    double A3 = 0.0;
    for (int k = z.v1; k <= z.v2; ++k)
        for (int l = z.v1; l <= z.v2; ++l)
            for (int n = z.o1; n <= z.o2; ++n)
                for (int b = z.o1; b <= z.o2; ++b) {
                    const double u = 2.0 * z.g(k, b, l, n) - z.g(k, n, l, b);
                    const double d1 = z.delta(b, n, k, l);
                    // The second denominator here spans a single occupied-empty pair, b and m,
                    // instead of two pairs.
                    for (int m = z.v1; m <= z.v2; ++m)
                        A3 += (2.0 * z.g(p, p, m, b) - z.g(p, m, p, b)) * u * z.g(k, m, l, n) /
                              (d1 * (z.e(b) - z.e(m)));
                }
    double A5 = 0.0;
    for (int l = z.v1; l <= z.v2; ++l)
        for (int m = z.v1; m <= z.v2; ++m)
            for (int c = z.o1; c <= z.o2; ++c)
                for (int d = z.o1; d <= z.o2; ++d) {
                    const double u = 2.0 * z.g(l, d, m, c) - z.g(l, c, m, d);
                    const double d1 = z.delta(c, d, l, m);
                    // The loop index g is an occupied orbital; z.g remains the integral look-up.
                    for (int g = z.o1; g <= z.o2; ++g)
                        A5 += (2.0 * z.g(p, p, m, g) - z.g(p, m, p, g)) * u * z.g(l, d, c, g) /
                              (d1 * (z.e(g) - z.e(m)));
                }
    // The signs are applied only on storing. A3 and A5 fill two slots each, so a sum over the six
    // slots counts them twice.
    a.thirdOrderA(1) = -A1;
    a.thirdOrderA(2) = A2;
    a.thirdOrderA(3) = A3;
    a.thirdOrderA(4) = A3;
    a.thirdOrderA(5) = -A5;
    a.thirdOrderA(6) = -A5;
}

void CSUM(ConstVecView G, int N, double omega) {
    CsucRecord& c = CSUC;
    const Sums z(ConstVecView(G.p, N));
    const int p = z.p;
    const double w = omega;

    // The costliest C sum when V is the larger window, with four indices in V and one in O: four
    // orbitals in each window give 1024 innermost terms. Dividing by the first denominator already
    // in u keeps that division out of the two inner loops.
    double C1 = 0.0;
    for (int i = z.v1; i <= z.v2; ++i)
        for (int j = z.v1; j <= z.v2; ++j)
            for (int m = z.o1; m <= z.o2; ++m) {
                const double u = (2.0 * z.g(p, i, j, m) - z.g(p, j, i, m)) / (w + z.e(m) - z.e(i) - z.e(j));
                for (int k = z.v1; k <= z.v2; ++k)
                    for (int l = z.v1; l <= z.v2; ++l)
                        C1 += u * z.g(i, k, j, l) * z.g(p, k, l, m) / (w + z.e(m) - z.e(k) - z.e(l));
            }
    // Only the first denominator contains w; the second is a plain difference of orbital energies.
    double C2 = 0.0;
    for (int i = z.v1; i <= z.v2; ++i)
        for (int j = z.v1; j <= z.v2; ++j)
            for (int k = z.o1; k <= z.o2; ++k) {
                const double u = (2.0 * z.g(p, i, j, k) - z.g(p, j, i, k)) / (w + z.e(k) - z.e(i) - z.e(j));
                for (int l = z.o1; l <= z.o2; ++l)
                    for (int m = z.o1; m <= z.o2; ++m)
                        C2 += u * z.g(i, l, j, m) * z.g(p, l, k, m) / z.delta(l, m, i, j);
            }
    // C2 with the roles of O and V exchanged.
    double C4 = 0.0;
    for (int i = z.v1; i <= z.v2; ++i)
        for (int l = z.o1; l <= z.o2; ++l)
            for (int m = z.o1; m <= z.o2; ++m) {
                const double u = (2.0 * z.g(p, l, i, m) - z.g(p, m, i, l)) / (w + z.e(i) - z.e(l) - z.e(m));
                for (int j = z.v1; j <= z.v2; ++j)
                    for (int k = z.v1; k <= z.v2; ++k)
                        C4 += u * z.g(j, l, k, m) * z.g(p, j, i, k) / z.delta(l, m, j, k);
            }
    // C1 with the roles of O and V exchanged; both denominators contain w, and the minus sign is
    // added on storing.
    double C6 = 0.0;
    for (int a = z.v1; a <= z.v2; ++a)
        for (int k = z.o1; k <= z.o2; ++k)
            for (int l = z.o1; l <= z.o2; ++l) {
                const double u = (2.0 * z.g(p, k, a, l) - z.g(p, l, a, k)) / (w + z.e(a) - z.e(k) - z.e(l));
                for (int i = z.o1; i <= z.o2; ++i)
                    for (int j = z.o1; j <= z.o2; ++j)
                        C6 += u * z.g(i, k, j, l) * z.g(p, i, a, j) / (w + z.e(a) - z.e(i) - z.e(j));
            }
    c.thirdOrderC(1) = C1;
    c.thirdOrderC(2) = C2;
    c.thirdOrderC(3) = C2;
    c.thirdOrderC(4) = C4;
    c.thirdOrderC(5) = C4;
    c.thirdOrderC(6) = -C6;
}

void DSUM(ConstVecView G, int N, double omega) {
    DsmdRecord& d = DSMD;
    const Sums z(ConstVecView(G.p, N));
    const int p = z.p;
    const double w = omega;

    // D1 and D2 run over the same ranges, three indices in V and two in O, and so share one loop
    // nest.
    double D1 = 0.0, D2 = 0.0;
    for (int i = z.v1; i <= z.v2; ++i)
        for (int j = z.v1; j <= z.v2; ++j)
            for (int k = z.v1; k <= z.v2; ++k)
                for (int l = z.o1; l <= z.o2; ++l)
                    for (int m = z.o1; m <= z.o2; ++m) {
                        // The six integrals go to dTerm as three pairs, and exchanging the two
                        // members of a pair changes the weights. Both denominators depend on w.
                        D1 += dTerm(z.g(p, j, k, m), z.g(p, k, j, m), z.g(i, l, k, m), z.g(i, k, l, m), z.g(p, j, i, l),
                                    z.g(p, i, j, l)) /
                              ((w + z.e(l) - z.e(i) - z.e(j)) * (w + z.e(m) - z.e(j) - z.e(k)));
                        // One denominator is free of w here, as in C2.
                        D2 += dTerm(z.g(p, k, j, m), z.g(p, m, j, k), z.g(i, l, j, m), z.g(i, m, j, l), z.g(p, k, i, l),
                                    z.g(p, i, k, l)) /
                              (z.delta(l, m, i, j) * (w + z.e(l) - z.e(i) - z.e(k)));
                    }
    // Here two indices lie in V and three in O, the reverse of D1 and D2.
    double D4 = 0.0, D6 = 0.0;
    for (int i = z.v1; i <= z.v2; ++i)
        for (int j = z.v1; j <= z.v2; ++j)
            for (int k = z.o1; k <= z.o2; ++k)
                for (int l = z.o1; l <= z.o2; ++l)
                    for (int m = z.o1; m <= z.o2; ++m) {
                        D4 += dTerm(z.g(p, m, j, k), z.g(p, j, k, m), z.g(i, l, j, k), z.g(i, k, j, l), z.g(p, m, i, l),
                                    z.g(p, l, i, m)) /
                              ((w + z.e(i) - z.e(l) - z.e(m)) * z.delta(k, l, i, j));
                        D6 += dTerm(z.g(p, m, j, l), z.g(p, l, j, m), z.g(i, k, j, l), z.g(i, j, k, l), z.g(p, m, i, k),
                                    z.g(p, k, i, m)) /
                              ((w + z.e(i) - z.e(k) - z.e(m)) * (w + z.e(j) - z.e(l) - z.e(m)));
                    }
    // As with C, the second and fourth sums are stored twice and the sixth changes sign.
    d.thirdOrderD(1) = D1;
    d.thirdOrderD(2) = D2;
    d.thirdOrderD(3) = D2;
    d.thirdOrderD(4) = D4;
    d.thirdOrderD(5) = D4;
    d.thirdOrderD(6) = -D6;
}

}  // namespace quorb
