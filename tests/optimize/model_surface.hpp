// Model energy surfaces for the optimiser tests: the optimisers' energy function is pointed at a
// surface written here (a quadratic, Rosenbrock's valley, ...), every call is recorded, and a job
// is set up with the records the optimisers read. The restart files and the operator-stop file
// go to a private temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "electronic/electronic.hpp"
#include "optimize/optimize.hpp"
#include "support/scratch.hpp"

namespace quorb::test {

// A surface: heat and (when asked) gradient at x, both over n variables.
struct Surface {
    int n = 0;
    std::function<double(const std::vector<double>&)> heat;
    std::function<std::vector<double>(const std::vector<double>&)> gradient;
};

struct Evaluation {
    std::vector<double> x;
    bool gradientWanted = false;
    bool newGeometry = true;
    double heat = 0.0;
};

struct SurfaceRecorder {
    Surface surface;
    std::vector<Evaluation> calls;
    std::function<void(int)> afterCall;  // called with the number of calls so far
};

inline SurfaceRecorder& recorder() {
    static SurfaceRecorder r;
    return r;
}

inline void modelEnergy(VecView variables, bool newGeometry, double& heat, bool, VecView gradient,
                        bool gradientWanted) {
    SurfaceRecorder& r = recorder();
    const int n = r.surface.n;
    std::vector<double> x(n);
    for (int i = 1; i <= n; ++i) x[i - 1] = variables(i);
    heat = r.surface.heat(x);
    if (gradientWanted) {
        const std::vector<double> g = r.surface.gradient(x);
        for (int i = 1; i <= n; ++i) gradient(i) = g[i - 1];
    }
    r.calls.push_back({x, gradientWanted, newGeometry, heat});
    if (r.afterCall) r.afterCall(static_cast<int>(r.calls.size()));
}

// A folder of its own for FOR009, FOR010 and SHUTDOWN; the logical names are pointed at it at
// every call, since other tests of the process point them elsewhere and take them back.
inline const std::filesystem::path& optimiserFolder() {
    static const std::filesystem::path folder = newScratchFolder("optimize");
    ::setenv("FOR009", (folder / "restart.bin").c_str(), 1);
    ::setenv("FOR010", (folder / "density.bin").c_str(), 1);
    ::setenv("SHUTDOWN", (folder / "shutdown").c_str(), 1);
    return folder;
}

inline void removeRestartFiles() {
    std::filesystem::remove(optimiserFolder() / "restart.bin");
    std::filesystem::remove(optimiserFolder() / "density.bin");
}

// A new job with the keywords, a model surface, and a time limit that never runs out.
inline void startModelJob(const std::string& keywords, const Surface& surface) {
    optimiserFolder();
    {
        std::ofstream empty(optimiserFolder() / "shutdown", std::ios::trunc);
    }
    beginJob(1);
    KEYWRD.keywords.assign(" " + keywords);
    TIMDMP.timeLeft = 1.0E5;
    TIMDMP.dumpInterval = 1.0E7;
    TIMEC.jobStartTime = SECOND();
    GEOVAR.variableCount = surface.n;
    PATH.pathAtom = 0;
    MOLKST.systemOrbitalCount = 0;
    MOLKST.alphaElectronCount = 0;
    MESAGE.optimiserMessage = 0;
    LAST.finalCalculation = 0;
    listing().openMemory();
    unit(LOG_UNIT).openMemory();
    recorder().surface = surface;
    recorder().calls.clear();
    recorder().afterCall = nullptr;
    optimiserEnergy = modelEnergy;
}

// Every optimiser test runs in this fixture: it puts COMPFG back as the energy function after
// the test.
class ModelSurface : public ::testing::Test {
protected:
    void TearDown() override {
        optimiserEnergy = COMPFG;
        recorder().afterCall = nullptr;
    }
};

inline bool listingHas(const std::string& text) {
    for (const std::string& line : listing().memoryLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

inline int listingCount(const std::string& text) {
    int count = 0;
    for (const std::string& line : listing().memoryLines())
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

// ---- Surfaces ----

// 0.5 (x - c)' A (x - c) + e0 with A = diag(k) + coupling (1 on the first off-diagonals x c).
inline Surface quadratic(std::vector<double> k, std::vector<double> c, double coupling, double e0) {
    const int n = static_cast<int>(k.size());
    auto A = [k, coupling, n](int i, int j) {
        if (i == j) return k[i];
        return std::abs(i - j) == 1 ? coupling : 0.0;
    };
    Surface s;
    s.n = n;
    s.gradient = [A, c, n](const std::vector<double>& x) {
        std::vector<double> g(n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) g[i] += A(i, j) * (x[j] - c[j]);
        return g;
    };
    s.heat = [A, c, n, e0](const std::vector<double>& x) {
        double e = e0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) e += 0.5 * (x[i] - c[i]) * A(i, j) * (x[j] - c[j]);
        return e;
    };
    return s;
}

// The extended Rosenbrock function over n (even) variables: pairs (x1, x2), (x3, x4), ...; the
// minimum 0 lies at (1, ..., 1).
inline Surface rosenbrock(int n, double scale) {
    Surface s;
    s.n = n;
    s.heat = [scale, n](const std::vector<double>& x) {
        double e = 0.0;
        for (int i = 0; i < n; i += 2)
            e += scale * (std::pow(1.0 - x[i], 2) + 100.0 * std::pow(x[i + 1] - x[i] * x[i], 2));
        return e;
    };
    s.gradient = [scale, n](const std::vector<double>& x) {
        std::vector<double> g(n);
        for (int i = 0; i < n; i += 2) {
            g[i] = scale * (-2.0 * (1.0 - x[i]) - 400.0 * x[i] * (x[i + 1] - x[i] * x[i]));
            g[i + 1] = scale * 200.0 * (x[i + 1] - x[i] * x[i]);
        }
        return g;
    };
    return s;
}

inline double largestComponent(const std::vector<double>& g) {
    double m = 0.0;
    for (double v : g) m = std::max(m, std::abs(v));
    return m;
}

}  // namespace quorb::test
