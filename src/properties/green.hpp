// Routines of the Green's-function ionisation energies that GREENF calls in turn (and the tests
// call one by one): the option lines of the job, the choice of M.O.s, the integral transformation
// to M.O.s with its canonical list, and the pole search with its self-energy sums.
#pragma once

#include <algorithm>

#include "common/arrays.hpp"
#include "properties/green_records.hpp"

namespace quorb {

// The numbers of the job's two option lines, each truncated to an integer; missing ones are 0.
struct GreenOptions {
    Vec<int, 3> first;    // occupied M.O.s, empty M.O.s, print flag of the transformation
    Vec<int, 10> second;  // the ten fields of the pole search
};

// ---- Choice of M.O.s ----
/// Defaults and caps of the first option line into CIPARM, the echo, greenOrbitalList of CIMOS.
/// Reads MOLKST (doublyOccupiedLevels, systemOrbitalCount).
void INSYMC(const GreenOptions& options);

// ---- Transformation to M.O. integrals ----
/// One-centre orbital pairs of an atom with the given number of orbitals (1 or 4): 1 or 10.
inline int orbitalPairsOf(int orbitals) { return orbitals * (orbitals + 1) / 2; }
/// Values of work space the molecule of MOLKST needs: the canonical list over all its M.O.s, the
/// pair matrix and two pair vectors, and 8 spare.
long long greenWorkNeeded();
/// The three lines of a work space too small for the molecule, then the run stops.
[[noreturn]] void stopForWorkSpace(long long needed);
/// needed   in: values of work space the calculation needs; above GREEN_WORK_SIZE the run stops
/// options  in: the option lines, handed to the pole search
void MO(long long needed, const GreenOptions& options);
/// W           out: the pair matrix over the one-centre orbital pairs, column-major, nPairs x nPairs
/// L           in: values available at W (at least nPairs squared)
/// printFlag   in: positive prints the layout, 4 or more also the matrix
void WORDER(VecView W, int L, int printFlag);
/// C        in: M.O. coefficients (leading dimension n);  W in: the pair matrix of WORDER
/// G        out: (ij|kl) of every quadruple of greenOrbitalList at its canonical place
/// V1, V2   scratch: nPairs values each
/// n, ld    in: orbital count and leading dimension of C;  L in: values of W
/// nPairs   in: one-centre pairs;  length in: values of G
void MOINT(ConstMatView C, VecView G, ConstVecView W, VecView V1, VecView V2, int n, int ld, int L, int nPairs,
           int length);
/// Stores value as (ij|kl) of the M.O.s i, j, k, l (any order of the eight equivalent ones).
void GSTORE(int i, int j, int k, int l, double value, VecView G, int length);
/// a, b     in: columns of two M.O.s (n values);  density out: their pair density (nPairs values)
void CCPROD(ConstVecView a, ConstVecView b, VecView density, int n, int nPairs);
/// out(k) = V . column k of W, k = 1..nPairs (W of L values, nColumns columns held)
void WWSTEP(ConstVecView V, ConstVecView W, VecView out, int L, int nPairs, int nColumns);
/// The sum of a(i) b(i), i = 1..n; 0 for n <= 0.
double SISMS(ConstVecView a, ConstVecView b, int n);

/// The place of (ij|kl) in the canonical list: the index pairs ordered larger first, the pair
/// of the larger (then the larger second) index first. Needs the tables of DOD.
inline int canonicalPosition(int i, int j, int k, int l) {
    if (i < j) std::swap(i, j);
    if (k < l) std::swap(k, l);
    if (i < k || (i == k && j < l)) {
        std::swap(i, k);
        std::swap(j, l);
    }
    const DodRecord& d = DOD;
    return d.pairPairOffset(i) + j * d.triangularOffset(i) + d.triangularOffset(j) + d.triangularOffset(k) + l;
}

/// The integral (ij|kl) over M.O.s from the canonical list G.
inline double greenIntegral(ConstVecView G, int i, int j, int k, int l) { return G(canonicalPosition(i, j, k, l)); }

/// Fills the index tables of DOD.
void fillGreenIndexTables();
/// The sizes of DOD1 for the molecule of MOLKST (needs the tables of DOD).
void setGreenSizes();

// ---- Pole search ----
/// G, N     in: the canonical list and its length;  options in: the second line's fields
/// Reads VECTOR (alphaEnergies), MOLKST, DAVI; writes PEREM, SUMA, ASMA, CSUC, DSMD.
void FCNPP(ConstVecView G, int N, const GreenOptions& options);
/// Second-order sums at trial energy omega (eV) into SUMA, for the level and windows of PEREM.
void SUMA2(ConstVecView G, int N, double omega);
/// Third-order terms A1..A6 into ASMA (independent of the trial energy).
void ASUM(ConstVecView G, int N);
/// Third-order terms C1..C6 into CSUC at omega.
void CSUM(ConstVecView G, int N, double omega);
/// Third-order terms D1..D6 into DSMD at omega.
void DSUM(ConstVecView G, int N, double omega);

}  // namespace quorb
