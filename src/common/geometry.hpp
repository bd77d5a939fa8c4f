// Geometry records of the current job (atoms, coordinates, variables, symmetry relations,
// reaction coordinate, grid, labels, masses, translation vectors) and the saddle-search record
// that the internal-to-Cartesian conversion reads.
#pragma once

#include "arrays.hpp"
#include "limits.hpp"
#include "text.hpp"

namespace quorb {

struct GeokstRecord {
    int atomCount = 0;                       // geometry atoms; -1 while a Gaussian-form re-read is due
    Vec<int, MAX_ATOMS> atomElement;         // element index 1..107
    Vec<int, MAX_ATOMS> bondPartner;         // bondPartner(1) == 99 marks Cartesian coordinates
    Vec<int, MAX_ATOMS> anglePartner;
    Vec<int, MAX_ATOMS> dihedralPartner;
};
inline GeokstRecord GEOKST{};

struct GeomRecord {
    Mat<double, 3, MAX_ATOMS> geometry;             // bond, angle, dihedral (A, rad) or x, y, z (A)
    Mat<double, 3, MAX_ATOMS> responseCoordinates;  // Cartesian coordinates of the polarisability code
};
inline GeomRecord GEOM{};

struct GeovarRecord {
    int variableCount = 0;
    Mat<int, 2, MAX_VARIABLES> variableLocation;  // (1, k) atom, (2, k) coordinate 1..3
    Vec<double, MAX_VARIABLES> variableValue;
};
inline GeovarRecord GEOVAR{};

struct GeosymRecord {
    int dependencyCount = 0;
    Vec<int, MAX_VARIABLES> referenceAtom;
    Vec<int, MAX_VARIABLES> symmetryFunction;  // 1..18
    Vec<int, MAX_VARIABLES> dependentAtom;
};
inline GeosymRecord GEOSYM{};

struct PathRecord {
    int pathAtom = 0;        // 0 = no reaction coordinate
    int pathCoordinate = 0;  // 1..3
    Vec<double, MAX_PATH_POINTS> pathValues;  // path values ended by -1.0E12, or starting velocities
};
inline PathRecord PATH{};

constexpr double PATH_END_MARKER = -1.0E12;

struct MeshRecord {
    int gridAtom1 = 0, gridCoordinate1 = 0, gridAtom2 = 0, gridCoordinate2 = 0;
};
inline MeshRecord MESH{};

struct SimbolRecord {
    Vec<FixedText<10>, MAX_VARIABLES> variableSymbol;  // "---" unless read in the Gaussian form
};
inline SimbolRecord SIMBOL{};

struct AtomtxRecord {
    char labelWidth = 0;                      // code = length of the longest label, 0 = none
    Vec<FixedText<8>, MAX_ATOMS> atomTag;     // "(label)" or blank
};
inline AtomtxRecord ATOMTX{};

struct AtmassRecord {
    Vec<double, MAX_ATOMS> atomMass;  // per non-dummy atom, dummies skipped
};
inline AtmassRecord ATMASS{};

struct EulerRecord {
    Mat<double, 3, 3> translationVector;
    int translationCount = 0;
};
inline EulerRecord EULER{};

struct GeookRecord {
    int nearLinearAllowed = 0;  // 99 after any Cartesian-to-internal conversion
};
inline GeookRecord GEOOK{};

struct ReactnRecord {
    double barStep = 0.0;                          // pull distance of the saddle search; |.| <= 1e-4: none
    Mat<double, 3, MAX_ATOMS> otherGeometry;       // the other end point
    Mat<double, 3, MAX_ATOMS> pullDirection;       // geometry minus otherGeometry
};
inline ReactnRecord REACTN{};

}  // namespace quorb
