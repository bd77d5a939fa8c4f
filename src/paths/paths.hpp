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

// ---- Saddle-point search, grid and reaction paths ----
/// The start point of the next point of a listed-point path from the optimised variables of the
/// last three points: per variable the quadratic through (X1, row 1), (X2, row 2), (X3, row 3)
/// evaluated at C; the line through points 2 and 3 when X1 = X2 (no parabola); row 3 itself when
/// X2 = X3. Rows 1 and 2 then take over rows 2 and 3 (row 3 stays).
/// recent  in/out: 3 rows per variable, row 1 the oldest (the layout of ALPARM)
/// values  out: count values, Angstrom or radians
void extrapolatePathPoint(MatView recent, int count, double X1, double X2, double X3, double C,
                          VecView values);

}  // namespace quorb
