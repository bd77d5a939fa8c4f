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
// with its derivative, and the products of two orbitals' components that the expressions share:
// XX(m, n) = X_m X_n, C(m, n) = Y_m Y_n + Z_m Z_n, YY, ZZ, and S(m, n) = Y_m Z_n + Z_m Y_n.
struct Frame {
    Vec<Dual, 3> X, Y, Z;
    Vec<Dual, 22> RI;
    Mat<Dual, 3, 3> XX, C, YY, ZZ, S;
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
    const bool pOrbitals = lastB > firstB || lastA > firstA;
    for (int m = 1; m <= (pOrbitals ? 3 : 0); ++m)
        for (int n = 1; n <= 3; ++n) {
            f.XX(m, n) = f.X(m) * f.X(n);
            f.YY(m, n) = f.Y(m) * f.Y(n);
            f.ZZ(m, n) = f.Z(m) * f.Z(n);
            f.C(m, n) = f.YY(m, n) + f.ZZ(m, n);
            f.S(m, n) = f.Y(m) * f.Z(n) + f.Z(m) * f.Y(n);
        }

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

// d(ij|kl) for orbital offsets i <= j of B and k <= l of A (an s offset comes first in a pair),
// with X_i for X(i) and so on:
//   (ss|ss) RI1                     (sp|ss) RI2 X_j
//   (pp|ss) RI3 X_i X_j + RI4 (Y_i Y_j + Z_i Z_j)
//   (ss|sp) RI5 X_l                 (sp|sp) RI6 X_j X_l + RI7 (Y_j Y_l + Z_j Z_l)
//   (pp|sp) RI8 X_i X_j X_l + RI9 (Y_i Y_j + Z_i Z_j) X_l + RI10 (X_i (Y_j Y_l + Z_j Z_l) + X_j (Y_i Y_l + Z_i Z_l))
//   (ss|pp) RI11 X_k X_l + RI12 (Y_k Y_l + Z_k Z_l)
//   (sp|pp) RI13 X_j X_k X_l + RI14 X_j (Y_k Y_l + Z_k Z_l) + RI15 (Y_j (Y_k X_l + X_k Y_l) + Z_j (Z_k X_l + X_k Z_l))
//   (pp|pp) RI16 X_i X_j X_k X_l + RI17 (Y_i Y_j + Z_i Z_j) X_k X_l + RI18 X_i X_j (Y_k Y_l + Z_k Z_l)
//           + RI19 (Y_i Y_j Y_k Y_l + Z_i Z_j Z_k Z_l)
//           + RI20 (X_i (X_k (Y_j Y_l + Z_j Z_l) + X_l (Y_j Y_k + Z_j Z_k)) + X_j (X_k (Y_i Y_l + Z_i Z_l) + X_l (Y_i Y_k + Z_i Z_k)))
//           + RI21 (Y_i Y_j Z_k Z_l + Z_i Z_j Y_k Y_l) + RI22 (Y_i Z_j + Z_i Y_j) (Y_k Z_l + Z_k Y_l)
// written below with the shared products of Frame (the RI15 part is X_l C_jk + X_k C_jl).
double integralDerivative(const Frame& f, int i, int j, int k, int l) {
    const Vec<Dual, 22>& RI = f.RI;
    const Vec<Dual, 3>& X = f.X;
    const Mat<Dual, 3, 3>&XX = f.XX, &C = f.C, &YY = f.YY, &ZZ = f.ZZ, &S = f.S;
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
            w = RI(3) * XX(i, j) + RI(4) * C(i, j);
            break;
        case 1:  // (ss|sp)
            w = RI(5) * X(l);
            break;
        case 4:  // (sp|sp)
            w = RI(6) * XX(j, l) + RI(7) * C(j, l);
            break;
        case 7:  // (pp|sp)
            w = (RI(8) * XX(i, j) + RI(9) * C(i, j)) * X(l) + RI(10) * (X(i) * C(j, l) + X(j) * C(i, l));
            break;
        case 2:  // (ss|pp)
            w = RI(11) * XX(k, l) + RI(12) * C(k, l);
            break;
        case 5:  // (sp|pp)
            w = X(j) * (RI(13) * XX(k, l) + RI(14) * C(k, l)) + RI(15) * (X(l) * C(j, k) + X(k) * C(j, l));
            break;
        default:  // (pp|pp)
            w = (RI(16) * XX(i, j) + RI(17) * C(i, j)) * XX(k, l) + RI(18) * XX(i, j) * C(k, l) +
                RI(19) * (YY(i, j) * YY(k, l) + ZZ(i, j) * ZZ(k, l)) +
                RI(20) * (X(i) * (X(k) * C(j, l) + X(l) * C(j, k)) + X(j) * (X(k) * C(i, l) + X(l) * C(i, k))) +
                RI(21) * (YY(i, j) * ZZ(k, l) + ZZ(i, j) * YY(k, l)) + RI(22) * S(i, j) * S(k, l);
            break;
    }
    return w.d;
}

}  // namespace
}  // namespace quorb
