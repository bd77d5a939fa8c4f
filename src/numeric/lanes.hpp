// Lanes: doubles side by side in one vector register, for kernels that form several independent
// sums at once (the products of a matrix with several vectors, several dot products). Each lane
// is rounded exactly as the same operations on a single double, in the same order, so a kernel
// written on lanes gives the results of its plain loop bit for bit, whatever the width. Kernels
// keep a few lane groups side by side, so that the sums of the groups run in parallel. Lanes live
// in arrays and locals only: no routine takes or returns them by value, so the calling convention
// does not depend on the target.
//
// On x86-64 a kernel on lanes is compiled for up to three instruction sets, on two doubles for the
// portable one (SSE2), on four for AVX2 (WIDE_TARGET) and on eight for AVX-512 (WIDEST_TARGET),
// and wideLanes() and widestLanes() tell at run time which one the processor runs; a plain loop
// that the compiler vectorises by itself is compiled the same way (a LANE_BODY inlined into an
// entry of each kind). All round alike: contraction into fused multiply-adds is off in every
// build (CMakeLists.txt), the wider sets bring no other arithmetic, and the compiler reorders no
// floating-point sum. The processor's features come from the C library,
// which reads them once as the program loads (asking the processor again costs a good part of a
// millisecond in a virtual machine).
#pragma once

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
// The C library's header is written for C: its truth type is C++'s bool (clang knows no _Bool).
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#endif

namespace quorb {

template <int N>
struct LanesOf {
    // may_alias: kernels view rows of double arrays as lanes.
    typedef double type __attribute__((vector_size(N * sizeof(double)), may_alias));
};
typedef LanesOf<2>::type NarrowLanes;  // one SSE2 register
typedef LanesOf<4>::type WideLanes;    // one AVX register
typedef LanesOf<8>::type WidestLanes;  // one AVX-512 register
template <class L>
constexpr int laneCount = sizeof(L) / sizeof(double);

// Set by the tests that compare the compilations on a processor that has AVX2 or AVX-512: the
// portable kernels only, or none beyond AVX2.
inline bool narrowLanesOnly = false;
inline bool wideLanesAtMost = false;

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#define WIDE_TARGET __attribute__((target("avx2")))
#define WIDEST_TARGET __attribute__((target("avx2,avx512f")))
// True when the processor runs the kernels compiled for AVX2.
inline bool wideLanes() { return CPU_FEATURE_ACTIVE(AVX2) && !narrowLanesOnly; }
// True when it runs those compiled for AVX-512 (eight doubles a register) as well.
inline bool widestLanes() { return CPU_FEATURE_ACTIVE(AVX512F) && wideLanes() && !wideLanesAtMost; }
#else
#define WIDE_TARGET
#define WIDEST_TARGET
inline bool wideLanes() { return false; }
inline bool widestLanes() { return false; }
#endif

// A kernel body on lanes, inlined into the entry of each width.
#define LANE_BODY [[gnu::always_inline]] inline

}  // namespace quorb
