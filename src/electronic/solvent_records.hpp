// Records of the dielectric-continuum solvent model, shared by its set-up (INITSV, CONSTS, BTOC)
// and its terms (CQDEN, ADDHCR, ADDNUC, ADDFCK, DIELEN, DIEGRD): the model itself (SOLV), the
// segment owners and point lists (SOLVI), the seed counts (SOLVPS), the surface area (AREAVD),
// the sphere directions and frame atoms (DIRVEC); the layout of the density components and the
// helpers the files of the model share.
#pragma once

#include <string_view>

#include "common/arrays.hpp"
#include "common/limits.hpp"

namespace quorb {

constexpr int MAX_SEGMENTS = 400;            // surface segments of a molecule
constexpr int RESPONSE_AREA_SIZE = 162000;   // the shared area of A, its inverse, B and C
constexpr int SPHERE_POINTS = 1082;          // directions on each atom's sphere
// One-centre density components: ten for an atom with s and p orbitals (at most a quarter of
// the orbitals make such atoms), one for every other atom.
constexpr int MAX_DENSITY_COMPONENTS = 10 * (MAX_ORBITALS / 4) + MAX_ATOMS;
constexpr int COARSE_SEED_START = 3247;      // the reduced seed set in the area, before CONSTS
constexpr int INVERSION_WORK_START = 160001; // work space of the inversion in the area
constexpr int INVERSION_WORK_SIZE = 1200;
constexpr int MAX_ASSIGNED_POINTS = MAX_ATOMS * SPHERE_POINTS;

struct SolvRecord {
    double dielectricFactor = 0.0;          // f(eps) = (eps - 1)/(eps + 0.5)
    double segmentShift = 0.0;              // Angstrom: segments lie this far inside their sphere
    double exclusionDistanceSquared = 0.0;  // Angstrom^2: closer segment pairs are averaged by points
    int pointsPerAtom = 0;                  // NSPA
    int segmentCount = 0;                   // NPS
    int packedInverseSize = 0;              // NPS(NPS+1)/2 once CONSTS has run
    int densityComponentCount = 0;          // NDEN
    Mat<double, 3, MAX_SEGMENTS> segmentPosition;  // unit direction of each segment from its atom
    Vec<double, MAX_ATOMS> solventRadius;          // van der Waals radius + RSOLV, Angstrom
    Vec<double, RESPONSE_AREA_SIZE> responseArea;  // A^-1 packed, then B, then C packed
    Mat<double, 9, MAX_ATOMS> atomWork;            // segmentFrame of each atom: rows e1, e2, e3
    Vec<double, MAX_DENSITY_COMPONENTS> densityComponents;  // q of CQDEN
    Mat<double, 3, SPHERE_POINTS> sphereWork;      // sphere directions in the current atom's frame
    Vec<double, MAX_SEGMENTS> segmentPotential;    // work vector of DIEGRD: the surface charges

    // Component c of frame axis e_r of atom a.
    double& frame(int r, int c, int a) { return atomWork(3 * (r - 1) + c, a); }
    double frame(int r, int c, int a) const { return atomWork(3 * (r - 1) + c, a); }
    // The parts of responseArea after BTOC: the packed inverse of A, B (NDEN x NPS, component
    // fastest), the packed response matrix C (eV).
    double inverse(int k, int m) const { return responseArea(packedIndexAny(k, m)); }
    double& B(int l, int k) { return responseArea(packedInverseSize + (k - 1) * densityComponentCount + l); }
    double B(int l, int k) const {
        return responseArea(packedInverseSize + (k - 1) * densityComponentCount + l);
    }
    int responseStart() const { return packedInverseSize + densityComponentCount * segmentCount; }
    double& C(int l, int m) { return responseArea(responseStart() + packedIndexAny(l, m)); }
    double C(int l, int m) const { return responseArea(responseStart() + packedIndexAny(l, m)); }
};
inline SolvRecord SOLV{};

// Owner of each segment, and the sphere points of each segment (CONSTS): the points of segment k
// are segmentPointList(segmentPointStart(k) .. segmentPointStart(k) + segmentPointCount(k) - 1).
struct SolviRecord {
    Vec<int, MAX_SEGMENTS> segmentAtom;
    Vec<int, MAX_ASSIGNED_POINTS> segmentPointList;
    Vec<int, MAX_SEGMENTS> segmentPointStart;
    Vec<int, MAX_SEGMENTS> segmentPointCount;
};
inline SolviRecord SOLVI{};

struct SolvpsRecord {
    int coarsePointCount = 0;  // the reduced seed set of the heavier atoms
    int finePointCount = 0;    // the seed set 10M + 2 of hydrogen
};
inline SolvpsRecord SOLVPS{};

struct AreavdRecord {
    double surfaceArea = 0.0;  // Angstrom^2
};
inline AreavdRecord AREAVD{};

struct DirvecRecord {
    Mat<double, 3, SPHERE_POINTS> sphereDirection;  // unit vectors
    Mat<int, 3, MAX_ATOMS> directionTriple;         // the three nearest atoms of each atom (0: none)
};
inline DirvecRecord DIRVEC{};

/// Density components of an atom with the given number of orbitals: 10 for s and p, 1 for an
/// s-only atom or an atom without orbitals (its core charge alone); 0 for any other count,
/// which the model refuses.
constexpr int componentsOfAtom(int orbitals) {
    if (orbitals == 4) return 10;
    if (orbitals == 0 || orbitals == 1) return 1;
    return 0;
}

/// first  out: first(a) the first component of atom a, first(atomCount + 1) = NDEN + 1
/// firstOrbital, lastOrbital  in: the atoms' orbital ranges
void componentLayout(int atomCount, BasicVecView<const int> firstOrbital, BasicVecView<const int> lastOrbital,
                     Vec<int, MAX_ATOMS + 1>& first);

/// The frame of atom ia (rows e1, e2, e3 of e) from the atoms of its triple (0: none), at the
/// coordinates given: e1 towards the first, e2 towards the next not in line with it, e3 = e1 x e2.
void frameOfAtom(int ia, ConstMatView coordinates, const int triple[3], double e[3][3]);

/// Steps 5 and 6 of CONSTS: the segment matrix A, held full (leading dimension nps) from the
/// start of responseArea, inverted by LU factors and packed in place; a failure stops the run.
void invertSegmentMatrix(int nps);

/// The segment positions S_k = X + (solventRadius - segmentShift) x direction, Angstrom.
/// coordinates in: the real atoms (3 x MAX_ATOMS);  S out
void segmentPositions(ConstMatView coordinates, Mat<double, 3, MAX_SEGMENTS>& S);

/// Writes the text to the listing (through CHANEL) and the stop text to the console, then stops.
[[noreturn]] void stopSolventModel(std::string_view listingText, std::string_view consoleText);

}  // namespace quorb
