// Helpers of the tests of the gradient-norm optimisers on model surfaces: a job whose variables
// stand for coordinates of a geometry without atoms (so the time-up reports have a place to put
// them), runs of the two optimisers and of their line searches with plain vectors, the records
// of a restart file, and a few surfaces only these tests need.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/limits.hpp"
#include "common/stop.hpp"
#include "model_surface.hpp"
#include "optimize/optimize.hpp"

namespace quorb::test {

// A model job: the keywords, the surface, variable i standing for coordinate (i - 1) % 3 + 1 of
// atom (i - 1) / 3 + 1 of a geometry of no atoms and no symmetry relations.
inline void startNormJob(const std::string& keywords, const Surface& surface) {
    startModelJob(keywords, surface);
    GEOKST.atomCount = 0;
    GEOKST.bondPartner(1) = 0;
    GEOSYM.dependencyCount = 0;
    for (int i = 1; i <= surface.n; ++i) {
        GEOVAR.variableLocation(1, i) = (i - 1) / 3 + 1;
        GEOVAR.variableLocation(2, i) = (i - 1) % 3 + 1;
    }
}

inline std::vector<double> runNllsq(const std::vector<double>& start) {
    const int n = static_cast<int>(start.size());
    Vec<double, MAX_VARIABLES> x;
    for (int i = 1; i <= n; ++i) x(i) = start[i - 1];
    NLLSQ(x, n);
    return std::vector<double>(x.data, x.data + n);
}

inline std::vector<double> runPowsq(const std::vector<double>& start, double& heat) {
    const int n = static_cast<int>(start.size());
    Vec<double, MAX_VARIABLES> x;
    for (int i = 1; i <= n; ++i) x(i) = start[i - 1];
    POWSQ(x, n, heat);
    return std::vector<double>(x.data, x.data + n);
}

inline double distance(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

inline double norm(const std::vector<double>& a) { return distance(a, std::vector<double>(a.size(), 0.0)); }

// The status of a run stop thrown by f; -1 when f returns.
template <class F>
int stopStatus(F f) {
    try {
        f();
    } catch (const RunStop& stop) {
        return stop.status;
    }
    return -1;
}

inline std::filesystem::path restartPath() { return optimiserFolder() / "restart.bin"; }
inline std::filesystem::path densityPath() { return optimiserFolder() / "density.bin"; }

inline std::vector<Record> recordsOf(const std::filesystem::path& path) {
    std::vector<Record> records;
    RecordFile f;
    if (!f.open(path.string(), OpenMode::ReadExisting)) return records;
    Record r;
    while (f.read(r) == ReadStatus::Ok) records.push_back(r);
    return records;
}

inline std::string bytesOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every cycle line of the listing in its layout, more than three of them, and the same lines in
// the log unless "NOLOG".
inline void checkCycleLines(bool nolog) {
    int cycles = 0;
    for (const std::string& line : listing().memoryLines()) {
        if (line.rfind(" CYCLE:", 0) != 0) continue;
        ++cycles;
        // " CYCLE:" I5 " TIME:" F6.1 " TIME LEFT:" F9.1 " GRAD.:" F10.3 " HEAT:" G14.7
        ASSERT_EQ(line.size(), 81u) << line;
        EXPECT_EQ(line.substr(12, 6), " TIME:");
        EXPECT_EQ(line.substr(24, 11), " TIME LEFT:");
        EXPECT_EQ(line.substr(44, 7), " GRAD.:");
        EXPECT_EQ(line.substr(61, 6), " HEAT:");
    }
    EXPECT_GT(cycles, 3);
    int logged = 0;
    for (const std::string& line : unit(LOG_UNIT).memoryLines()) logged += line.rfind(" CYCLE:", 0) == 0;
    EXPECT_EQ(logged, nolog ? 0 : cycles);
}

// The operator's stop: a line in the shutdown file after the given number of evaluations.
inline void operatorStopAfter(int evaluations) {
    static int after;
    after = evaluations;
    recorder().afterCall = [](int calls) {
        if (calls == after) std::ofstream(optimiserFolder() / "shutdown") << "STOP\n";
    };
}

// ---- Surfaces ----

// A quadratic with a quartic wall: 0.5 (x - c)' A (x - c) + 0.25 b sum (x_i - c_i)^4, A as in
// quadratic(); stationary at c with the Hessian A there, but curved everywhere else, so that the
// optimisers need several cycles.
inline Surface quartic(std::vector<double> k, std::vector<double> c, double coupling, double b) {
    Surface s = quadratic(k, c, coupling, 0.0);
    const auto heat = s.heat;
    const auto gradient = s.gradient;
    s.heat = [heat, c, b](const std::vector<double>& x) {
        double e = heat(x);
        for (size_t i = 0; i < x.size(); ++i) e += 0.25 * b * std::pow(x[i] - c[i], 4);
        return e;
    };
    s.gradient = [gradient, c, b](const std::vector<double>& x) {
        std::vector<double> g = gradient(x);
        for (size_t i = 0; i < x.size(); ++i) g[i] += b * std::pow(x[i] - c[i], 3);
        return g;
    };
    return s;
}

// A "gradient" whose sum of squares is lowest at the origin, by a hair below its limit there:
// g_i = 1 + 100 x_i^2 + 10 x_i^3 elsewhere (lowest at 0 along every line, lopsided so that no
// line search comes back to 0 exactly), and 1 - 1E-9 at 0. Every line search from 0 fails, and
// the drop at 0 (8E-9 in the sum) is far too small for the flat-bottom test, which needs a drop
// of about four times the rise of the sum over the first trial step (no trial step is shorter
// than 2.5E-4 along the direction: a rise above 5E-5).
inline Surface isolatedLowPoint(int n) {
    Surface s;
    s.n = n;
    s.heat = [](const std::vector<double>&) { return 0.0; };
    s.gradient = [n](const std::vector<double>& x) {
        bool origin = true;
        for (double v : x) origin = origin && v == 0.0;
        std::vector<double> g(n);
        for (int i = 0; i < n; ++i) g[i] = origin ? 1.0 - 1.0E-9 : 1.0 + 100.0 * x[i] * x[i] + 10.0 * x[i] * x[i] * x[i];
        return g;
    };
    return s;
}

}  // namespace quorb::test
