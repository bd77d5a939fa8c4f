// DELMOL: the derivatives of the molecular-frame two-electron integrals (ij|kl) of an atom pair
// along one direction, by the product rule over the expressions that make them from the 22
// local integrals and the components of the pair's local frame: each local integral contributes
// its derivative times the frame products, plus its value times the derivative of the products.
// Writes DERIVS (pairIntegralDerivatives; the frame through ROTAT), EXTRA (frame). Reads EXTRA,
// DERIVS.
#include "optimize/analytic.hpp"

namespace quorb {

namespace {

// A value with its derivative along the direction: products follow the product rule.
struct Dual {
    double v = 0.0, d = 0.0;
};
inline Dual operator+(Dual a, Dual b) { return {a.v + b.v, a.d + b.d}; }
inline Dual operator*(Dual a, Dual b) { return {a.v * b.v, a.d * b.v + a.v * b.d}; }

// The frame components of the p orbitals (offset 1..3 = x, y, z) and the local integrals, each
// with its derivative.
struct Frame {
    Vec<Dual, 3> X, Y, Z;
    Vec<Dual, 22> RI;
};

double integralDerivative(const Frame& f, int i, int j, int k, int l);

}  // namespace

void DELMOL(ConstMatView xyz, int I, int J, int NI, int NJ, int firstB, int lastB, int firstA, int lastA, int IX,
            double R, double axisDelta, int& COUNT) {
    DerivsRecord& der = DERIVS;
    const ExtraRecord& extra = EXTRA;
    // Two hydrogen atoms have (ss|ss) only, which needs no frame.
    if (!(NI == 1 && NJ == 1)) ROTAT(xyz, I, J, IX, R, axisDelta, 2);

    Frame f;
    for (int m = 1; m <= 3; ++m) {
        f.X(m) = {extra.frameAxisX(m), der.frameDerivativeX(m)};
        f.Y(m) = {extra.frameAxisY(m), der.frameDerivativeY(m)};
        f.Z(m) = {extra.frameAxisZ(m), der.frameDerivativeZ(m)};
    }
    for (int n = 1; n <= 22; ++n) f.RI(n) = {extra.localIntegrals(n), der.localIntegralDerivatives(n)};

    // B's pairs ij outer, A's pairs kl inner, each i <= j and k <= l; orbital offsets within the
    // atom: 0 s, 1..3 px, py, pz.
    for (int i = firstB; i <= lastB; ++i)
        for (int j = i; j <= lastB; ++j)
            for (int k = firstA; k <= lastA; ++k)
                for (int l = k; l <= lastA; ++l)
                    der.pairIntegralDerivatives(++COUNT) =
                        integralDerivative(f, i - firstB, j - firstB, k - firstA, l - firstA);
}

namespace {

// d(ij|kl) for orbital offsets i <= j of B and k <= l of A (an s offset comes first in a pair).
double integralDerivative(const Frame& f, int i, int j, int k, int l) {
    const Vec<Dual, 22>& RI = f.RI;
    const Vec<Dual, 3>&X = f.X, &Y = f.Y, &Z = f.Z;
    const auto yz = [&](int a, int b) { return Y(a) * Y(b) + Z(a) * Z(b); };
    const int pB = (i > 0) + (j > 0);  // p orbitals in B's pair: 0 ss, 1 sp, 2 pp
    const int pA = (k > 0) + (l > 0);
    Dual w;
    switch (3 * pB + pA) {
        case 0:  // (ss|ss)
            w = RI(1);
            break;
        case 3:  // (sp|ss)
            w = RI(2) * X(j);
            break;
        case 6:  // (pp|ss)
            w = RI(3) * X(i) * X(j) + RI(4) * yz(i, j);
            break;
        case 1:  // (ss|sp)
            w = RI(5) * X(l);
            break;
        case 4:  // (sp|sp)
            w = RI(6) * X(j) * X(l) + RI(7) * yz(j, l);
            break;
        case 7:  // (pp|sp)
            w = RI(8) * X(i) * X(j) * X(l) + RI(9) * yz(i, j) * X(l) +
                RI(10) * (X(i) * yz(j, l) + X(j) * yz(i, l));
            break;
        case 2:  // (ss|pp)
            w = RI(11) * X(k) * X(l) + RI(12) * yz(k, l);
            break;
        case 5:  // (sp|pp)
            w = RI(13) * X(j) * X(k) * X(l) + RI(14) * X(j) * yz(k, l) +
                RI(15) * (Y(j) * (Y(k) * X(l) + X(k) * Y(l)) + Z(j) * (Z(k) * X(l) + X(k) * Z(l)));
            break;
        default:  // (pp|pp)
            w = RI(16) * X(i) * X(j) * X(k) * X(l) + RI(17) * yz(i, j) * X(k) * X(l) +
                RI(18) * X(i) * X(j) * yz(k, l) + RI(19) * (Y(i) * Y(j) * Y(k) * Y(l) + Z(i) * Z(j) * Z(k) * Z(l)) +
                RI(20) * (X(i) * (X(k) * yz(j, l) + X(l) * yz(j, k)) + X(j) * (X(k) * yz(i, l) + X(l) * yz(i, k))) +
                RI(21) * (Y(i) * Y(j) * Z(k) * Z(l) + Z(i) * Z(j) * Y(k) * Y(l)) +
                RI(22) * (Y(i) * Z(j) + Z(i) * Y(j)) * (Y(k) * Z(l) + Z(k) * Y(l));
            break;
    }
    return w.d;
}

}  // namespace
}  // namespace quorb
