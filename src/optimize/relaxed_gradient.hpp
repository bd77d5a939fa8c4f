// The relaxed gradient of wavefunctions that are not variational in their orbitals (C.I. and
// partly filled levels): the rotation space shared by DERNVO, DERI0, DERI1 and DERI2, the record
// of the rotation gaps (NVOMAT), the layout of the active-space lists, the use of WORK1 while the
// relaxed gradient runs, and the routines themselves. Nothing outside this folder includes it.
#pragma once

#include "common/arrays.hpp"
#include "common/ci.hpp"
#include "common/limits.hpp"
#include "common/scf.hpp"

namespace quorb {

// ---- Rotation space ----
// The orbitals fall into three classes: closed 1..nClosed (occupancy 2), open nClosed+1..lastOpen
// (occupancy f) and virtual lastOpen+1..n (occupancy 0). A rotation joins a lower M.O. of one
// class to an upper M.O. of a higher class; every vector over the rotations holds, in this order,
// the closed-open, the closed-virtual and the open-virtual block, each as a column-major matrix
// (upper M.O. fastest, lower M.O. slowest), a block left out when one of its classes is empty.
// closed x open + (closed + open) x virtual reaches at most n^2 / 3 for any split of n orbitals.
constexpr int MAX_ROTATIONS = MAX_ORBITALS * MAX_ORBITALS / 3;  // 7500

struct NvomatRecord {
    Vec<double, MAX_ROTATIONS> rotationEnergyGap;  // eV per unit of occupation difference
};
inline NvomatRecord NVOMAT{};

// The occupation difference of the two M.O.s of a rotation as the divisor of its gap and of its
// amplitude: closed-open 2 - f, closed-virtual 2, open-virtual f. A difference of zero (partly
// filled levels of occupancy 2 or 0, whose rotations with the closed or the virtual M.O.s leave
// the density alone but still mix the orbitals the C.I. uses) is replaced by 0.001, which keeps
// the divisor away from zero.
inline double occupationDivisor(double difference) { return difference == 0.0 ? 0.001 : difference; }

struct RotationBlock {
    int lowerFirst = 0, lowerCount = 0;  // M.O.s of the lower class
    int upperFirst = 0, upperCount = 0;  // M.O.s of the upper class
    int offset = 0;                      // elements of the vector before this block
    double occupationDifference = 0.0;   // occupancy of the lower M.O.s less that of the upper
    // Position in the rotation vector of the pair (lower M.O. p, upper M.O. q).
    int at(int p, int q) const { return offset + (p - lowerFirst) * upperCount + (q - upperFirst) + 1; }
};

// The active-space list of one component (activeFockDerivative, and the Fock response of a
// trial vector): for each class (closed, open, virtual), for each active M.O. h of that class in
// ascending order, one entry <h|F'|j> for every other M.O. j of the class that is below h or is
// not active (j ascending), then the nActive diagonal entries <h|F'|h> of the active M.O.s.
// Active pairs of one class appear once, under the upper M.O.
constexpr int MAX_ACTIVE_LIST = MAX_ACTIVE_ORBITALS * MAX_ORBITALS;

struct RelaxedSpace {
    int n = 0;                                // M.O.s
    int closed = 0, open = 0, virtualCount = 0;  // class sizes
    int lastOpen = 0;
    int activeOffset = 0, nActive = 0;        // active M.O.s activeOffset+1 .. activeOffset+nActive
    int blockCount = 0;
    RotationBlock block[3];                   // the non-empty blocks in rotation order
    int rotationCount = 0;
    int withinCount = 0;                      // within-class entries of the active-space list
    int activeBlockLength = 0;                // withinCount + nActive
    Vec<int, MAX_ACTIVE_LIST> entryUpper;     // entry t: the active M.O. h ...
    Vec<int, MAX_ACTIVE_LIST> entryLower;     // ... and the other M.O. j of its class
    // Class (1 closed, 2 open, 3 virtual) of M.O. m.
    int classOf(int m) const { return m <= closed ? 1 : m <= lastOpen ? 2 : 3; }
};

/// The rotation space and the active-space list of the current job, from MOLKST and CIBITS
/// (built at the first call of each job).
const RelaxedSpace& relaxedSpace();

/// Test seam: a positive value replaces the adaptive threshold on the residuals of the
/// relaxation (tests converge the relaxation tightly with it); 0, the default, leaves DERNVO's
/// own threshold in use.
inline double fixedRelaxationThreshold = 0.0;

// Expansion vectors of one relaxation at most: the integer part of sqrt(8^3).
constexpr int MAX_SUBSPACE = 22;

// ---- WORK1 while the relaxed gradient runs ----
namespace relaxwork {
/// derivative core Hamiltonian of a component (packed)
inline PackedView derivativeCore() { return WORK1.array(1); }
/// derivative Fock matrix of a component; the Fock change of a trial vector in the relaxation
inline PackedView derivativeFock() { return WORK1.array(2); }
/// derivative integrals of the moved atom's pairs, then the derivative C.I. matrix; the density
/// change of a trial vector in the relaxation
inline VecView derivativeIntegrals() { return WORK1.array(3); }
/// expansion vectors and response vectors of the relaxation: each half of arrays 4..8
constexpr int SUBSPACE_STORE = 5 * Work1Record::ARRAY / 2;
inline VecView expansionVectors() { return VecView(WORK1.array(4).ptr(), SUBSPACE_STORE); }
inline VecView responseVectors() { return VecView(WORK1.array(4).ptr() + SUBSPACE_STORE, SUBSPACE_STORE); }
}  // namespace relaxwork

// ---- Routines ----
/// Gaps and scale factors of the rotations from the orbital energies.
/// e       in: orbital energies (eV), ascending;  n in: orbitals
/// scale   out: 1 / sqrt(max(g - 2.36, 0.3 g)) per rotation (rotation order)
/// gaps    out: g = energy gap / occupation difference per rotation (eV)
/// f       in: occupancy of the open M.O.s;  counts in: closed, open, virtual M.O.s
void DERI0(ConstVecView e, int n, VecView scale, VecView gaps, double f, BasicVecView<const int> counts);

/// The frozen-orbital ("non-relaxed") derivative of one Cartesian component and the lists the
/// relaxation starts from.
/// C            in: orbital coefficients (leading dimension n);  coordinates in: (3, real atoms)
/// k            in: component 1 .. 3 x real atoms (atom (k-1)/3 + 1, x, y, z in turn)
/// scratch      out: n x n, F'C (then the derivative C.I. diagonal)
/// gradient     out: element k, kcal/mol per Angstrom
/// rotationGradient      out: rotationCount values, F' between the M.O.s of each rotation
///                       times its scale factor (the scale factors are betaFock of FOKMAT)
/// activeFockDerivative  out: the active-space list (activeBlockLength values), eV per Angstrom
/// derivativeIntegrals, derivativeCore, derivativeFock  scratch (WORK1 areas)
/// Leaves the derivative integrals over the active M.O.s (eV per Angstrom) in XYIJKL.
void DERI1(ConstMatView C, int n, ConstMatView coordinates, int k, MatView scratch, VecView gradient,
           VecView rotationGradient, int rotationCount, VecView activeFockDerivative, VecView derivativeIntegrals,
           PackedView derivativeCore, PackedView derivativeFock);

/// Differences (value at +step minus value at -step, not divided) of the core Hamiltonian, of the
/// two-electron integrals of the moved atom's pairs and of the core-core repulsion.
/// atom, coordinate in: the moved real atom and its axis (1 x, 2 y, 3 z);  step in: Angstrom
/// H     out: packed n x n;  W out: the pair blocks (atom first), partners in atom order
/// enuc  out: eV
void DHCORE(ConstMatView coordinates, PackedView H, VecView W, double& enuc, int atom, int coordinate,
            double step);

/// Adds to F the two-electron part of the derivative Fock matrix from the derivative integrals
/// of the pairs of atom I (W as DHCORE leaves it) at the total density PT and alpha density PA.
void DFOCK2(PackedView F, ConstPackedView PT, ConstPackedView PA, ConstVecView W, int atomCount,
            BasicVecView<const int> first, BasicVecView<const int> lastSp, BasicVecView<const int> last,
            int atom);

/// Derivative integrals over the active M.O.s (unnormalised, from the derivative list W of atom
/// I's pairs) into XYIJKL.  activeC in: columns of the active M.O.s (leading dimension n)
/// pairIJ, partial, pairKL: scratch of one pair density each
void DIJKL1(ConstMatView activeC, int n, int atom, ConstVecView W, VecView pairIJ, VecView partial, VecView pairKL);

/// Derivative C.I. diagonal: e' in: orbital energy derivatives (entry activeOffset + i for active
/// M.O. i), with the derivative integrals in XYIJKL;  GSE out: the reference energy's derivative;
/// activeEnergies out (nActive);  diagonalEnergies out (configurationCount), relative to GSE
void MECID(ConstVecView eprime, double& GSE, VecView activeEnergies, VecView diagonalEnergies);

/// The relaxation of the orbitals for nComponents Cartesian components.
/// C, e                  in: alpha coefficients and energies;  n, rotationCount in
/// rotationGradient      in: scaled right-hand sides (rotationCount x nComponents);
///                       out: the amplitudes x of each component
/// activeFockDerivative  in: the non-relaxed active-space lists (activeBlockLength x nComponents)
/// activeResponses       scratch: activeBlockLength x (subspace limit)
/// scratch               n x n;  expansion, response  scratch areas of the given capacities
/// projections           scratch: nComponents x (subspace limit)
/// relaxation            in/out: gains the relaxation part of each component (kcal/mol per A)
/// threshold             in: convergence threshold on the largest scaled residual
/// Stops the run when the subspace equations cannot be solved.
void DERI2(ConstMatView C, ConstVecView e, int n, int rotationCount, VecView rotationGradient,
           ConstVecView activeFockDerivative, VecView activeResponses, int activeBlockLength, int nComponents,
           MatView scratch, VecView expansion, int expansionCapacity, VecView relaxation, VecView response,
           int responseCapacity, VecView projections, double threshold);

/// An orthonormal basis of the part of the span of the n columns of A (m rows) that carries at
/// least 85 % of their squared norm, at most limit vectors, into W; count out.
/// V (n x n), e (n): scratch
void DERI21(ConstMatView A, int n, int m, int limit, MatView V, VecView e, MatView W, int& count);

/// Response of one scaled trial vector y: ab = S (D + G) S y, and the active-space list of the
/// Fock change. fock: scratch (packed); scratch: n x n
void DERI22(ConstMatView C, ConstVecView y, MatView scratch, int n, PackedView fock, VecView ab, int rotationCount,
            VecView activeResponse);

/// M.O. derivative matrix Q (n x n, column h: the change of M.O. h in the M.O.s) and the
/// relaxation parts R of the active orbital-energy derivatives (entries activeOffset+1..) from
/// the amplitudes x, the non-relaxed list f, the orbital energies e and the combined active
/// responses a.
void DERI23(ConstVecView x, ConstVecView f, ConstVecView e, ConstVecView a, MatView Q, VecView R, int n);

/// Relaxation parts of the integrals over the active M.O.s into XYIJKL.
/// Qactive in: the columns of Q of the active M.O.s;  halfTransformed in: (m j|k l) as IJKL
/// leaves it (m any M.O., j active, k >= l active)
void DIJKL2(ConstMatView Qactive, int n, int nActive, ConstVecView halfTransformed);

/// The C.I. energy c'Hc of the state vector of CIVECT, H built by MECIH from the diagonal given
/// and the integrals in XYIJKL.  matrix: scratch for the packed C.I. matrix (eV out)
double ciStateEnergy(ConstVecView diagonal, PackedView matrix);

/// c (m x n, leading dimension ldc) = a (m x k, lda) b (k x n, ldb), all column-major; with add
/// the product is added to c. The kernel of the products over the rotation blocks.
void blockProduct(int m, int n, int k, const double* a, int lda, const double* b, int ldb, double* c, int ldc,
                  bool add);

/// One listing line per integral of XYIJKL over the active M.O.s (i >= j, k <= i, l <= k, and
/// l <= j when k = i): the four M.O. numbers and the value.
void printActiveIntegrals();

/// out (count x n, column-major) = the transpose of columns first .. first+count-1 of C
void transposeColumns(ConstMatView C, int n, int first, int count, VecView out);

}  // namespace quorb
