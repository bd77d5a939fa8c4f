// Internal routines of the orbital classification (SYMAN2), for the point-group package and its
// tests. They work on the private records of the package (symmetry_package.hpp) as the point-group
// step of the same SYMTRZ call left them.
#pragma once

#include "common/arrays.hpp"
#include "results/symmetry_package.hpp"

namespace quorb {

using Mat5 = Mat<double, 5, 5>;

/// vectors      in: the vectors, one per column; the first vectorCount rows of each are used
/// orbitalCodes in: 100 x atom + 10 x shell + type per row (type 0 s, 1-3 px py pz, 4-8 d)
/// counts       out: sets classified per representation
/// Labels and running numbers go to SYMRES; symmetryStatus 99 when a vector stays unclassified.
void R00010(ConstMatView vectors, ConstIntView orbitalCodes, IntView counts, int vectorCount);

/// Character of vector v under the representative operation of class k: <v, O v> / <v, v> with
/// the vector expressed in the symmetry frame; 100.0 for a vector of (nearly) zero length, 1.0
/// with symmetryStatus 98 when an image atom lacks the rows of a shell.
double R00011(ConstMatView vectors, ConstIntView orbitalCodes, int v, int k, int vectorCount);

/// The five d coefficients (order x2-y2, xz, z2, yz, xy) of a shell: with k = 0 expressed in the
/// symmetry frame, with a class k >= 2 carried by the class's operation. Builds the 5 x 5
/// matrices of the analysis on first use (dTransformReady).
void R00012(const Vec<double, 5>& in, Vec<double, 5>& out, int k);

/// matrix          in: orthogonal 3 x 3 matrix R acting on positions
/// transformation  out: the matrix that carries the coefficients of a d shell f(r) to those of
///                 f(R^T r), i.e. the quadratic form Q to R Q R^T
void R00013(const Mat3& matrix, Mat5& transformation);

}  // namespace quorb
