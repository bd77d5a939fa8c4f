// Lanes: doubles side by side in one vector register, for kernels that form several independent
// sums at once (the products of a matrix with several vectors, several dot products). Each lane
// is rounded exactly as the same operations on a single double, in the same order, so a kernel
// written on lanes gives the results of its plain loop bit for bit, whatever the width. The width
// is that of the target's vector registers: two doubles with the default instruction set (SSE2),
// four when the host's instruction set has AVX. Kernels keep a few lane groups side by side, so
// that the sums of the groups run in parallel. Lanes live in arrays and locals only: no routine
// takes or returns them by value, so the calling convention does not depend on the target.
#pragma once

namespace quorb {

#if defined(__AVX__)
constexpr int LANE_COUNT = 4;
#else
constexpr int LANE_COUNT = 2;
#endif
typedef double Lanes __attribute__((vector_size(LANE_COUNT * sizeof(double))));

}  // namespace quorb
