// A model surface for the scan drivers: the heat is a known function V of the coordinates the
// scan holds (read from the geometry, as the real energy function would see them) plus a
// quadratic well in the optimisation variables whose centre moves with those coordinates, so that
// the optimised heat at every point is V there, and every evaluation is logged with the held
// coordinates. The geometry of the decks is a four-atom molecule (real atoms, so that the method
// set-up runs as usual).
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/geometry.hpp"
#include "common/job.hpp"
#include "scan_fixture.hpp"

namespace quorb::test {

// Where a held coordinate lives in the geometry: (coordinate, atom).
struct Held {
    int coordinate = 0;
    int atom = 0;
    double value() const { return GEOM.geometry(coordinate, atom); }
};

struct ModelScan {
    std::vector<Held> held;                                   // the coordinates the scan holds
    std::function<double(const std::vector<double>&)> V;      // optimised heat at the held values
    bool movingCentre = true;  // false: the well stays put, so every point after the first is optimised at once
    std::vector<std::vector<double>> evaluations;             // held values at every evaluation
    std::function<void(int)> afterEvaluation;                 // called with the count so far

    // The centre of the well at the held values; four variables.
    std::vector<double> centre(const std::vector<double>& h) const {
        const double a = movingCentre && !h.empty() ? h[0] : 0.0;
        const double b = movingCentre && h.size() > 1 ? h[1] : 0.0;
        return {1.1 + 0.2 * a, 1.1 - 0.1 * b, 2.1 + 0.3 * a, 3.0 + 0.2 * b};
    }

    EnergyBody body() {
        return [this](VecView x, bool, double& heat, bool, VecView gradient, bool gradientWanted) {
            // Diagonal terms and a coupling of neighbouring variables, so that the optimiser
            // needs a few cycles for each point.
            static const double k[4] = {40.0, 50.0, 30.0, 20.0};
            constexpr double coupling = 15.0;
            std::vector<double> h;
            for (const Held& c : held) h.push_back(c.value());
            const std::vector<double> c = centre(h);
            const GeovarRecord& var = GEOVAR;
            const int n = var.variableCount;
            std::vector<double> d(static_cast<size_t>(n) + 2, 0.0);
            for (int i = 1; i <= n; ++i) d[static_cast<size_t>(i)] = x(i) - c[static_cast<size_t>(i - 1) % 4];
            heat = V(h);
            for (int i = 1; i <= n; ++i) {
                const size_t u = static_cast<size_t>(i);
                heat += k[(i - 1) % 4] * d[u] * d[u] + (i < n ? coupling * d[u] * d[u + 1] : 0.0);
                if (gradientWanted) gradient(i) = 2.0 * k[(i - 1) % 4] * d[u] + coupling * (d[u - 1] + d[u + 1]);
                // As the real energy function does: the variables into the geometry.
                GEOM.geometry(var.variableLocation(2, i), var.variableLocation(1, i)) = x(i);
            }
            evaluations.push_back(h);
            if (afterEvaluation) afterEvaluation(static_cast<int>(evaluations.size()));
        };
    }

    // The number of evaluations at held values within tol of the given ones.
    int evaluationsAt(const std::vector<double>& values, double tol) const {
        int n = 0;
        for (const auto& e : evaluations) {
            bool same = e.size() == values.size();
            for (size_t k = 0; same && k < e.size(); ++k) same = std::abs(e[k] - values[k]) < tol;
            if (same) ++n;
        }
        return n;
    }
};

// The four-atom geometry: C, O (bond flagged), H (bond, angle flagged), H (all optimised).
// flagBond and flagAngle are the flags of the O bond and of the first H's angle ("-1" holds it).
inline std::vector<std::string> modelGeometry(const std::string& flagBond, const std::string& flagAngle,
                                              double bond = 1.20, double angle = 120.0) {
    return {" C",
            " O  " + std::to_string(bond) + " " + flagBond,
            " H  1.10 1  " + std::to_string(angle) + " " + flagAngle + "    0.0 0  1 2 0",
            " H  1.10 1  120.0 1  180.0 1  1 2 3",
            ""};
}

// From the first evaluation on, the index (0-based) of the first evaluation at the held values.
inline int firstEvaluationAt(const ModelScan& m, const std::vector<double>& values, double tol) {
    for (size_t k = 0; k < m.evaluations.size(); ++k) {
        bool same = true;
        for (size_t j = 0; same && j < values.size(); ++j) same = std::abs(m.evaluations[k][j] - values[j]) < tol;
        if (same) return static_cast<int>(k);
    }
    return -1;
}

}  // namespace quorb::test
