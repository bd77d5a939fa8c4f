// The polarisability calculation inside this folder: its records (the directory of the response
// work file, the photon energy), the work file, and the first-order, second-order and gamma
// solvers with the matrix routines they share.
//
// Every matrix is a full N x N array (N = systemOrbitalCount) stored by columns with leading
// dimension N; i, j are occupied orbitals (1..nOccupied), a, b empty ones (nOccupied+1..N).
// Energies are in eV, the dipole matrix in bohr, the perturbed Fock matrices in hartree.
#pragma once

#include "common/arrays.hpp"
#include "common/limits.hpp"

namespace quorb {

using ConstIntView = BasicVecView<const int>;

// ---- Response work file "DICTNRY" ----
constexpr int DAF_RECORD_LENGTH = 1023;  // values of one physical record
constexpr int DAF_RECORD_COUNT = 145;    // logical records, numbered 1..145
constexpr int DAF_UNIT = 10;             // identifier of the open work file

struct IodafRecord {
    int dafUnit = 0;
    int dafRecordLength = 0;
    int dafNextFreeRecord = 0;                // first physical record not yet allocated
    Vec<int, DAF_RECORD_COUNT> dafLength;     // values of each logical record, as first written
    Vec<int, DAF_RECORD_COUNT> dafStart;      // its first physical record; -1 never written
};
inline IodafRecord IODAF{};

/// status  in: 0 starts a new file (an empty directory), otherwise reads the directory back
void OPENDA(int status);
/// values  in: L values written as logical record n (1..145); a rewrite keeps its length
void DAWRIT(ConstVecView values, int L, int n);
/// values  out: the L values of logical record n, which must have been written with length L
void DAREAD(VecView values, int L, int n);
/// One physical record: count values (a negative count counts as 0) to or from record `record`
/// of the file `file` (dafUnit).
void DAWRT1(ConstVecView values, int count, int file, int record);
void DAREA1(VecView values, int count, int file, int record);

// ---- Photon energy ----
struct OmvalRecord {
    double photonEnergy = 0.0;  // eV, the frequency of the response being computed
};
inline OmvalRecord OMVAL{};

// Logical records of the first-order results: U and G of field direction i (1 x, 2 y, 3 z) of
// frequency multiple k (0 static, 1 w, 2 2w, 3 3w).
constexpr int firstOrderU(int k, int i) { return 6 * k + 1 + i; }
constexpr int firstOrderG(int k, int i) { return 6 * k + 4 + i; }

// ---- First-order response and polarisability ----
/// Solves the first-order equations at photonEnergy (eV, already k times the step's energy) for
/// the three field directions, prints alpha and stores U and G under the records of mode k.
/// ATOL   convergence threshold on the change of U;  MAXITA iteration limit (MAXITA + 1 at most)
/// U, F1, G, previousU, H, D1, DH  work matrices (contents not kept)
/// Returns false when the photon energy meets an excitation energy (message written).
bool ALPHAF(int k, double ATOL, int MAXITA, MatView U, MatView F1, MatView G, MatView previousU,
            MatView H, MatView D1, MatView DH);
/// H out: dipole matrix of direction 1..3 (bohr): the atoms' coordinates on the diagonal, DD on
/// the s-p element of that direction.  coordinates in: Angstrom, one column per real atom
void HMUF(MatView H, int direction, ConstMatView coordinates, ConstIntView first, ConstIntView last,
          ConstIntView elements, int N, int atomCount);
/// U out: first-order U from G (hartree) and the orbital energies e (eV) at frequency w (eV);
/// previousU in/out;  converged set (never cleared) when difference < ATOL;  difference out
/// Returns false, changing nothing, when a denominator is below RESONANCE_LIMIT in size.
bool MAKEUF(MatView U, MatView previousU, ConstMatView G, ConstVecView e, bool& converged, int N,
            int nOccupied, double& difference, double ATOL, double w);
/// D1 out = 2 C (U P - P U) C^T, DH out = D1 / 2;  C in: orbital coefficients
void DENSF(ConstMatView U, ConstMatView C, MatView D1, MatView DH, int N, int nOccupied);
/// F in/out: gains the two-centre two-electron terms (eV) of the density D from the integral list
/// W of the core Hamiltonian (s-p blocks of NDDO pairs; one value per pair in MINDO/3)
void FFREQ2(MatView F, ConstMatView D, ConstVecView W, int atomCount, ConstIntView first,
            ConstIntView lastSp, ConstIntView last, int N);
/// F in/out: gains the one-centre two-electron terms (eV) of the total density D and the spin
/// densities PA (F's spin) and PB (the other), for the real atoms of MOLKST
void FFREQ1(MatView F, ConstMatView D, ConstMatView PA, ConstMatView PB, int N);
/// F in/out := F / 27.2113961 + H
void HPLUSF(MatView F, ConstMatView H, int N);
/// B out := C^T A C
void TRANSF(ConstMatView A, MatView B, ConstMatView C, int N);
/// TRANSF in two steps, for the iterations that need only the occupied-empty blocks:
/// AC out := A C, and the occupied-empty and empty-occupied blocks of B := those of C^T A C;
/// then the occupied and empty blocks of B from the same AC. Together they give TRANSF's B.
void transformMixedBlocks(ConstMatView A, MatView AC, MatView B, ConstMatView C, int N, int nOccupied);
void transformOtherBlocks(ConstMatView AC, MatView B, ConstMatView C, int N, int nOccupied);
/// Minus the trace of A B.
double AVAL(ConstMatView A, ConstMatView B, int N);
void COPYM(ConstMatView A, MatView B, int N);
void ZEROM(MatView A, int N);

// ---- Block products of the solvers: inclusive 1-based ranges of rows, inner index, columns ----
struct Range {
    int first, last;
};
/// C(r, c) += s x sum over k of A(r, k) B(k, c), r in rows, k in inner, c in cols
void addProduct(ConstMatView A, ConstMatView B, MatView C, Range rows, Range inner, Range cols, double s);
/// C(r, c) += s x sum over k of A(k, r) B(k, c)
void addTransposedProduct(ConstMatView A, ConstMatView B, MatView C, Range rows, Range inner, Range cols,
                          double s);
/// C(r, c) += s x sum over k of A(r, k) B(c, k)
void addProductTransposed(ConstMatView A, ConstMatView B, MatView C, Range rows, Range inner, Range cols,
                          double s);

/// sum over r = 1..rows and c = 1..cols of A(r, c) B(r, c)
double elementwiseSum(ConstMatView A, ConstMatView B, int rows, int cols);
/// sum over r = 1..rows and c = 1..cols of A(r, c) B(c, r)
double transposedElementwiseSum(ConstMatView A, ConstMatView B, int rows, int cols);

/// Smallest size of an energy denominator (eV) the solvers divide by.
constexpr double RESONANCE_LIMIT = 1.0E-6;
/// The lines that end the response calculation at a frequency w (eV) in resonance.
void writeResonance(double w);

// ---- Iterative first hyperpolarisability ----
/// Second-order equations of the process IWFLB (0 static, 1 second harmonic for BETAF; 2 Pockels,
/// 3 optical rectification for BEOPOR) for every pair of field directions, from the first-order
/// records; prints beta and its averages and stores U2, G2, EA, EB.
/// MAXITU iteration limit;  BTOL threshold on the change of U2;  m thirteen work matrices
/// Returns false when a second-order denominator meets an excitation energy (message written).
bool BETAF(int IWFLB, int MAXITU, double BTOL, MatView m1, MatView m2, MatView m3, MatView m4,
           MatView m5, MatView m6, MatView m7, MatView m8, MatView m9, MatView m10, MatView m11,
           MatView m12, MatView m13);
bool BEOPOR(int IWFLB, int MAXITU, double BTOL, MatView m1, MatView m2, MatView m3, MatView m4,
            MatView m5, MatView m6, MatView m7, MatView m8, MatView m9, MatView m10, MatView m11,
            MatView m12, MatView m13);
/// T out := G^I U^J - U^J G^I + G^J U^I - U^I G^J
void TF(ConstMatView UI, ConstMatView GI, ConstMatView UJ, ConstMatView GJ, MatView T, int N);
/// K out := P (U^I Q U^J + U^J Q U^I) P + Q (U^I P U^J + U^J P U^I) Q, the quadratic terms of
/// the second-order density and U2 (occupied and empty blocks; the same in every iteration)
void quadraticTerms(ConstMatView UI, ConstMatView UJ, MatView K, int N, int nOccupied);
/// D2 out := 2 C [U2 P - P U2 + P K P - Q K Q] C^T, that is with the first-order terms
/// 2 C [U2 P - P U2 + P (U^I Q U^J + U^J Q U^I) P - Q (U^I P U^J + U^J P U^I) Q] C^T;
/// DH out := D2 / 2
void BDENSF(ConstMatView K, ConstMatView U2, ConstMatView C, MatView D2, MatView DH, int N, int nOccupied);
/// U2 out: second-order U, the occupied and empty blocks K / 2 (from the lower triangle), the
/// mixed blocks at the frequency wPrime (eV) from G2 + T;  previousU2 in/out;  converged set
/// (never cleared) when difference < BTOL;  difference, maximum out
/// Returns false, changing nothing, when a denominator is below RESONANCE_LIMIT in size.
bool BMAKUF(ConstMatView K, MatView U2, ConstMatView T, MatView previousU2, ConstMatView G2, ConstVecView e,
            bool& converged, int N, int nOccupied, double& difference, double& maximum, double BTOL,
            double wPrime);
/// EA out: occupied block G2 + G^I U^J + G^J U^I + U2 (w' + e(i) - e(j)) / 27.2113961, zero
/// elsewhere;  EB out := U^I U^J + U^J U^I - U2;  wPrime in: eV
void EPSAB(MatView EA, ConstVecView e, ConstMatView G2, ConstMatView GI, ConstMatView GJ,
           ConstMatView UI, ConstMatView UJ, ConstMatView U2, MatView EB, int N, int nOccupied,
           double wPrime);
/// A out := s B^T for mode 2 or 3, A := B otherwise
void FHPATN(MatView A, ConstMatView B, int N, int mode, double s);
/// The frequency (eV) of the second-order response of process IWFLB at photon energy w.
double secondOrderFrequency(int IWFLB, double w);

// ---- Non-iterative first hyperpolarisability ----
/// beta of second-harmonic generation, the Pockels effect and optical rectification from the
/// first-order records at w, 2w and static; m twelve work matrices.
void NONBET(MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6, MatView m7,
            MatView m8, MatView m9, MatView m10, MatView m11, MatView m12);
void NONOPE(MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6, MatView m7,
            MatView m8, MatView m9, MatView m10, MatView m11, MatView m12);
void NONOR(MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6, MatView m7,
           MatView m8, MatView m9, MatView m10, MatView m11, MatView m12);
/// Traces with a factor 2: outer index e over 1..p, inner m and k over 1..q.
/// TRUDGU = 2 sum A(m, e) B(m, k) C(k, e);  TRUGDU = 2 sum A(e, m) B(k, m) C(k, e);
/// TRUGUD = 2 sum A(e, m) B(m, k) C(e, k)
double TRUDGU(ConstMatView A, ConstMatView B, ConstMatView C, int p, int q, int N);
double TRUGDU(ConstMatView A, ConstMatView B, ConstMatView C, int p, int q, int N);
double TRUGUD(ConstMatView A, ConstMatView B, ConstMatView C, int p, int q, int N);
/// A1, A2: U and G of the output field; A3, A4 of the first input field; A5, A6 of the second
void BETALL(ConstMatView A1, ConstMatView A2, ConstMatView A3, ConstMatView A4, ConstMatView A5,
            ConstMatView A6, int nOccupied, int N, double& result);
/// The same for optical rectification (second input field at -w).
void BETAL1(ConstMatView A1, ConstMatView A2, ConstMatView A3, ConstMatView A4, ConstMatView A5,
            ConstMatView A6, int nOccupied, int N, double& result);
/// Two identical input fields (U, G) and the output field (U2, G2).
void BETCOM(ConstMatView U, ConstMatView G, ConstMatView U2, ConstMatView G2, int nOccupied, int N,
            double& result);

// ---- Second hyperpolarisability ----
/// gamma of third-harmonic generation, dc-EFISHG, the intensity-dependent refractive index and
/// the optical Kerr effect from the first- and second-order records; m nine work matrices.
void NGAMTG(int IGAM, MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6,
            MatView m7, MatView m8, MatView m9);
void NGEFIS(int IGAM, MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6,
            MatView m7, MatView m8, MatView m9);
void NGIDRI(int IGAM, MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6,
            MatView m7, MatView m8, MatView m9);
void NGOKE(int IGAM, MatView m1, MatView m2, MatView m3, MatView m4, MatView m5, MatView m6,
           MatView m7, MatView m8, MatView m9);
/// 2 sum over e = 1..p and m, k = 1..q of A(e, m) B(m, k) C(k, e)
double TRSUB(ConstMatView A, ConstMatView B, ConstMatView C, int p, int q, int N);

// ---- Results kept from the last call (for the driver's checks and the tests) ----
/// alpha(j, i): dipole component j of field direction i, atomic units
const Mat<double, 3, 3>& lastAlpha();
/// beta(L, I, J) of the last BETAF or BEOPOR call (pairs I > J of BETAF copied from (J, I))
double lastIterativeBeta(int L, int I, int J);
/// beta(L, I, J) of the last NONBET, NONOPE or NONOR call
double lastNonIterativeBeta(int L, int I, int J);
/// gamma(L, K, I, J) of the components of the last gamma routine (0 for those it does not compute)
double lastGamma(int L, int K, int I, int J);
/// The average gamma of the last gamma routine.
double lastAverageGamma();

}  // namespace quorb
