// Lanes: doubles side by side in one vector register, for kernels that form several independent
// sums at once (the products of a matrix with several vectors, several dot products). Each lane
// is rounded exactly as the same operations on a single double, in the same order, so a kernel
// written on lanes gives the results of its plain loop bit for bit, whatever the width. Kernels
// keep a few lane groups side by side, so that the sums of the groups run in parallel. Lanes live
// in arrays and locals only: no routine takes or returns them by value, so the calling convention
// does not depend on the target.
//
// On x86-64 a kernel on lanes is compiled twice, on two doubles for the portable instruction set
// (SSE2) and on four for AVX2 (WIDE_TARGET), and wideLanes() tells at run time which one the
// processor runs. Both round alike: contraction into fused multiply-adds is off in every build
// (CMakeLists.txt), AVX2 brings no other arithmetic, and the compiler reorders no floating-point
// sum. VECTOR_KERNEL does the same for a plain loop the compiler vectorises by itself.
#pragma once

namespace quorb {

template <int N>
struct LanesOf {
    // may_alias: kernels view rows of double arrays as lanes.
    typedef double type __attribute__((vector_size(N * sizeof(double)), may_alias));
};
typedef LanesOf<2>::type NarrowLanes;  // one SSE2 register
typedef LanesOf<4>::type WideLanes;    // one AVX register
template <class L>
constexpr int laneCount = sizeof(L) / sizeof(double);

// Set by the tests that compare the two compilations on a processor that has AVX2.
inline bool narrowLanesOnly = false;

#if defined(__x86_64__)
#define WIDE_TARGET __attribute__((target("avx2")))
#if defined(__AVX2__)
#define VECTOR_KERNEL
#else
#define VECTOR_KERNEL __attribute__((target_clones("avx2", "default")))
#endif
// True when the processor runs the kernels compiled for AVX2 (asked once).
inline bool wideLanes() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported && !narrowLanesOnly;
}
#else
#define WIDE_TARGET
#define VECTOR_KERNEL
inline bool wideLanes() { return false; }
#endif

// A kernel body on lanes, inlined into the entry of each width.
#define LANE_BODY [[gnu::always_inline]] inline

}  // namespace quorb
