// Work record of the gradient code of this folder: the Cartesian coordinates and variable values
// of the point whose gradient is being formed. Filled by DERIV before it calls the Cartesian
// derivatives and the Jacobian; nothing outside this folder reads it.
#pragma once

#include "common/arrays.hpp"
#include "common/limits.hpp"

namespace quorb {

struct GenralRecord {
    Mat<double, 3, MAX_ATOMS> workCoordinates;   // real atoms, Angstrom
    Vec<double, MAX_VARIABLES> previousGradient;  // kcal/mol per Angstrom or radian
    Vec<double, MAX_VARIABLES> workVariables;     // the variables as the geometry holds them
};
inline GenralRecord GENRAL{};

}  // namespace quorb
