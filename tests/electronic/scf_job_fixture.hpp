// Single-point evaluations of small molecules for the SCF and energy-function tests: a job set up
// as the single-SCF job sets it up, fixed geometries, and the self-consistency measure.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "parameter_fixture.hpp"

namespace quorb::test {

// Shows the listing when a run stop ends a test unexpectedly.
template <class Body>
inline void showingListing(Body body) {
    try {
        body();
    } catch (const RunStop&) {
        for (const std::string& line : listingLines()) ADD_FAILURE() << line;
        throw;
    }
}

// Starts a job on the atoms (Cartesian input) as the single-SCF job does: method set-up, the
// final-evaluation flag, no optimiser switches. lastAtomPartner: when not 0, the atom the last
// one is measured from (a translation vector's partner).
inline void setUpJob(const std::vector<Atom>& atoms, const std::string& keywords, int lastAtomPartner = 0) {
    startJob({}, keywords + " 1SCF NOINTER GEO-OK");
    for (size_t k = 0; k < atoms.size(); ++k) {
        const int n = static_cast<int>(k) + 1;
        GEOKST.atomElement(n) = atoms[k].el;
        GEOM.geometry(1, n) = atoms[k].x;
        GEOM.geometry(2, n) = atoms[k].y;
        GEOM.geometry(3, n) = atoms[k].z;
    }
    GEOKST.atomCount = static_cast<int>(atoms.size());
    GEOKST.bondPartner(1) = 99;
    if (lastAtomPartner != 0) GEOKST.bondPartner(GEOKST.atomCount) = lastAtomPartner;
    GEOVAR = GeovarRecord{};
    GEOSYM = GeosymRecord{};
    showingListing([] { MOLDAT(0); });
    LAST.finalCalculation = 1;
    SCFTYP.lowestHeat = 0.0;
    SCFTYP.rapidScfExit = false;
}

// One evaluation of the job set up.
inline double heatOfJob() {
    double heat = 0.0;
    showingListing([&] { COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false); });
    return heat;
}

inline double evaluate(const std::vector<Atom>& atoms, const std::string& keywords) {
    setUpJob(atoms, keywords);
    return heatOfJob();
}

// Tolerance of the reference heats: they were computed independently from the same formulas
// and printed to five decimals.
constexpr double HEAT_TOLERANCE = 1e-3;

// Geometries at fixed bond lengths (Angstrom).
inline const double CH = 1.104 / std::sqrt(3.0);
inline std::vector<Atom> ethylene() {
    const double half = 1.335 / 2.0, r = 1.089;
    const double tilt = (180.0 - 113.6 / 2.0) * std::acos(-1.0) / 180.0;  // H-C=C angle
    const double hx = half - r * std::cos(tilt), hy = r * std::sin(tilt);
    return {{6, -half, 0, 0}, {6, half, 0, 0}, {1, hx, hy, 0}, {1, hx, -hy, 0}, {1, -hx, hy, 0}, {1, -hx, -hy, 0}};
}

// Largest element of the commutator F P - P F over the full square: zero at self-consistency.
inline double commutatorNorm(const Vec<double, MAX_PACKED>& Fp, const Vec<double, MAX_PACKED>& Pp) {
    const int n = MOLKST.systemOrbitalCount;
    const auto at = [](const Vec<double, MAX_PACKED>& m, int i, int j) { return m(packedIndexAny(i, j)); };
    double worst = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double c = 0.0;
            for (int k = 1; k <= n; ++k) c += at(Fp, i, k) * at(Pp, k, j) - at(Pp, i, k) * at(Fp, k, j);
            worst = std::max(worst, std::abs(c));
        }
    return worst;
}

inline std::vector<Atom> methaneAtoms() {
    return {{6, 0, 0, 0}, {1, CH, CH, CH}, {1, -CH, -CH, CH}, {1, -CH, CH, -CH}, {1, CH, -CH, -CH}};
}

}  // namespace quorb::test
