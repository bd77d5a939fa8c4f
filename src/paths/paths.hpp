// Reaction paths, dynamics and vibrations that other folders call.
#pragma once

#include "common/arrays.hpp"

namespace quorb {

void REACT1(double& heat);
void GRID();
void PATHS();
void PATHK();
void FORCE();
void DRC(VecView velocities, VecView values);

}  // namespace quorb
