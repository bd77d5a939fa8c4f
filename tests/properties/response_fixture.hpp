// Shared set-up of the response tests: a closed-shell molecule and its SCF set up as the
// polarisability driver leaves them (Cartesian, responseCoordinates filled), the work file in a
// scratch folder, work matrices of the test's own, and the energy of the molecule in a uniform
// field through the energy function (" FIELD(", tight SCF) for the finite-field references.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/geometry.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/scf_job_fixture.hpp"
#include "geometry/geometry.hpp"
#include "properties/response.hpp"
#include "support/scratch.hpp"

namespace quorb::test {

// The test works in a scratch folder of its own, where the fixed-name work file is made; the
// working folder is put back afterwards.
class ScopedWorkFolder {
  public:
    explicit ScopedWorkFolder(const std::string& stem)
        : previous_(std::filesystem::current_path()), folder_(newScratchFolder(stem)) {
        std::filesystem::current_path(folder_);
    }
    ~ScopedWorkFolder() { std::filesystem::current_path(previous_); }
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path previous_, folder_;
};

// The physical field (atomic units) that " FIELD(E)" applies is -FIELD_SCALE x E: the core
// Hamiltonian shifts the diagonal by -51.4257 E x (x in Angstrom, eV) and the s-p elements by
// -51.4257 x 0.529177 DD E, while one atomic unit of field is 27.2113961 eV per bohr.
inline const double FIELD_SCALE =
    EV_PER_ANGSTROM_PER_FIELD_UNIT * BOHR_ANGSTROM_FIELD / EV_PER_HARTREE_RESPONSE;

// Energy (hartree) of the molecule in the field given in the keyword's units: heat of formation
// through the energy function, back to eV with 23.061 and to hartree with 27.2113961.
inline double energyInField(const std::vector<Atom>& atoms, const std::string& method, double ex, double ey,
                            double ez) {
    char field[160];
    std::snprintf(field, sizeof field, " FIELD(%.12f,%.12f,%.12f)", ex, ey, ez);
    return evaluate(atoms, method + " POLAR" + field) / KCAL_PER_EV / EV_PER_HARTREE_RESPONSE;
}

// Work matrices of the test's own, N x N each.
struct Matrices {
    int N = 0;
    std::vector<double> store;
    explicit Matrices(int count) : N(MOLKST.systemOrbitalCount), store(static_cast<size_t>(count) * N * N, 0.0) {}
    MatView operator()(int k) { return MatView(store.data() + static_cast<size_t>(k - 1) * N * N, N, N); }
};

// The SCF of the molecule without field, as the driver leaves it: coordinates in
// responseCoordinates, a new work file in the current folder, a tight response threshold.
inline void setUpResponse(const std::vector<Atom>& atoms, const std::string& method) {
    evaluate(atoms, method + " POLAR");
    GMETRY(GEOM.geometry, GEOM.responseCoordinates);
    OPENDA(0);
}

// Thresholds and limits of the tests' solves: converged far below the tolerances checked.
constexpr double TIGHT_ATOL = 1.0E-11;
constexpr double TIGHT_BTOL = 1.0E-11;
constexpr int MANY_ITERATIONS = 300;

inline bool alphaAt(int k, double w, double ATOL = TIGHT_ATOL, int MAXITA = MANY_ITERATIONS) {
    Matrices m(7);
    OMVAL.photonEnergy = w;
    return ALPHAF(k, ATOL, MAXITA, m(1), m(2), m(3), m(4), m(5), m(6), m(7));
}

inline bool iterativeBeta(bool beopor, int process, double w, double BTOL = TIGHT_BTOL,
                          int MAXITU = MANY_ITERATIONS) {
    Matrices m(13);
    OMVAL.photonEnergy = w;
    auto* routine = beopor ? BEOPOR : BETAF;
    return routine(process, MAXITU, BTOL, m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9), m(10), m(11),
                   m(12), m(13));
}

inline void nonIterativeBeta(void (*routine)(MatView, MatView, MatView, MatView, MatView, MatView, MatView,
                                             MatView, MatView, MatView, MatView, MatView),
                             double w) {
    Matrices m(12);
    OMVAL.photonEnergy = w;
    routine(m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9), m(10), m(11), m(12));
}

inline void gammaRoutine(void (*routine)(int, MatView, MatView, MatView, MatView, MatView, MatView, MatView,
                                         MatView, MatView),
                         double w) {
    Matrices m(9);
    OMVAL.photonEnergy = w;
    routine(0, m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9));
}

// Molecules at fixed geometries (Angstrom), closed shells.
inline std::vector<Atom> water() { return {{8, 0.0, 0.0, 0.0}, {1, 0.96, 0.0, 0.0}, {1, -0.2404, 0.9294, 0.0}}; }
inline std::vector<Atom> formaldehyde() {
    return {{6, 0.0, 0.0, 0.0}, {8, 1.21, 0.0, 0.0}, {1, -0.55, 0.94, 0.0}, {1, -0.55, -0.94, 0.0}};
}
// Bent slightly out of line, so that no component vanishes by symmetry alone.
inline std::vector<Atom> hydrogenCyanide() { return {{1, -1.07, 0.05, 0.02}, {6, 0.0, 0.0, 0.0}, {7, 1.16, 0.0, 0.0}}; }

}  // namespace quorb::test
