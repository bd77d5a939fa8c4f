// Records of the gradient driver that other subsystems read: the full-SCF and outside-derivative
// corrections (the energy function adds the energy term of the outside derivatives itself).
#pragma once

#include "arrays.hpp"
#include "limits.hpp"

namespace quorb {

struct ErrfnRecord {
    Vec<double, MAX_VARIABLES> scfDerivatives;   // full-SCF correction, kcal/mol per unit
    Vec<double, MAX_VARIABLES> aiderCorrection;  // "AIDER" correction, kcal/mol per unit
};
inline ErrfnRecord ERRFN{};

}  // namespace quorb
