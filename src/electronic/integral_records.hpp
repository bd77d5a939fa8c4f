// Working records and kernels of the overlap and two-electron integral code, shared by the files
// of that code only (h1elec, diat, setupg, rotate, repp, hcore): the auxiliary integrals of the
// closed overlap formulas (SETC), the local core terms and frame of the current pair (ROTDUM,
// ROTDU2), the metal-pair core exponents (ALPTM), and the routines that the entry points of
// electronic.hpp call among themselves.
#pragma once

#include "common/arrays.hpp"
#include "common/limits.hpp"

namespace quorb {

// Auxiliary integrals of the closed overlap formulas for one pair of exponents.
struct SetcRecord {
    Vec<double, 7> auxiliaryA;  // A_0 .. A_6
    Vec<double, 7> auxiliaryB;  // B_0 .. B_6
    double setExponent1 = 0.0;  // the two Slater exponents in the order used
    double setExponent2 = 0.0;
    int setOrder1 = 1;          // 1, 2 when the order of the call was kept; 2, 1 when swapped
    int setOrder2 = 2;
};
inline SetcRecord SETC{};

// Local electron-core terms of the current pair: column 1 the products (ss), (so), (oo), (pp) of
// atom i in the field of core j; column 2 those of atom j in the field of core i (eV).
struct RotdumRecord {
    Mat<double, 4, 2> pairCoreTerms;
};
inline RotdumRecord ROTDUM{};

// Local frame of the current pair: pairAxisX points from atom j to atom i.
struct Rotdu2Record {
    Vec<double, 3> pairAxisX, pairAxisY, pairAxisZ;
};
inline Rotdu2Record ROTDU2{};

// Core-core exponents of metal pairs (Angstrom^-1). Nothing fills it, so it stays zero.
struct AlptmRecord {
    Vec<double, ELEMENT_TABLE_SIZE> metalPairAlp;
};
inline AlptmRecord ALPTM{};

// Local overlaps of one atom pair: (shell of atom i, shell of atom j, m + 1), shells 1 = s,
// 2 = p, 3 = d; m + 1 = 1 sigma, 2 pi, 3 delta.
using LocalOverlaps = Mat<double, 3, 9>;
inline double& localOverlap(LocalOverlaps& s, int I, int J, int K) { return s(I, J + 3 * (K - 1)); }

/// Overlaps of the orbitals of two atoms in the molecular frame (9 x 9, orbital order s, px, py,
/// pz, x2-y2, xz, z2, yz, xy); elements not computed are 0. xi, xj in Angstrom.
void DIAT(int ni, int nj, ConstVecView xi, ConstVecView xj, MatView block);
/// Local-frame overlap of Slater orbitals (na, la1-1, m1-1) with exponent za on atom 1 and
/// (nb, lb1-1, m1-1) with exponent zb on atom 2; distance in Angstrom.
double SS(int na, int nb, int la1, int lb1, int m1, double za, double zb, double distance);
/// b out: B_0(x) .. B_12(x) in b(1) .. b(13)
void BFN(double x, VecView b);
/// s and p local overlaps of two atoms below argon by the closed formulas; distance in Angstrom.
void DIAT2(int ni, double zsi, double zpi, double distance, int nj, double zsj, double zpj,
           LocalOverlaps& local);
/// Fills SETC for one pair of exponents; distance in bohr.
void SET(double exponent1, double exponent2, int ni, int nj, double distanceBohr, int closedFormulaCase);
/// auxiliaryA of SETC = A_0(x) .. A_K(x)
void AINTGS(double x, int K);
/// auxiliaryB of SETC = B_0(x) .. B_K(x)
void BINTGS(double x, int K);
/// Overlaps of the six-Gaussian expansions (s and p, molecular frame) into block.
/// distance  in: Angstrom; out: the squared distance in bohr^2
void GOVER(int ni, int nj, ConstVecView xi, ConstVecView xj, double& distance, MatView block);

/// The local Slater overlap expansion with the auxiliary integrals given: a(k+1) = A_k(p) and
/// b(k+1) = B_k(pt) with p = (za + zb) X / 2, pt = (za - zb) X / 2; la, lb, m 0-based, X bohr.
double slaterOverlapExpansion(int na, int nb, int la, int lb, int m, double za, double zb,
                              double distanceBohr, ConstVecView a, ConstVecView b);

/// Stops the run when a MINDO/3 pair of two atoms with orbitals has no pair parameters (an
/// element above 17 or a pair the tables lack). Returns the pair index when the pair is inside
/// the tables, 0 otherwise.
int mindoPairIndex(int ni, int nj);

/// True when the element has p orbitals (it takes part in two-centre integrals with them).
bool hasPOrbitals(int el);

}  // namespace quorb
