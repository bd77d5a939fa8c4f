// Jobs of the solvent-model tests: a single-SCF job with the model switched on as the main
// program switches it on, the Cartesian coordinates of the job, and the model built for them.
// The switches are put back when a test ends, so that no later test meets a stale model.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"
#include "geometry/geometry.hpp"
#include "scf_job_fixture.hpp"

namespace quorb::test {

// Puts the solvent switches back to "off" at the end of a test.
struct SolventSwitches {
    SolventSwitches() { ISEPS = IsepsRecord{}; }
    ~SolventSwitches() { ISEPS = IsepsRecord{}; }
    SolventSwitches(const SolventSwitches&) = delete;
    SolventSwitches& operator=(const SolventSwitches&) = delete;
};

// A single-SCF job of the atoms; "EPS=" in the keywords switches the model on.
inline void solventJob(const std::vector<Atom>& atoms, const std::string& keywords) {
    setUpJob(atoms, keywords);
    const bool requested = keywords.find("EPS=") != std::string::npos;
    ISEPS = IsepsRecord{requested, requested, requested};
}

inline Mat<double, 3, MAX_ATOMS> cartesianCoordinates() {
    Mat<double, 3, MAX_ATOMS> xyz;
    GMETRY(GEOM.geometry, xyz);
    return xyz;
}

// The model of the job's geometry, as the energy function builds it.
inline void buildModelOrStop() {
    const Mat<double, 3, MAX_ATOMS> xyz = cartesianCoordinates();
    INITSV(keywordAt("EPS="));
    CONSTS(xyz);
    BTOC(xyz);
    ISEPS.solventActive = true;
}
// The same, showing the listing when it stops.
inline void buildModel() { showingListing(buildModelOrStop); }

// A run stop whose listing holds the text.
template <class Body>
void expectStopWith(const std::string& text, Body body) {
    EXPECT_THROW(body(), RunStop);
    EXPECT_TRUE(listedWithin(text)) << text;
}

inline std::vector<Atom> waterMolecule() { return {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.2404, 0.9294, 0}}; }
// Formamide, planar (C=O 1.22, C-N 1.37, C-H 1.10, N-H 1.00 Angstrom).
inline std::vector<Atom> formamideMolecule() {
    return {{6, 0, 0, 0},          {8, 1.22, 0, 0},      {7, -0.7462, 1.1490, 0},
            {1, -0.5333, -0.9621, 0}, {1, -0.2922, 2.0400, 0}, {1, -1.7448, 1.0966, 0}};
}
inline std::vector<Atom> hydroxyl() { return {{8, 0, 0, 0}, {1, 0.97, 0, 0}}; }

}  // namespace quorb::test
