// Gradients and optimisers that other folders call.
#pragma once

#include "common/arrays.hpp"

namespace quorb {

/// The gradient of the heat of formation with respect to the optimisation variables.
/// geometry  in: input coordinates (3 x MAX_ATOMS; bond, angle, dihedral in Angstrom and radians,
///           or x, y, z)
/// gradient  in: the previous gradient; out: the new one (variableCount values, kcal/mol per
///           Angstrom or radian); untouched when there are no variables
void DERIV(ConstMatView geometry, VecView gradient);
void FLEPO(VecView variables, int count, double& heat);
void EF(VecView variables, int count, double& heat);
void NLLSQ(VecView variables, int count);
void POWSQ(VecView variables, int count, double& heat);

}  // namespace quorb
