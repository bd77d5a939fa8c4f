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

// The factors of one pair ij of B that the expressions of all of A's pairs kl share, with the
// local integrals folded in (offsets i <= j; m = 1..3 a p orbital of A):
//   ss: a1 = RI1, a5 = RI5, a11 = RI11, a12 = RI12
//   sp: b2 = RI2 X_j, b6(m) = RI6 X_j X_m + RI7 C_jm, b13 = RI13 X_j, b14 = RI14 X_j,
//       b15(m) = RI15 C_jm
//   pp: c3 = RI3 XX_ij + RI4 C_ij, c8 = RI8 XX_ij + RI9 C_ij, c10(m) = RI10 (X_i C_jm + X_j C_im),
//       c16 = RI16 XX_ij + RI17 C_ij, c18 = RI18 XX_ij, cYY = RI19 YY_ij + RI21 ZZ_ij,
//       cZZ = RI19 ZZ_ij + RI21 YY_ij, c20(m) = RI20 (X_i C_jm + X_j C_im), c22 = RI22 S_ij
struct PairFactors {
    int p = 0;  // p orbitals in the pair: 0 ss, 1 sp, 2 pp
    Dual a1, a5, a11, a12;
    Dual b2, b13, b14;
    Vec<Dual, 3> b6, b15;
    Dual c3, c8, c16, c18, cYY, cZZ, c22;
    Vec<Dual, 3> c10, c20;
};

void factorsOf(const Frame& f, int i, int j, PairFactors& q);
double integralDerivative(const Frame& f, const PairFactors& q, int k, int l);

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
    PairFactors q;
    for (int i = firstB; i <= lastB; ++i)
        for (int j = i; j <= lastB; ++j) {
            factorsOf(f, i - firstB, j - firstB, q);
            for (int k = firstA; k <= lastA; ++k)
                for (int l = k; l <= lastA; ++l)
                    der.pairIntegralDerivatives(++COUNT) = integralDerivative(f, q, k - firstA, l - firstA);
        }
}

namespace {

void factorsOf(const Frame& f, int i, int j, PairFactors& q) {
    const Vec<Dual, 22>& RI = f.RI;
    const Vec<Dual, 3>& X = f.X;
    const Mat<Dual, 3, 3>&XX = f.XX, &C = f.C, &YY = f.YY, &ZZ = f.ZZ, &S = f.S;
    q.p = (i > 0) + (j > 0);
    if (q.p == 0) {
        q.a1 = RI(1);
        q.a5 = RI(5);
        q.a11 = RI(11);
        q.a12 = RI(12);
    } else if (q.p == 1) {
        q.b2 = RI(2) * X(j);
        q.b13 = RI(13) * X(j);
        q.b14 = RI(14) * X(j);
        for (int m = 1; m <= 3; ++m) {
            q.b6(m) = RI(6) * XX(j, m) + RI(7) * C(j, m);
            q.b15(m) = RI(15) * C(j, m);
        }
    } else {
        q.c3 = RI(3) * XX(i, j) + RI(4) * C(i, j);
        q.c8 = RI(8) * XX(i, j) + RI(9) * C(i, j);
        q.c16 = RI(16) * XX(i, j) + RI(17) * C(i, j);
        q.c18 = RI(18) * XX(i, j);
        q.cYY = RI(19) * YY(i, j) + RI(21) * ZZ(i, j);
        q.cZZ = RI(19) * ZZ(i, j) + RI(21) * YY(i, j);
        q.c22 = RI(22) * S(i, j);
        for (int m = 1; m <= 3; ++m) {
            const Dual mixed = X(i) * C(j, m) + X(j) * C(i, m);
            q.c10(m) = RI(10) * mixed;
            q.c20(m) = RI(20) * mixed;
        }
    }
}

// d(ij|kl) for offsets k <= l of A (an s offset comes first in a pair), from the factors of B's
// pair ij; the expressions, with X_i for X(i) and so on:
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
// The RI15 part is X_l C_jk + X_k C_jl and the RI20 part X_k (X_i C_jl + X_j C_il) + X_l (X_i C_jk +
// X_j C_ik), which is how the factors take them.
double integralDerivative(const Frame& f, const PairFactors& q, int k, int l) {
    const Vec<Dual, 3>& X = f.X;
    const Mat<Dual, 3, 3>&XX = f.XX, &C = f.C, &YY = f.YY, &ZZ = f.ZZ, &S = f.S;
    const int pA = (k > 0) + (l > 0);  // p orbitals in A's pair
    Dual w;
    switch (3 * q.p + pA) {
        case 0: w = q.a1; break;                                // (ss|ss)
        case 1: w = q.a5 * X(l); break;                         // (ss|sp)
        case 2: w = q.a11 * XX(k, l) + q.a12 * C(k, l); break;  // (ss|pp)
        case 3: w = q.b2; break;                                // (sp|ss)
        case 4: w = q.b6(l); break;                             // (sp|sp)
        case 5:                                                 // (sp|pp)
            w = q.b13 * XX(k, l) + q.b14 * C(k, l) + X(l) * q.b15(k) + X(k) * q.b15(l);
            break;
        case 6: w = q.c3; break;                                // (pp|ss)
        case 7: w = q.c8 * X(l) + q.c10(l); break;              // (pp|sp)
        default:                                                // (pp|pp)
            w = q.c16 * XX(k, l) + q.c18 * C(k, l) + q.cYY * YY(k, l) + q.cZZ * ZZ(k, l) + q.c22 * S(k, l) +
                X(k) * q.c20(l) + X(l) * q.c20(k);
            break;
    }
    return w.d;
}

}  // namespace
}  // namespace quorb
