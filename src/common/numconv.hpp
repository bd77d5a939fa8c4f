// Double to integer conversions that never invoke undefined behaviour: NaN gives 0 and values
// beyond the int range saturate. Every "integer part" and every "rounded" value goes through them.
#pragma once

#include <climits>
#include <cmath>

namespace quorb {

// Integer part, truncated towards zero.
inline int truncateToInt(double x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(x);
}

// Nearest integer, halves away from zero (Fortran NINT).
inline int roundToInt(double x) {
    if (std::isnan(x)) return 0;
    return truncateToInt(x < 0.0 ? x - 0.5 : x + 0.5);
}

}  // namespace quorb
