// Records that only the SCF kernels of this folder use: the atom density blocks of the Fock
// builder, the orbital kept filled by "FILL=", and the sampled points of the Camp-King converger.
#pragma once

#include "common/arrays.hpp"
#include "common/limits.hpp"

namespace quorb {

// The 4 x 4 block of the total density over each atom's s and p orbitals, as a full square row
// by row (element (r, c) of atom a at atomBlockDensity(4(r-1) + c, a)). Rewritten by FOCK2.
struct Work4Record {
    Mat<double, 16, MAX_ATOMS> atomBlockDensity;
};
inline Work4Record WORK4{};

// The orbital that "FILL=" keeps occupied, copied at the first SWAP of an SCF; read afterwards.
struct Swap0Record {
    Vec<double, MAX_ORBITALS> trackedOrbital;
    Vec<double, MAX_ORBITALS> initialTrackedOrbital;
};
inline Swap0Record SWAP0{};

// The sampled points of the Camp-King converger (step X, energy in eV, dE/dX), kept in ascending
// order of X by SPLINE, and the minimum SPLINE predicts.
constexpr int MAX_FIT_POINTS = 12;

struct FitRecord {
    int fitPointCount = 0;
    double fitLowerAngle = 0.0;
    double fitUpperAngle = 0.0;
    double fitBestAngle = 0.0;
    double fitBestEnergy = 0.0;  // eV
    double fitBestSlope = 0.0;
    Vec<double, MAX_FIT_POINTS> fitAngle;
    Vec<double, MAX_FIT_POINTS> fitEnergy;  // eV
    Vec<double, MAX_FIT_POINTS> fitSlope;
};
inline FitRecord FIT{};

}  // namespace quorb
