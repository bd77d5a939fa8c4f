// The force-constant calculation inside this folder: its records (the coordinates of the force
// calculation, the symmetry operations of " GROUP", the vibrations of the last force job) and
// the routines the driver FORCE calls.
#pragma once

#include "common/arrays.hpp"
#include "common/limits.hpp"
#include "common/text.hpp"

namespace quorb {

// Cartesian coordinates of the force calculation: three per real atom.
constexpr int MAX_FORCE_COORDINATES = 3 * MAX_ATOMS;

using Mat33 = Mat<double, 3, 3>;

// ---- Records ----

// The Cartesian coordinates (Angstrom) of the real atoms during a force calculation, x, y, z atom
// by atom; seen by the energy function as 3N variables. Written by FORCE, FMAT (restart), AXIS
// through FRAME (centred), SYMR (centred on the centroid).
struct CoordRecord {
    Mat<double, 3, MAX_ATOMS> vibrationCoordinates;
    VecView asVariables() { return VecView(vibrationCoordinates.data, MAX_FORCE_COORDINATES); }
};
inline CoordRecord COORD{};

constexpr int MAX_OPERATIONS = 120;       // the group never grows beyond this
constexpr int MAX_NAMED_OPERATIONS = 7;   // the identity and six input lines
constexpr int MAX_OPERATION_WORDS = 7;    // words of one operation line

// The symmetry operations of " GROUP": filled once per force calculation by SYMR and SYMP.
struct SymopsRecord {
    Vec<Mat33, MAX_OPERATIONS> operationMatrix;  // operation k carries a point x to R(k) x
    int operationCount = 0;                      // lines read while SYMR reads, then the group size
    // (i, k): the atom that operation k carries onto atom i; (i, 1) = i.
    Mat<int, MAX_ATOMS, MAX_OPERATIONS> atomPermutation;
    int namedOperationCount = 0;                 // the identity and the accepted input lines
};
inline SymopsRecord SYMOPS{};

struct SymopcRecord {
    Vec<FixedText<10>, MAX_NAMED_OPERATIONS> operationName;  // "E", then the first word of each line
};
inline SymopcRecord SYMOPC{};

// The vibrations of the last force calculation, per mode in the order of the eigenvalues (lowest
// first); 3N modes for N real atoms. Written by FORCE.
struct VibratRecord {
    Vec<double, MAX_FORCE_COORDINATES * MAX_FORCE_COORDINATES> normalCoordinates;  // column per mode
    Vec<double, MAX_FORCE_COORDINATES> vibrationFrequencies;   // cm-1, negative when imaginary
    Vec<double, MAX_FORCE_COORDINATES> reducedMasses;          // amu
    Vec<double, MAX_FORCE_COORDINATES> vibrationTravels;       // Angstrom
    Mat<double, 3, MAX_FORCE_COORDINATES> dipoleDerivatives;   // debye per Angstrom, per line
    Mat<double, 3, MAX_FORCE_COORDINATES> transitionDipoles;   // per mode
    Vec<double, MAX_FORCE_COORDINATES> transitionDipoleTotals;
    int vibrationCount = 0;        // genuine vibrations: 3N-6, 3N-5 (linear) or 3N-3 (polymer)
    Vec<double, 3> rotationalConstants;  // cm-1, of the largest, middle and smallest moment
    double molecularWeight = 0.0;        // amu
    /// n3  in: 3N; the modes as a matrix of leading dimension n3
    MatView modes(int n3) { return MatView(normalCoordinates.data, n3, n3); }
};
inline VibratRecord VIBRAT{};

// ---- Force matrix and its restart ----

/// The Cartesian force matrix and the dipole derivatives by central differences of gradients.
/// F                  out: packed over the 3N coordinates, half the second derivatives, mdyn/A
/// vibrationCount     out: set to -1 when the time ran out (restart file written), else unchanged
/// scfTime, gradientTime  in: CPU seconds of one SCF and one gradient; -1 when not measured
/// dipoleDerivatives  out: 3 x 3N, debye per Angstrom
/// heat               in: kcal/mol of the reference geometry; replaced from the restart file
/// Leaves the geometry record in Cartesian form over the real atoms.
void FMAT(PackedView F, int& vibrationCount, double scfTime, double gradientTime, MatView dipoleDerivatives,
          double& heat);
/// Writes (linesDone > 0) or reads (linesDone == 0) the force restart ("FOR009", "FOR010").
/// time               in/out: CPU seconds of the lines done (the operator-stop offset removed)
/// dipoleDerivatives  in/out: 3 x 3N, lines 1..linesDone
/// linesDone          in: lines to write, or 0 to read; out: lines read from the file
/// F                  in/out: packed force matrix;  coordinates in/out: 3N values
/// variableCount      in: 3N;  heat in/out: kcal/mol of the reference geometry
/// workBlock          in/out: (3N)^2 values;  counterWord, keptVector (3N) in/out
void FORSAV(double& time, MatView dipoleDerivatives, int& linesDone, PackedView F, VecView coordinates,
            int variableCount, double& heat, VecView workBlock, int& counterWord, VecView keptVector);

// ---- Frame, frequencies, description, thermochemistry ----

/// Adds 500, 600, ..., 1000 times the projectors of the six rigid-body vectors of COORD to F.
/// F       in/out: packed over the 3N coordinates
/// mode    in: 1 weights the vectors by the square roots of the masses (and AXIS by the masses)
/// shifts  out: the six shifts
/// Moves COORD to its centre of mass (mode 1) or centroid.
void FRAME(PackedView F, int atomCount, int mode, VecView shifts);
/// Frequencies and normal modes of the force matrix.
/// F            in/out: packed force matrix of FMAT; left unweighted after a Cartesian request,
///              mass-weighted after a mass-weighted one
/// frequencies  out: 3N values, cm-1 (negative when imaginary), ascending
/// modes        out: 3N x 3N; Cartesian displacements or mass-weighted unit vectors
/// reducedMasses, travels  out: 3N values each (0..100 amu, 0..1 Angstrom)
/// cartesian    in: true asks for Cartesian displacements
/// dipoleDerivatives  in/out: 3 x 3N, averaged over the group with " GROUP"
void FREQCY(PackedView F, VecView frequencies, MatView modes, VecView reducedMasses, VecView travels,
            bool cartesian, MatView dipoleDerivatives);
/// The norm of every 3 x 3 atom-pair block of F (a diagonal block counts its off-diagonal
/// elements twice), packed over the N atoms into norms.
void atomBlockNorms(ConstPackedView F, int N, PackedView norms);
/// Prints the description of the vibrations (pairs with the largest energy shares).
/// coordinates  in: Cartesian coordinates of the real atoms;  count out: set to 3N
/// modes        in: mass-weighted unit modes;  distances: work, N(N-1)/2 values
/// F            in: mass-weighted force matrix as the second FREQCY call leaves it
void ANAVIB(ConstMatView coordinates, ConstVecView frequencies, ConstVecView transitionDipoleTotals, int& count,
            ConstMatView modes, VecView distances, ConstPackedView F, ConstVecView travels,
            ConstVecView reducedMasses);
/// The temperature range of "THERMO(": lowest, highest and step in kelvin (200, 400, 10 without
/// it). Stops the run when the range needs more temperatures than the table holds.
void thermoRange(int& lowest, int& highest, int& step);
/// Ideal-gas thermodynamic quantities over the temperature range, printed.
/// A, B, C      in: rotational constants, cm-1, of the largest, middle and smallest moment
/// frequencies  in/out: count genuine frequencies, cm-1; replaced by their absolute values
/// heat         in: heat of formation of the reference geometry, kcal/mol
void THERMO(double A, double B, double C, bool linear, double symmetryNumber, double molecularWeight,
            VecView frequencies, int count, double heat);

// ---- Symmetry of the force matrix (" GROUP") ----

/// Reads the operation lines of the deck, fills SYMOPS and SYMOPC and completes the group.
void SYMR();
/// Completes the operations of SYMOPS to a group by products.
void SYMP();
/// The name of an operation from its matrix: "E", "Sigma", " Inv ", "C2", "S4", "C3*2", ...
void OPER(FixedText<5>& name, const Mat33& R);
/// B out = R A R-transposed
void MAT33(const Mat33& R, const Mat33& A, Mat33& B);
/// At the first line of an atom: fills the atom's lines from a symmetry-equivalent earlier atom.
/// skipCount  out: 3 when the lines were filled, else 0
void SYMPOP(PackedView F, int atom, int& skipCount, MatView dipoleDerivatives);
/// Fills the lines of atom from the atom that operation carries onto it (an earlier one).
void SYMH(PackedView F, MatView dipoleDerivatives, int atom, int operation);
/// Averages the force matrix and the dipole derivatives over the group, in place.
void SYMT(PackedView F, MatView dipoleDerivatives);
/// Prints the characters of the modes under the named operations, degenerate modes together.
/// frequencies  in/out: 3N values; the first of each group of nearly equal ones becomes its mean
/// modes        in: mass-weighted unit modes, 3N x 3N
void SYMA(VecView frequencies, ConstMatView modes);

}  // namespace quorb
