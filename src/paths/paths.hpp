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

// ---- Force constants and vibrations ----
/// Centres the coordinates and finds the principal axes of inertia; at the job's first call
/// with mode > 0 it prints the molecular weight, the rotational constants and the moments.
/// coordinates  in/out: Cartesian coordinates, 3 x atomCount (leading dimension 3), Angstrom;
///              moved to the centre of mass (mode > 0) or to the centroid, not rotated
/// atomCount    in: atoms of coordinates (masses from ATMASS.atomMass, 1..atomCount)
/// constantOfLargestMoment, constantOfMiddleMoment, constantOfSmallestMoment
///              out: rotational constants, cm-1 (0 for a moment below 0.0003), set only at the
///              job's first call with mode > 0; unchanged by every other call
/// totalWeight  out: 1e-20 plus the sum of the weights (amu with masses)
/// mode         in: > 0 weights by the masses and allows the print (none with "RC="); <= 0 unit
///              weights, no print
/// axes         out: 3 x 3, the unit principal axes as columns, ascending moments, right-handed
void AXIS(MatView coordinates, int atomCount, double& constantOfLargestMoment, double& constantOfMiddleMoment,
          double& constantOfSmallestMoment, double& totalWeight, int mode, MatView axes);

}  // namespace quorb
