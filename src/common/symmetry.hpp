// Result record of the point-group package: the group of the last search and, when it classified
// vectors, the label and running number of each.
#pragma once

#include "arrays.hpp"
#include "limits.hpp"
#include "text.hpp"

namespace quorb {

// Vectors the package can label in one call.
constexpr int MAX_SYMMETRY_VECTORS = 240;

struct SymresRecord {
    double symmetryNumber = 1.0;            // rotational symmetry number of the group found
    FixedText<4> pointGroupName{"????"};    // "????" while undetermined
    Vec<FixedText<4>, MAX_SYMMETRY_VECTORS> vectorSymmetryLabel = filled();
    // After the point-group step its first atom-count entries hold the atomic numbers of the
    // atoms; after a classification the running number of each vector within its species.
    Vec<int, MAX_SYMMETRY_VECTORS> vectorSymmetryNumber;

    static Vec<FixedText<4>, MAX_SYMMETRY_VECTORS> filled() {
        Vec<FixedText<4>, MAX_SYMMETRY_VECTORS> v;
        v.fill(FixedText<4>("????"));
        return v;
    }
};
inline SymresRecord SYMRES{};

}  // namespace quorb
