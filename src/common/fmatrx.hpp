// The shared matrix store FMATRX: the default optimiser's packed inverse Hessian while an
// optimisation runs (and in its restart file), the force-constant code's packed Cartesian force
// matrix, and the trajectory history of the dynamics. Its content means only what the routine
// that last wrote it says.
#pragma once

#include "arrays.hpp"

namespace quorb {

constexpr int FMATRX_SIZE = 32944;

struct FmatrxRecord {
    Vec<double, FMATRX_SIZE> packedMatrix;  // packed lower triangle, element (i, j) at packedIndex
};
inline FmatrxRecord FMATRX{};

}  // namespace quorb
