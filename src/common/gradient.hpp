// Records of the gradient that other subsystems read: the Cartesian derivatives of the heat of
// formation (XYZGRA, read by the final results), the cosine between successive gradients
// (GRAVEC, read by the optimisers) and the full-SCF and outside-derivative corrections (ERRFN,
// saved by the restart dump and read by the energy function, which adds the energy term of the
// outside derivatives itself).
#pragma once

#include "arrays.hpp"
#include "job.hpp"
#include "limits.hpp"

namespace quorb {

// Slots of the Cartesian derivative record: one (x, y, z) triple per atom and, for a polymer, per
// neighbouring cell of each atom.
constexpr int MAX_CARTESIAN_SLOTS = 180;

struct XyzgraRecord {
    // Component c (1..3) of slot s at 3(s - 1) + c; kcal/mol per Angstrom. For a molecule slot s
    // is real atom s; for a polymer atom a owns slots (a - 1) x cellCount + 1 .. a x cellCount.
    Vec<double, 3 * MAX_CARTESIAN_SLOTS> cartesianGradient;
    double& at(int c, int slot) { return cartesianGradient(3 * (slot - 1) + c); }
    double at(int c, int slot) const { return cartesianGradient(3 * (slot - 1) + c); }
    VecView view() { return VecView(cartesianGradient.data, 3 * MAX_CARTESIAN_SLOTS); }
};
inline XyzgraRecord XYZGRA{};

// Corrections of the gradient, per variable.
struct ErrfnRecord {
    Vec<double, MAX_VARIABLES> scfDerivatives;   // full-SCF correction, kcal/mol per unit
    Vec<double, MAX_VARIABLES> aiderCorrection;  // "AIDER" correction, kcal/mol per unit
};
inline ErrfnRecord ERRFN{};

struct GravecRecord {
    double gradientCosine = 0.0;  // cosine between the latest gradient and the one before it
};
inline GravecRecord GRAVEC{};

// The job in which a restart reader put saved values back into scfDerivatives of ERRFN. The
// gradient driver keeps scfDerivatives at the start of a "RESTART" job only when this is the
// current job; otherwise it clears them, so a correction never carries over from an earlier job.
struct ErrfnRestoreRecord {
    JobMark restored;
};
inline ErrfnRestoreRecord ERRFN_RESTORE{};

// Call right after a restart reader has put scfDerivatives back.
inline void markScfDerivativesRestored() { ERRFN_RESTORE.restored.mark(); }

}  // namespace quorb
