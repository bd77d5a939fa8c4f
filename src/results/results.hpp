// Final results and analyses that other folders call.
#pragma once

#include "common/arrays.hpp"

namespace quorb {

/// jobStartTime  in: seconds of SECOND at the start of the job;  heat in: kcal/mol
void WRITMO(double& jobStartTime, double& heat);
/// coordinates in/out: Cartesian coordinates of the real atoms (restored bit for bit)
void SYMTRZ(MatView coordinates, MatView vectors, int count1, int count2, bool classify1, bool classify2);

}  // namespace quorb
