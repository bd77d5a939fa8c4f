// Records of the Green's-function ionisation energies: the index tables and sizes of the M.O.
// integral list (DOD, DOD1), the M.O.s chosen by the first option line (CIPARM, CIMOS), the work
// store of the integrals (FMCOM, DAVI), and the bounds and partial sums of the pole search (PEREM,
// SUMA, ASMA, CSUC, DSMD). All are rebuilt at every Green's-function calculation.
#pragma once

#include "common/arrays.hpp"

namespace quorb {

constexpr int MAX_GREEN_ORBITALS = 200;   // entries of the index tables and of the M.O. list
constexpr int GREEN_WORK_SIZE = 600000;   // values of the integral work store
constexpr int MAX_GREEN_LEVELS = 20;      // levels one pole search can correct

// Index tables of the canonical list: with t(k) = k(k-1)/2 the integral (ij|kl), i >= j, k >= l,
// pair (i,j) not before pair (k,l), stands at pairPairOffset(i) + j t(i) + t(j) + t(k) + l.
struct DodRecord {
    Vec<int, MAX_GREEN_ORBITALS> pairPairOffset;     // t(k) (t(k) - 1) / 2
    Vec<int, MAX_GREEN_ORBITALS> triangularOffset;   // t(k) = k (k - 1) / 2
};
inline DodRecord DOD{};

struct Dod1Record {
    int moIntegralCount = 0;   // length of the canonical list over all M.O.s
    int atomPairCount = 0;     // one-centre orbital pairs of the molecule
    int integralWorkSize = 0;  // atomPairCount squared: the pair matrix
};
inline Dod1Record DOD1{};

struct CiparmRecord {
    int greenOccupiedCount = 0;  // occupied M.O.s transformed, from the highest down
    int greenVirtualCount = 0;   // empty M.O.s transformed, from the lowest up
    int greenPrintFlag = 0;      // prints of the transformation
};
inline CiparmRecord CIPARM{};

struct CimosRecord {
    Vec<int, MAX_GREEN_ORBITALS> greenOrbitalList;  // the M.O.s transformed: occupied, then empty
};
inline CimosRecord CIMOS{};

// The work store: the M.O. integral list, then the pair matrix, then two vectors over the pairs.
struct FmcomRecord {
    Vec<double, GREEN_WORK_SIZE> greenWork;
    VecView moIntegralList(int count) { return VecView(greenWork.data, count); }
    VecView pairIntegralMatrix(int count, int size) { return VecView(greenWork.data + count, size); }
    VecView pairVector(int count, int size, int pairs, int k) {  // k = 1, 2
        return VecView(greenWork.data + count + size + (k - 1) * pairs, pairs);
    }
};
inline FmcomRecord FMCOM{};

struct DaviRecord {
    int storedIntegralCount = 0;  // integrals of the selection of magnitude 1E-8 or more
};
inline DaviRecord DAVI{};

// Bounds shared by the self-energy sums: O = M.O.s sumOccupiedCount - sumLimit .. sumOccupiedCount,
// V = M.O.s sumOccupiedCount + 1 .. sumOccupiedCount + sumVirtualCount.
struct PeremRecord {
    int sumOccupiedCount = 0;  // the highest occupied M.O.
    int sumTargetOrbital = 0;  // the level p being corrected
    int sumVirtualCount = 0;   // size of V
    int sumLimit = 0;          // size of O less one
};
inline PeremRecord PEREM{};

struct SumaRecord {
    double secondOrderSum = 0.0;    // eV, at the last trial energy
    double greenTolerance = 0.0;    // eV, convergence of the pole search
    double secondOrderTerm2 = 0.0;  // eV, one empty and two occupied M.O.s
    double secondOrderTerm3 = 0.0;  // eV, two empty and one occupied M.O.
};
inline SumaRecord SUMA{};

// Third-order terms A1..A6, C1..C6, D1..D6 (eV); A3 = A4, A5 = A6, C2 = C3, C4 = C5, D2 = D3,
// D4 = D5 are stored twice and enter every sum twice.
struct AsmaRecord {
    Vec<double, 6> thirdOrderA;
};
inline AsmaRecord ASMA{};

struct CsucRecord {
    Vec<double, 6> thirdOrderC;
};
inline CsucRecord CSUC{};

struct DsmdRecord {
    Vec<double, 6> thirdOrderD;
};
inline DsmdRecord DSMD{};

}  // namespace quorb
