// Routines of the electronic structure that other folders call.
#pragma once

#include "common/arrays.hpp"

namespace quorb {

/// setupMode  0 full set-up of the job, 1 quiet recount after user parameters
void MOLDAT(int setupMode);
/// Reads the user parameters of "EXTERNAL=".
void DATIN();
/// variableValues  in: the variables (GEOVAR order);  heatOfFormation out, kcal/mol
/// gradientOut     out (only when gradientWanted): kcal/mol per Angstrom or radian
void COMPFG(VecView variableValues, bool newGeometry, double& heatOfFormation, bool fullScf,
            VecView gradientOut, bool gradientWanted);

}  // namespace quorb
