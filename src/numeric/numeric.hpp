// The numerical kernels that other folders call.
#pragma once

#include "common/arrays.hpp"

namespace quorb {

/// a       in, DESTROYED: packed matrix, n(n+1)/2 values; pass a copy if you need it later
/// values  out: eigenvalues, ascending;  vectors out (leading dimension n) unless flag is 0
void RSP(PackedView a, int n, int flag, VecView values, MatView vectors);
void EPSETA(double& eps, double& eta);
/// a       in, DESTROYED: packed matrix of order n;  m eigenvectors wanted (lowest m)
/// values  out: eigenvalues, ascending;  vectors out, leading dimension n
void HQRII(PackedView a, int n, int m, VecView values, MatView vectors);

double DOT(ConstVecView x, ConstVecView y, int n);

}  // namespace quorb
