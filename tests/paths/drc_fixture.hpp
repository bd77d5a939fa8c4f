// Trajectory jobs on model surfaces and their listings: a surface of harmonic springs between
// atom pairs in the Cartesian variables of the trajectory (each evaluation logged), and readers of
// the point lines, the Cartesian blocks and the deck-form blocks that DRCOUT prints.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/geometry.hpp"
#include "scan_fixture.hpp"

namespace quorb::test {

// E = e0 + sum over the springs of 0.5 k (r - r0)^2, r the distance of the spring's two atoms
// (numbered as the trajectory's real atoms), kcal/mol with k in kcal/mol per Angstrom^2.
struct Spring {
    int a = 1, b = 2;
    double k = 30.0;
    double r0 = 0.9;
};

struct SpringModel {
    std::vector<Spring> springs;
    double e0 = 0.0;
    std::vector<std::vector<double>> evaluations;  // the Cartesian variables of every evaluation
    std::function<void(int)> afterEvaluation;      // called with the count so far

    static double distance(const std::vector<double>& x, int a, int b) {
        double s = 0.0;
        for (int c = 0; c < 3; ++c) s += std::pow(x[3 * (a - 1) + c] - x[3 * (b - 1) + c], 2);
        return std::sqrt(s);
    }

    EnergyBody body() {
        return [this](VecView v, bool, double& heat, bool, VecView gradient, bool gradientWanted) {
            const int n = GEOVAR.variableCount;
            std::vector<double> x(static_cast<size_t>(n));
            for (int i = 1; i <= n; ++i) x[static_cast<size_t>(i - 1)] = v(i);
            heat = e0;
            std::vector<double> g(static_cast<size_t>(n), 0.0);
            for (const Spring& s : springs) {
                const double r = distance(x, s.a, s.b);
                heat += 0.5 * s.k * (r - s.r0) * (r - s.r0);
                for (int c = 0; c < 3; ++c) {
                    const double d = s.k * (r - s.r0) * (x[3 * (s.a - 1) + c] - x[3 * (s.b - 1) + c]) / r;
                    g[static_cast<size_t>(3 * (s.a - 1) + c)] += d;
                    g[static_cast<size_t>(3 * (s.b - 1) + c)] -= d;
                }
            }
            if (gradientWanted)
                for (int i = 1; i <= n; ++i) gradient(i) = g[static_cast<size_t>(i - 1)];
            evaluations.push_back(x);
            if (afterEvaluation) afterEvaluation(static_cast<int>(evaluations.size()));
        };
    }
};

// The angular frequency (per second) of a spring between masses m1 and m2 (amu).
inline double springOmega(double k, double m1, double m2) {
    const double mu = m1 * m2 / (m1 + m2);
    return std::sqrt(k * FORCE_PER_KCAL_ANGSTROM * ANGSTROM_PER_CM / mu);
}

// One point line of the trajectory listing, read by its fields.
struct PointLine {
    bool dynamic = true;
    double time = 0.0;  // femtoseconds (dynamic mode only)
    int point = 0;
    double potential = 0.0, kinetic = 0.0, total = 0.0, error = 0.0;
    int counter = 0;
    std::string rest;  // what follows the percent sign
    size_t line = 0;   // index in the listing
};

inline bool isPointLine(const std::string& line) { return line.size() >= 72 && line.compare(68, 4, "   %") == 0; }

inline std::vector<PointLine> pointLines(const std::vector<std::string>& listing) {
    std::vector<PointLine> points;
    for (size_t k = 0; k < listing.size(); ++k) {
        const std::string& l = listing[k];
        if (!isPointLine(l)) continue;
        // The dynamic line begins with the time (three decimals), the intrinsic one with the point.
        const bool dynamic = l.substr(0, 10).find('.') != std::string::npos;
        PointLine p;
        p.dynamic = dynamic;
        if (dynamic) {
            p.time = std::stod(l.substr(0, 10));
            p.point = std::stoi(l.substr(10, 8));
            p.potential = std::stod(l.substr(18, 12));
            p.kinetic = std::stod(l.substr(30, 11));
            p.total = std::stod(l.substr(41, 11));
        } else {
            p.point = std::stoi(l.substr(0, 8));
            p.potential = std::stod(l.substr(8, 14));
            p.kinetic = std::stod(l.substr(22, 13));
            p.total = std::stod(l.substr(35, 17));
        }
        p.error = std::stod(l.substr(52, 10));
        p.counter = std::stoi(l.substr(63, 5));
        p.rest = l.substr(72);
        p.line = k;
        points.push_back(p);
    }
    return points;
}

// The Cartesian block after a point line: per atom x, y, z (Angstrom) and the velocities (cm/s).
struct CartesianAtom {
    std::string symbol;
    double x[3] = {0.0, 0.0, 0.0};
    double v[3] = {0.0, 0.0, 0.0};
};

inline std::vector<CartesianAtom> cartesianBlockAfter(const std::vector<std::string>& listing, size_t from) {
    std::vector<CartesianAtom> atoms;
    size_t k = from + 1;
    if (k + 1 >= listing.size() || listing[k].find("CARTESIAN GEOMETRY") == std::string::npos) return atoms;
    for (k += 2; k < listing.size() && listing[k].size() >= 77; ++k) {
        const std::string& l = listing[k];
        CartesianAtom a;
        a.symbol = l.substr(7, 2);
        for (int c = 0; c < 3; ++c) a.x[c] = std::stod(l.substr(9 + 11 * static_cast<size_t>(c), 11));
        for (int c = 0; c < 3; ++c) a.v[c] = std::stod(l.substr(44 + 11 * static_cast<size_t>(c), 11));
        atoms.push_back(a);
    }
    return atoms;
}

}  // namespace quorb::test
