// The dipole of the last dipole calculation and the net charges it used (DIPSTO): written by
// DIPOLE, read by the fit of charges to the electrostatic potential.
#pragma once

#include "arrays.hpp"
#include "limits.hpp"

namespace quorb {

struct DipstoRecord {
    Vec<double, 3> dipoleVector;             // x, y, z of the total dipole, debye
    Vec<double, MAX_ATOMS> dipoleCharges;    // net charge per real atom, electrons
};
inline DipstoRecord DIPSTO{};

}  // namespace quorb
