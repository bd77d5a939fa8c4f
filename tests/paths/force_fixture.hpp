// Force-constant jobs in the test process: a molecule set up as the job reader and the method
// set-up leave it (masses, a time limit that does not run out), the side files in a scratch
// folder of the test, and a Hessian of the heat of formation by central differences of heats
// alone, mass-weighted and turned into frequencies with CODATA constants.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/elements.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "numeric/numeric.hpp"
#include "optimize/gradient_fixture.hpp"
#include "paths/vibrations.hpp"
#include "support/scratch.hpp"

namespace quorb::test {

// CODATA 2018.
constexpr double PLANCK = 6.62607015e-34;        // J s
constexpr double LIGHT_CM = 2.99792458e10;       // cm/s
constexpr double AVOGADRO = 6.02214076e23;       // 1/mol
constexpr double BOLTZMANN = 1.380649e-23;       // J/K
constexpr double AMU_KG = 1.66053906660e-27;     // kg
constexpr double CAL = 4.184;                    // J, thermochemical calorie
constexpr double GAS_CONSTANT = BOLTZMANN * AVOGADRO / CAL;  // cal/(K mol)
constexpr double PI = 3.14159265358979323846;

// The side files of the jobs of one test: restart, density, log, archive, operator stop.
class ForceFiles {
  public:
    explicit ForceFiles(const std::string& stem) : folder_(newScratchFolder(stem)) {
        for (const char* name : {"FOR009", "FOR010", "FOR011", "FOR012", "SHUTDOWN"})
            env_.push_back(std::make_unique<ScopedEnv>(name, (folder_ / name).string()));
    }
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// A job on the Z-matrix with the keywords (the fixture's variables are those flagged), set up as
// a force job finds it after the job reader.
inline void setUpForceJob(const std::vector<gradtest::ZLine>& lines, const std::string& keywords) {
    gradtest::zMatrixJob(lines, {}, keywords);
    int ia = 0;
    for (int i = 1; i <= GEOKST.atomCount; ++i)
        if (GEOKST.atomElement(i) != DUMMY_ATOM) ATMASS.atomMass(++ia) = ISTOPE.atomicMass(GEOKST.atomElement(i));
    TIMDMP.timeLeft = 1.0E5;
    TIMDMP.dumpInterval = 1.0E7;
    TIMEC.jobStartTime = 0.0;
    MESAGE.optimiserMessage = 0;
    unit(LOG_UNIT).openMemory();
    unit(DECK_UNIT).openMemory();
}

inline std::vector<std::string> listingLines() { return listing().memoryLines(); }

inline int listingCount(const std::string& text) {
    int count = 0;
    for (const std::string& line : listing().memoryLines())
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

// The heat (kcal/mol) at the Cartesian coordinates of the real atoms, with the job's method and
// SCF, through the energy function with every coordinate a variable.
inline double heatAtCartesian(const std::vector<double>& xyz) {
    const int n3 = static_cast<int>(xyz.size());
    GEOKST.bondPartner(1) = 99;
    GEOKST.atomCount = n3 / 3;
    GEOVAR.variableCount = n3;
    for (int k = 1; k <= n3; ++k) {
        GEOVAR.variableLocation(1, k) = (k + 2) / 3;
        GEOVAR.variableLocation(2, k) = (k - 1) % 3 + 1;
    }
    std::vector<double> x = xyz;
    double heat = 0.0;
    Vec<double, MAX_FORCE_COORDINATES> g;
    gradtest::showingListing([&] { COMPFG(VecView(x.data(), n3), true, heat, true, g, false); });
    return heat;
}

// Frequencies (cm-1, ascending; negative when imaginary) of the Hessian of heats by central
// differences with step h (Angstrom) about xyz, mass-weighted by masses (amu, per atom).
inline std::vector<double> hessianFrequencies(const std::vector<double>& xyz, const std::vector<double>& masses,
                                              double h) {
    const int n3 = static_cast<int>(xyz.size());
    const auto at = [&](int i, double di, int j, double dj) {
        std::vector<double> x = xyz;
        x[i] += di;
        x[j] += dj;
        return heatAtCartesian(x);
    };
    const double e0 = heatAtCartesian(xyz);
    std::vector<double> H(n3 * n3);  // kcal/mol per Angstrom^2
    for (int i = 0; i < n3; ++i) {
        H[i * n3 + i] = (at(i, h, i, 0.0) - 2.0 * e0 + at(i, -h, i, 0.0)) / (h * h);
        for (int j = 0; j < i; ++j) {
            const double d = (at(i, h, j, h) - at(i, h, j, -h) - at(i, -h, j, h) + at(i, -h, j, -h)) / (4.0 * h * h);
            H[i * n3 + j] = H[j * n3 + i] = d;
        }
    }
    // Mass-weighted, in SI: J / (m^2 kg), whose eigenvalues are squared angular frequencies.
    const double toSI = 1000.0 * CAL / AVOGADRO / 1.0e-20 / AMU_KG;
    std::vector<double> packed;
    for (int i = 0; i < n3; ++i)
        for (int j = 0; j <= i; ++j)
            packed.push_back(H[i * n3 + j] * toSI / std::sqrt(masses[i / 3] * masses[j / 3]));
    std::vector<double> values(n3), vectors(n3 * n3);
    RSP(PackedView(packed.data(), static_cast<int>(packed.size())), n3, 1, VecView(values.data(), n3),
        MatView(vectors.data(), n3, n3));
    std::vector<double> nu(n3);
    for (int i = 0; i < n3; ++i) {
        const double omega = std::sqrt(std::abs(values[i]));
        nu[i] = (values[i] < 0 ? -1.0 : 1.0) * omega / (2.0 * PI * LIGHT_CM);
    }
    return nu;
}

}  // namespace quorb::test
