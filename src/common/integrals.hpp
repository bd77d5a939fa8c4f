// Records of the integral code that other subsystems read or write: the six-Gaussian expansions of
// Slater orbitals (STO6G, also refilled by the potential fit), their scaled copies for the
// molecule's element types (TEMP, read by the analytic derivatives and the potential fit), and
// the cell ranges of a polymer (UCELL, cleared by the Cartesian derivatives).
#pragma once

#include "arrays.hpp"

namespace quorb {

constexpr int STO_TERMS = 6;              // Gaussian terms per expansion
constexpr int STO_MAX_PRINCIPAL = 6;      // principal quantum numbers 1..6
constexpr int GAUSSIAN_SLOTS = 60;        // orbital slots of TEMP (4 per element type)
constexpr int EXPANDED_ELEMENT_TYPES = 10;  // element types SETUPG expands

// Expansions of Slater orbitals with unit exponent: term k (1..6), principal quantum number n
// (1..6), shell (1 = s, 2 = p), k fastest.
struct Sto6gRecord {
    Vec<double, STO_TERMS * STO_MAX_PRINCIPAL * 2> stoCoefficient, stoExponent;
    static constexpr int at(int k, int n, int shell) {
        return k + STO_TERMS * ((n - 1) + STO_MAX_PRINCIPAL * (shell - 1));
    }
    double& coefficient(int k, int n, int shell) { return stoCoefficient(at(k, n, shell)); }
    double& exponent(int k, int n, int shell) { return stoExponent(at(k, n, shell)); }
};
inline Sto6gRecord STO6G{};

// Expansions scaled for the element types of the molecule: (slot, term), slot fastest. Element
// type t owns slots 4(t-1)+1 .. 4(t-1)+4 for s, px, py, pz; exponents in bohr^-2.
struct TempRecord {
    Mat<double, GAUSSIAN_SLOTS, STO_TERMS> gaussianCoefficient, gaussianExponent;
};
inline TempRecord TEMP{};

// Range of cell indices summed along each translation direction of a polymer.
struct UcellRecord {
    Vec<int, 3> cellLow, cellHigh;
};
inline UcellRecord UCELL{};

}  // namespace quorb
