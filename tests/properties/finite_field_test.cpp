// Static alpha, beta and gamma of the response solvers against finite-field derivatives of the SCF
// energy, the energy of the molecule in a uniform field through the energy function (" FIELD(",
// tight SCF). With E(F) = E0 - mu F - alpha F^2/2 - beta F^3/6 - gamma F^4/24 in the physical
// field F (atomic units): alpha_ij = -d2E/dFi dFj, beta_ijj = -d3E/dFi dFj2, gamma_iijj =
// -d4E/dFi2 dFj2. Central differences at the steps 2s and s, combined by Richardson's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "response_fixture.hpp"

namespace quorb::test {
namespace {

constexpr double STEP = 0.005;  // s, atomic units of field

// Relative tolerances, against the largest component of each order: alpha is limited by the
// SCF's convergence (about 1E-6 here), beta and gamma by the step's h^4 remainder after the
// Richardson step and by the energies' rounding divided by h^3 and h^4.
constexpr double ALPHA_TOLERANCE = 1.0E-3;
constexpr double BETA_TOLERANCE = 1.0E-2;
constexpr double GAMMA_TOLERANCE = 2.0E-2;

struct Case {
    const char* name;
    std::vector<Atom> (*atoms)();
    const char* method;
};

// The energies at the points of the stencils, in multiples of the step s, computed once each.
class FieldEnergies {
  public:
    FieldEnergies(std::vector<Atom> atoms, std::string method) : atoms_(std::move(atoms)), method_(std::move(method)) {}
    double operator()(int x, int y, int z) {
        const std::array<int, 3> key{x, y, z};
        const auto found = cache_.find(key);
        if (found != cache_.end()) return found->second;
        // Physical field F = -FIELD_SCALE x the keyword's field.
        const double e = energyInField(atoms_, method_, -x * STEP / FIELD_SCALE, -y * STEP / FIELD_SCALE,
                                       -z * STEP / FIELD_SCALE);
        cache_[key] = e;
        return e;
    }
    // The energy at n steps along direction d and m steps along direction c.
    double at(int d, int n, int c = 1, int m = 0) {
        std::array<int, 3> p{0, 0, 0};
        p[d - 1] += n;
        p[c - 1] += m;
        return (*this)(p[0], p[1], p[2]);
    }

  private:
    std::vector<Atom> atoms_;
    std::string method_;
    std::map<std::array<int, 3>, double> cache_;
};

double richardson(double coarse, double fine) { return (4.0 * fine - coarse) / 3.0; }

// -dnE/dFd^n at step h = k s (n = 2, 3, 4).
double axial(FieldEnergies& E, int d, int n, int k) {
    const double h = k * STEP;
    const double e0 = E(0, 0, 0), p1 = E.at(d, k), m1 = E.at(d, -k), p2 = E.at(d, 2 * k), m2 = E.at(d, -2 * k);
    if (n == 2) return -(p1 - 2.0 * e0 + m1) / (h * h);
    if (n == 3) return -(p2 - 2.0 * p1 + 2.0 * m1 - m2) / (2.0 * h * h * h);
    return -(p2 - 4.0 * p1 + 6.0 * e0 - 4.0 * m1 + m2) / (h * h * h * h);
}

// Mixed derivatives in the plane of directions i and j at step h = k s:
// order 2: -d2E/dFi dFj;  order 3: -d3E/dFi dFj2;  order 4: -d4E/dFi2 dFj2.
double mixed(FieldEnergies& E, int i, int j, int order, int k) {
    const double h = k * STEP;
    const auto e = [&](int a, int b) { return E.at(i, a * k, j, b * k); };
    if (order == 2) return -(e(1, 1) - e(1, -1) - e(-1, 1) + e(-1, -1)) / (4.0 * h * h);
    if (order == 3)
        return -(e(1, 1) - 2.0 * e(1, 0) + e(1, -1) - e(-1, 1) + 2.0 * e(-1, 0) - e(-1, -1)) / (2.0 * h * h * h);
    return -(e(1, 1) + e(1, -1) + e(-1, 1) + e(-1, -1) - 2.0 * (e(1, 0) + e(-1, 0) + e(0, 1) + e(0, -1)) +
             4.0 * e(0, 0)) /
           (h * h * h * h);
}

struct Comparison {
    std::string label;
    double response, finiteField;
};

void expectClose(const std::vector<Comparison>& list, double tolerance) {
    double scale = 0.0;
    for (const auto& c : list) scale = std::max(scale, std::abs(c.finiteField));
    for (const auto& c : list) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(c.response, c.finiteField, tolerance * scale);
    }
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FiniteField : public testing::TestWithParam<Case> {};

TEST_P(FiniteField, StaticTensorsAreTheEnergyDerivatives) {
    const Case& c = GetParam();
    ScopedWorkFolder folder("finite-field");
    FieldEnergies E(c.atoms(), c.method);
    const auto derivative = [&](auto estimate) { return richardson(estimate(2), estimate(1)); };

    std::vector<Comparison> alphas, betas, gammas;
    // Finite fields first; the SCF without field is then the one the solvers use.
    for (int d = 1; d <= 3; ++d) {
        alphas.push_back({"alpha diagonal " + std::to_string(d), 0, derivative([&](int k) { return axial(E, d, 2, k); })});
        betas.push_back({"beta diagonal " + std::to_string(d), 0, derivative([&](int k) { return axial(E, d, 3, k); })});
        gammas.push_back({"gamma diagonal " + std::to_string(d), 0, derivative([&](int k) { return axial(E, d, 4, k); })});
    }
    alphas.push_back({"alpha xy", 0, derivative([&](int k) { return mixed(E, 1, 2, 2, k); })});
    betas.push_back({"beta xyy", 0, derivative([&](int k) { return mixed(E, 1, 2, 3, k); })});
    betas.push_back({"beta yxx", 0, derivative([&](int k) { return mixed(E, 2, 1, 3, k); })});
    gammas.push_back({"gamma xxyy", 0, derivative([&](int k) { return mixed(E, 1, 2, 4, k); })});

    setUpResponse(c.atoms(), c.method);
    ASSERT_TRUE(alphaAt(0, 0.0));
    const Mat<double, 3, 3> alpha = lastAlpha();
    ASSERT_TRUE(iterativeBeta(false, 0, 0.0));  // static beta
    for (int d = 1; d <= 3; ++d) {
        alphas[d - 1].response = alpha(d, d);
        betas[d - 1].response = lastIterativeBeta(d, d, d);
    }
    alphas[3].response = alpha(1, 2);
    betas[3].response = lastIterativeBeta(1, 2, 2);
    betas[4].response = lastIterativeBeta(2, 1, 1);
    // The field along y of the off-diagonal alpha comes from another solve.
    alphas.push_back({"alpha yx", alpha(2, 1), alphas[3].finiteField});
    // Static gamma: third-harmonic generation at zero frequency.
    ASSERT_TRUE(alphaAt(1, 0.0));
    ASSERT_TRUE(alphaAt(3, 0.0));
    ASSERT_TRUE(iterativeBeta(false, 1, 0.0));
    gammaRoutine(NGAMTG, 0.0);
    for (int d = 1; d <= 3; ++d) gammas[d - 1].response = lastGamma(d, d, d, d);
    gammas[3].response = lastGamma(1, 1, 2, 2);

    expectClose(alphas, ALPHA_TOLERANCE);
    expectClose(betas, BETA_TOLERANCE);
    expectClose(gammas, GAMMA_TOLERANCE);
}

const Case CASES[] = {
    {"WaterMNDO", water, "MNDO"},
    {"WaterAM1", water, "AM1"},
    {"WaterPM3", water, "PM3"},
    {"WaterMINDO3", water, "MINDO"},
    {"FormaldehydeMNDO", formaldehyde, "MNDO"},
    {"FormaldehydeAM1", formaldehyde, "AM1"},
    {"FormaldehydePM3", formaldehyde, "PM3"},
    {"FormaldehydeMINDO3", formaldehyde, "MINDO"},
    {"HydrogenCyanideMNDO", hydrogenCyanide, "MNDO"},
    {"HydrogenCyanideAM1", hydrogenCyanide, "AM1"},
    {"HydrogenCyanidePM3", hydrogenCyanide, "PM3"},
    {"HydrogenCyanideMINDO3", hydrogenCyanide, "MINDO"},
};

INSTANTIATE_TEST_SUITE_P(Molecules, FiniteField, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorb::test
