// Records of the configuration interaction (C.I.) that the SCF, the relaxed gradient and the
// final results read: the active-space sizes (CIBITS), the reference occupancy (BASEOC), the
// microstates (MICROS), their alpha counts (NALMAT), the state vector and eigenvectors (CIVECT),
// the Coulomb and exchange integrals of the active M.O.s (RJKS) and the integrals over the
// active M.O.s (XYIJKL). Filled by MECI and IJKL (src/electronic/meci.cpp, ijkl.cpp).
#pragma once

#include <array>

#include "arrays.hpp"

namespace quorb {

constexpr int MAX_ACTIVE_ORBITALS = 8;
constexpr int MAX_CI_CONFIGURATIONS = 64;
constexpr int MAX_ACTIVE_PAIRS = MAX_ACTIVE_ORBITALS * (MAX_ACTIVE_ORBITALS + 1) / 2;  // 36
// Choice: the pattern and microstate stores hold the largest active space the program accepts
// (8 M.O.s, 4 electrons of one spin: C(8,4) = 70 patterns per spin, 70 x 70 microstates), so
// "C.I.=6" and "C.I.=8" on closed shells fit before the truncation to 64 configurations.
constexpr int MAX_OCCUPATION_PATTERNS = 70;
constexpr int MAX_MICROSTATES = MAX_OCCUPATION_PATTERNS * MAX_OCCUPATION_PATTERNS;  // 4900

using IntMatView = BasicMatView<int>;
using ConstIntMatView = BasicMatView<const int>;

struct CibitsRecord {
    int activeOrbitalCount = 0;  // active M.O.s, at most 8
    int configurationCount = 0;  // microstates in use, at most 64 after truncation
    int coreOrbitalCount = 0;    // M.O.s below the active ones: active are core+1 .. core+active
    int closedOrbitalCount = 0;  // filled by the relaxed C.I. gradient
    int openOrbitalCount = 0;
    int virtualOrbitalCount = 0;
};
inline CibitsRecord CIBITS{};

struct BaseocRecord {
    Vec<double, MAX_ACTIVE_ORBITALS> activeOccupancy;  // per spin in the SCF reference: 1, f/2 or 0
};
inline BaseocRecord BASEOC{};

struct MicrosRecord {
    // 0 or 1 per active M.O. (row), one column per microstate.
    Mat<int, MAX_ACTIVE_ORBITALS, MAX_MICROSTATES> alphaOccupation, betaOccupation;
};
inline MicrosRecord MICROS{};

struct NalmatRecord {
    Vec<int, MAX_CI_CONFIGURATIONS> alphaElectronsInConfiguration;
};
inline NalmatRecord NALMAT{};

struct CivectRecord {
    Vec<double, MAX_CI_CONFIGURATIONS> stateVector;  // the selected state over the configurations
    // The computed eigenvectors, one column per state, leading dimension configurationCount.
    Vec<double, MAX_CI_CONFIGURATIONS * MAX_CI_CONFIGURATIONS> ciEigenvectors;
};
inline CivectRecord CIVECT{};

struct RjksRecord {
    Mat<double, MAX_ACTIVE_ORBITALS, MAX_ACTIVE_ORBITALS> activeCoulomb;   // (ii|jj), eV
    Mat<double, MAX_ACTIVE_ORBITALS, MAX_ACTIVE_ORBITALS> activeExchange;  // (ii|jj) - (ij|ij), eV
};
inline RjksRecord RJKS{};

// (ab|cd) over active M.O.s a, b, c, d at (a-1) + 8(b-1) + 64(c-1) + 512(d-1) + 1.
constexpr int ACTIVE_INTEGRAL_COUNT = MAX_ACTIVE_ORBITALS * MAX_ACTIVE_ORBITALS * MAX_ACTIVE_ORBITALS *
                                      MAX_ACTIVE_ORBITALS;
constexpr int activeIntegralIndex(int a, int b, int c, int d) {
    return a + MAX_ACTIVE_ORBITALS * (b - 1) + MAX_ACTIVE_ORBITALS * MAX_ACTIVE_ORBITALS * (c - 1) +
           MAX_ACTIVE_ORBITALS * MAX_ACTIVE_ORBITALS * MAX_ACTIVE_ORBITALS * (d - 1);
}

struct XyijklRecord {
    Vec<double, ACTIVE_INTEGRAL_COUNT> activeIntegrals;
    double& operator()(int a, int b, int c, int d) { return activeIntegrals(activeIntegralIndex(a, b, c, d)); }
    double operator()(int a, int b, int c, int d) const {
        return activeIntegrals(activeIntegralIndex(a, b, c, d));
    }
    // Stores v = (ab|cd) at its eight equivalent positions.
    void storeEquivalent(int a, int b, int c, int d, double v) {
        for (const auto& [p, q, r, s] : {std::array{a, b, c, d}, std::array{b, a, c, d}, std::array{a, b, d, c},
                                         std::array{b, a, d, c}, std::array{c, d, a, b}, std::array{d, c, a, b},
                                         std::array{c, d, b, a}, std::array{d, c, b, a}})
            (*this)(p, q, r, s) = v;
    }
};
inline XyijklRecord XYIJKL{};

// Reads (ab|cd) from an 8 x 8 x 8 x 8 integral array passed as a view.
inline double activeIntegral(ConstVecView xy, int a, int b, int c, int d) {
    return xy(activeIntegralIndex(a, b, c, d));
}

}  // namespace quorb
