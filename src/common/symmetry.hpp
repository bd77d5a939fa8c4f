// Result record of the point-group package: the group of the last search and, when it classified
// vectors, the label and running number of each.
#pragma once

#include "arrays.hpp"
#include "limits.hpp"
#include "text.hpp"

namespace quorb {

struct SymresRecord {
    FixedText<4> pointGroupName{"????"};
    Vec<FixedText<4>, MAX_ORBITALS> vectorSymmetryLabel = filled();
    Vec<int, MAX_ORBITALS> vectorSymmetryNumber;

    static Vec<FixedText<4>, MAX_ORBITALS> filled() {
        Vec<FixedText<4>, MAX_ORBITALS> v;
        v.fill(FixedText<4>("????"));
        return v;
    }
};
inline SymresRecord SYMRES{};

}  // namespace quorb
