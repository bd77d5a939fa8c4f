// Gradients and optimisers that other folders call.
#pragma once

#include "common/arrays.hpp"

namespace quorb {

void FLEPO(VecView variables, int count, double& heat);
void EF(VecView variables, int count, double& heat);
void NLLSQ(VecView variables, int count);
void POWSQ(VecView variables, int count, double& heat);

}  // namespace quorb
