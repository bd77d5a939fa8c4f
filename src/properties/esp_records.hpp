// Records of the charges fitted to the electrostatic potential, shared by the surface generators,
// the potential at the points, the Gaussian integral kernels and the fit: the atoms as the surface
// code sees them (ABC), the point count (POTESP), the sampling points and potentials (ESPWRK, the
// areas the fit would take from the shared work record, held here in arrays of their own), the
// Gaussian primitives and the Boys table (ESPC), the grouped orbital order (INDX), the bordered
// fit (ESPF) and the per-pair work of the kernels (X, here XWORK, and FP). Every calculation fills them afresh.
#pragma once

#include <array>

#include "common/arrays.hpp"
#include "common/limits.hpp"

namespace quorb {

constexpr int MAX_ESP_POINTS = 50000;                      // sampling points of one calculation
constexpr int MAX_ESP_TERMS = 6;                           // Gaussian terms per orbital (STO-6G)
constexpr int MAX_ESP_PRIMITIVES = MAX_ORBITALS * MAX_ESP_TERMS;  // 900
constexpr int ESP_FIT_ORDER = MAX_ATOMS + 4;               // bordered matrix: atoms, charge, dipole
constexpr int BOYS_HIGHEST_ORDER = 8;                      // F_0 .. F_8 tabulated
constexpr int BOYS_LAST_POINT = 820;                       // T = 0, 0.05, ..., 41.0
constexpr double BOYS_TABLE_STEP = 0.05;

struct PotespRecord {
    int surfacePointCount = 0;  // points stored so far in espPoints
};
inline PotespRecord POTESP{};

struct AbcRecord {
    Mat<double, 3, MAX_ATOMS> espAtomCoordinates;  // Angstrom, the real atoms in input order
    Vec<int, MAX_ATOMS> espAtomNumber;             // atomic number of every non-dummy geometry atom
    int espAtomCount = 0;
};
inline AbcRecord ABC{};

struct EspwrkRecord {
    Mat<double, 3, MAX_ESP_POINTS> espPoints;        // x, y, z of each point, Angstrom
    Vec<double, MAX_ATOMS> scaledRadius;             // scaled van der Waals radius per atom, Angstrom
    Vec<int, MAX_ATOMS> atomSurfaceFlag;             // 2: the atom carries points and is a neighbour
    Vec<double, MAX_ESP_POINTS> electronicPotential;  // electronic term at each point, hartree/electron
    Vec<double, MAX_ESP_POINTS> espPotential;        // total potential at each point, hartree/electron
};
inline EspwrkRecord ESPWRK{};

struct EspcRecord {
    // The Gaussian primitives of the basis, grouped (s, then px, py, pz) after the build.
    Vec<double, MAX_ESP_PRIMITIVES> primitiveCoefficient;  // contraction coefficient, normalisation included
    Vec<double, MAX_ESP_PRIMITIVES> primitiveX, primitiveY, primitiveZ;  // centre, bohr
    Vec<int, MAX_ESP_PRIMITIVES> primitiveL;               // 0 s, 1 p
    Vec<int, MAX_ESP_PRIMITIVES> primitiveAxis;            // 1, 2, 3 for px, py, pz; 0 for s
    Vec<int, MAX_ESP_PRIMITIVES> primitiveOrder;           // building number of each grouped primitive
    Vec<double, MAX_ESP_PRIMITIVES> primitiveExponent;     // bohr^-2
    // F_m(T) at T = 0.05 k, m = 0..8, k = 0..820: reach it through boys(m, k).
    Mat<double, BOYS_HIGHEST_ORDER + 1, BOYS_LAST_POINT + 1> boysTable;
    double& boys(int m, int k) { return boysTable(m + 1, k + 1); }
    double boys(int m, int k) const { return boysTable(m + 1, k + 1); }
    // 1/j!, j = 0..7, of the Taylor series about the tabulated points: a constant.
    static constexpr std::array<double, 8> inverseFactorial = {
        1.0, 1.0, 1.0 / 2.0, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0};
    Vec<double, 12> oddFactorialTable;  // i = 0..11 through oddFactorial(i)
    double& oddFactorial(int i) { return oddFactorialTable(i + 1); }
    double oddFactorial(int i) const { return oddFactorialTable(i + 1); }
    // Above these T the kernels take the asymptotic forms of F_0, F_1, F_2.
    static constexpr std::array<double, 3> boysAsymptoticStart = {33.0, 37.0, 41.0};
    Vec<double, MAX_ESP_PRIMITIVES> overlapEigenvalues;   // reorder buffer, then eigenvalues of S
    Vec<int, MAX_ESP_PRIMITIVES> integerReorderBuffer;
    Mat<double, MAX_ORBITALS, MAX_ORBITALS> overlapMatrix;  // S over the grouped orbitals
};
inline EspcRecord ESPC{};

struct IndxRecord {
    Vec<int, MAX_ORBITALS + 2> orbitalsByType;  // building number of each grouped orbital
};
inline IndxRecord INDX{};

struct EspfRecord {
    Vec<double, ESP_FIT_ORDER * ESP_FIT_ORDER> fitMatrixCopy;  // M x M contiguous, for the inversion
    Mat<double, ESP_FIT_ORDER, ESP_FIT_ORDER> fitMatrix;        // bordered normal matrix, then its inverse
    Vec<double, ESP_FIT_ORDER> fitRightSide;  // 1..N summed over the points by the potential code
    Vec<double, ESP_FIT_ORDER> fitCharges;    // charges of atoms 1..N, then the Lagrange multipliers
    Vec<double, ESP_FIT_ORDER> scaledCharges;  // SLOPE x charge (MNDO); sums of the averaging
    double debyeFactor = 0.0;                  // debye per electron-bohr, set by the fit
    Mat<double, MAX_ORBITALS, MAX_ORBITALS> espDensity;  // density over the building-order orbitals
};
inline EspfRecord ESPF{};

// Per primitive pair data of the potential kernels, as structures of arrays so that the point
// loops run over contiguous values: the exponent sum g, the product centre P (bohr) and the
// weights of the pair's Boys terms, each already multiplied by the two contraction coefficients,
// the density elements of the orbitals and (2 pi / g) K.
constexpr int MAX_S_STAGE_PAIRS = MAX_ESP_TERMS * MAX_ESP_PRIMITIVES;  // one s orbital against all
constexpr int MAX_P_PRIMITIVES = (MAX_ORBITALS / 4) * MAX_ESP_TERMS;   // primitives of the px block
constexpr int MAX_P_STAGE_PAIRS = MAX_P_PRIMITIVES * (MAX_P_PRIMITIVES + 1) / 2;

struct XRecord {
    // s with s (count ssCount) and s with p (count spCount) pairs of one s orbital.
    int ssCount = 0, spCount = 0;
    Vec<double, MAX_S_STAGE_PAIRS> ssG, ssPx, ssPy, ssPz, ssWeight;
    Vec<double, MAX_S_STAGE_PAIRS> spG, spPx, spPy, spPz, spWeight0, spWx, spWy, spWz;
};
// The record X of the s-stage kernel; X itself is the blank descriptor of the formatting layer.
inline XRecord XWORK{};

struct FpRecord {
    // p with p pairs of the px block, a <= b.
    int ppCount = 0;
    Vec<double, MAX_P_STAGE_PAIRS> g, Px, Py, Pz, weight0, qx, qy, qz, weight1;
    Vec<double, MAX_P_STAGE_PAIRS> wxx, wyy, wzz, wxy, wxz, wyz;
};
inline FpRecord FP{};

}  // namespace quorb
