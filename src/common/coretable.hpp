// The core charge of every element (CORE): the number of valence electrons the element brings,
// or the charge of a sparkle. Initial data, never written; indexed by element 1..107.
#pragma once

#include "arrays.hpp"
#include "limits.hpp"

namespace quorb {

struct CoreRecord {
    Vec<double, ELEMENT_TABLE_SIZE> coreCharge;
};
extern const CoreRecord CORE;

}  // namespace quorb
