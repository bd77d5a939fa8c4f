// A check of the solvent model over more molecules than the tests take, run by hand on a Release
// build: the free area of two spheres against their closed form, the dielectric energy of ions
// against the Born energy, the solvation of small molecules in the four methods with its
// variational bounds, and the gradient against central differences of the heat (steps at which
// the surface changes are redone with smaller ones). Prints one line per case.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "alkane.hpp"
#include "common/gradient.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"
#include "geometry/geometry.hpp"

namespace {

using namespace quorb;
using Molecule = std::vector<std::pair<int, bench::Point>>;

constexpr double PI = 3.14159265358979323846;
// (78.4 - 1) / (78.4 + 0.5) is about 0.981. The 78.4 has to stay equal to the one in the
// "EPS=78.4" keywords, or the Born ratios no longer compare like with like.
constexpr double F_WATER = (78.4 - 1.0) / (78.4 + 0.5);

// The tight SCFCRT matters for the differences: an error of 1e-8 kcal/mol in one heat, divided by
// 2h at h = 4e-5, already becomes 1.25e-4 in the slope.
void setUp(const Molecule& atoms, const std::string& keywords) {
    bench::setUpSinglePoint(atoms, keywords + " SCFCRT=1.D-11 GEO-OK", true);
    const bool solvent = keywords.find("EPS=") != std::string::npos;
    // All three flags follow the presence of "EPS=", so a gas-phase set-up made after a solvated
    // one clears them again.
    ISEPS = IsepsRecord{solvent, solvent, solvent};
}

// Takes x by value because COMPFG wants a view of mutable elements; the caller's coordinates stay
// as they were. The gradient is requested only when a vector is passed, and x may hold at most
// MAX_VARIABLES values.
double heat(std::vector<double> x, std::vector<double>* gradient = nullptr) {
    double h = 0.0;
    Vec<double, MAX_VARIABLES> g;
    COMPFG(VecView(x.data(), static_cast<int>(x.size())), true, h, true, g, gradient != nullptr);
    if (gradient) gradient->assign(g.data, g.data + x.size());
    return h;
}

// Flattens the surface left in SOLV and SOLVI into one list that can be compared with ==: each
// segment gives its atom, then its points. A segment of atom 2 with points 5 and 9 gives 2, 5, 9.
// It describes the latest geometry evaluated, so it must be read before the next call of heat.
std::vector<int> surface() {
    std::vector<int> s;
    for (int k = 1; k <= SOLV.segmentCount; ++k) {
        s.push_back(SOLVI.segmentAtom(k));
        for (int p = 0; p < SOLVI.segmentPointCount(k); ++p) s.push_back(SOLVI.segmentPointList(SOLVI.segmentPointStart(k) + p));
    }
    return s;
}

// The first of two successive steps that agree within 0.01 kcal/mol/A, with the surface of x at
// both ends of each; NaN when none do.
double smoothDifference(const std::vector<double>& x, size_t i) {
    // Rebuilds the surface at x itself, since the records may still hold that of a displaced
    // geometry.
    heat(x);
    const std::vector<int> reference = surface();
    // NaN makes the comparison below false, so a value is accepted only once a second step
    // confirms it.
    double previous = NAN;
    for (const double h : {1.0e-3, 6.1e-4, 3.7e-4, 2.3e-4, 1.3e-4, 7.0e-5, 4.0e-5}) {
        std::vector<double> up = x, down = x;
        up[i] += h;
        down[i] -= h;
        const double plus = heat(up);
        // Compared here because heat(down) replaces the surface records.
        const bool same = surface() == reference;
        const double minus = heat(down);
        const double d = (plus - minus) / (2.0 * h);
        if (!same || surface() != reference) {
            // Forgetting the last value keeps the agreement test to neighbouring steps that both
            // kept the surface.
            previous = NAN;
            continue;
        }
        // The value returned is that of the smaller step: 12.304 at 1.0e-3 followed by 12.301 at
        // 6.1e-4 gives 12.301.
        if (std::abs(d - previous) < 0.01) return d;
        previous = d;
    }
    return NAN;
}

// Copies the coordinates that the last setUp stored, so it has to be called after setUp.
std::vector<double> variables() {
    return std::vector<double>(GEOVAR.variableValue.data, GEOVAR.variableValue.data + GEOVAR.variableCount);
}

const std::vector<std::pair<const char*, Molecule>>& molecules() {
    static const std::vector<std::pair<const char*, Molecule>> list = {
        {"water", {{8, {0, 0, 0}}, {1, {0.96, 0, 0}}, {1, {-0.2404, 0.9294, 0}}}},
        {"formamide",
         {{6, {0, 0, 0}}, {8, {1.22, 0, 0}}, {7, {-0.7462, 1.1490, 0}}, {1, {-0.5333, -0.9621, 0}},
          {1, {-0.2922, 2.0400, 0}}, {1, {-1.7448, 1.0966, 0}}}},
        {"methanol",
         {{6, {0, 0, 0}}, {8, {1.40, 0, 0}}, {1, {1.72, 0.90, 0}}, {1, {-0.37, -0.52, 0.89}},
          {1, {-0.37, -0.52, -0.89}}, {1, {-0.37, 1.03, 0}}}},
        {"ammonia", {{7, {0, 0, 0}}, {1, {1.01, 0, 0}}, {1, {-0.34, 0.95, 0}}, {1, {-0.34, -0.35, 0.88}}}},
        {"formaldehyde", {{6, {0, 0, 0}}, {8, {1.22, 0, 0}}, {1, {-0.55, 0.94, 0}}, {1, {-0.55, -0.94, 0}}}},
        {"hydrogen cyanide", {{1, {-1.07, 0, 0}}, {6, {0, 0, 0}}, {7, {1.16, 0, 0}}}},
        {"hydrogen fluoride", {{9, {0, 0, 0}}, {1, {0.92, 0.03, 0.01}}}},
        {"acetonitrile",
         {{6, {0, 0, 0}}, {6, {1.46, 0, 0}}, {7, {2.62, 0, 0}}, {1, {-0.37, 1.03, 0}}, {1, {-0.37, -0.52, 0.89}},
          {1, {-0.37, -0.52, -0.89}}}},
    };
    return list;
}

void areas() {
    std::printf("free area of two spheres (Angstrom^2): point sampling against the closed form\n");
    struct Pair {
        const char* name;
        int a, b;
        double d, ra, rb;
    };
    for (const Pair& p : {Pair{"H2", 1, 1, 0.74, 1.08, 1.08}, Pair{"CO", 6, 8, 1.13, 1.53, 1.36}, Pair{"CH", 6, 1, 1.09, 1.53, 1.08},
                          Pair{"N2", 7, 7, 1.10, 1.48, 1.48}, Pair{"HF", 9, 1, 0.92, 1.3, 1.08}, Pair{"Cl2", 17, 17, 1.99, 1.65, 1.65},
                          Pair{"SO", 16, 8, 1.48, 1.7, 1.36}, Pair{"CC far", 6, 6, 3.5, 1.53, 1.53}}) {
        setUp({{p.a, {0, 0, 0}}, {p.b, {p.d, 0, 0}}}, "EPS=78.4");
        Mat<double, 3, MAX_ATOMS> xyz;
        // The surface is built directly from the Cartesian coordinates, without a call of heat:
        // the area depends on the geometry alone.
        GMETRY(GEOM.geometry, xyz);
        INITSV(keywordAt("EPS="));
        CONSTS(xyz);
        // The radii enlarged by 1.0 decide how much of a sphere is covered; the area itself is
        // measured at the unenlarged radius rho.
        const double Ra = p.ra + 1.0, Rb = p.rb + 1.0;
        const auto freeArea = [&](double Ri, double Rj, double rho) {
            // Height of the cap that the other sphere cuts off, zero when the cutting plane lies
            // outside this one. For H2 both enlarged radii are 2.08 and the plane is at 0.37, so h
            // = 1.71, the free fraction is 1 - 1.71/4.16 = 0.589, and both atoms together give
            // about 17.26.
            const double h = std::max(0.0, Ri - (p.d * p.d + Ri * Ri - Rj * Rj) / (2.0 * p.d));
            return (1.0 - h / (2.0 * Ri)) * 4.0 * PI * rho * rho;
        };
        const double exact = freeArea(Ra, Rb, p.ra) + freeArea(Rb, Ra, p.rb);
        std::printf("  %-8s %9.4f %9.4f  error %+.2f%%  segments %d\n", p.name, AREAVD.surfaceArea, exact,
                    100.0 * (AREAVD.surfaceArea / exact - 1.0), SOLV.segmentCount);
    }
}

void born() {
    std::printf("ions in EPS=78.4: dielectric energy and heat change over -f q^2/(2 rho) x 14.3996 eV A\n");
    struct Ion {
        const char* name;
        int el;
        const char* charge;
        double rho;
    };
    for (const Ion& ion : {Ion{"H+", 1, "CHARGE=1", 1.08}, Ion{"Li+", 3, "CHARGE=1", 1.8}, Ion{"Na+", 11, "CHARGE=1", 2.3},
                           Ion{"K+", 19, "CHARGE=1", 2.8}, Ion{"F-", 9, "CHARGE=-1", 1.3}, Ion{"Cl-", 17, "CHARGE=-1", 1.65},
                           Ion{"Br-", 35, "CHARGE=-1", 1.8}, Ion{"I-", 53, "CHARGE=-1", 2.05}}) {
        // Every ion here has charge +1 or -1, so q^2 is 1 and is left out. For H+ this gives about
        // -6.54 eV.
        const double reference = -F_WATER / (2.0 * ion.rho) * 14.3996;
        setUp({{ion.el, {0, 0, 0}}}, ion.charge);
        const double gas = heat(variables());
        setUp({{ion.el, {0, 0, 0}}}, std::string("EPS=78.4 ") + ion.charge);
        const double solvated = heat(variables());
        double dielectric = 0.0;
        DIELEN(dielectric);
        std::printf("  %-4s Born %8.4f eV   DIELEN ratio %.4f   heat change ratio %.4f\n", ion.name, reference,
                    dielectric / reference, (solvated - gas) / KCAL_PER_EV / reference);
    }
}

void solvation() {
    std::printf("solvation at the gas-phase geometry (kcal/mol): DIELEN(solvated) <= change <= DIELEN(gas) < 0\n");
    for (const char* method : {"MNDO", "AM1", "PM3", "MINDO"}) {
        for (const auto& [name, atoms] : molecules()) {
            const std::string keywords = std::string(method) + " NOMM";
            setUp(atoms, keywords);
            const double gas = heat(variables());
            // A copy is needed because the solvated run overwrites DENSTY.
            const DenstyRecord gasDensity = DENSTY;
            setUp(atoms, "EPS=78.4 " + keywords);
            const double solvated = heat(variables());
            double atSolvated = 0.0, atGas = 0.0;
            DIELEN(atSolvated);
            // Puts the gas density on the surface of the solvated run, so the next DIELEN gives
            // the dielectric energy before the density relaxes.
            DENSTY = gasDensity;
            DIELEN(atGas);
            const double change = solvated - gas;
            // Each density is a trial density for the other problem. The gas density in the
            // solvent cannot lie below the solvated energy, which gives the upper bound; the
            // solvated density in the gas phase cannot lie below the gas energy, which gives the
            // lower one. The 1e-6 kcal/mol absorbs rounding.
            const bool bounded = atSolvated * KCAL_PER_EV <= change + 1e-6 && change <= atGas * KCAL_PER_EV + 1e-6 && atGas < 0;
            std::printf("  %-6s %-18s change %8.3f   DIELEN %8.3f %8.3f   %s\n", method, name, change, atSolvated * KCAL_PER_EV,
                        atGas * KCAL_PER_EV, bounded ? "bounded" : "NOT BOUNDED");
        }
    }
}

void gradients() {
    std::printf("gradient against smooth central differences (kcal/mol/A), MNDO, EPS=78.4\n");
    for (const auto& [name, atoms] : molecules()) {
        setUp(atoms, "EPS=78.4 NOMM");
        const std::vector<double> x = variables();
        std::vector<double> g;
        heat(x, &g);
        double worst = 0.0, sum[3] = {0, 0, 0};
        int at = 0, skipped = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            // Adds up x, y and z separately over the atoms (i = 4 is y of the second atom). Moving
            // the whole molecule leaves its energy unchanged, so the sums should be close to zero.
            // Coordinates skipped below still count here.
            sum[i % 3] += g[i];
            const double d = smoothDifference(x, i);
            // A NaN would fail the comparison below unnoticed, so it is counted as skipped
            // instead.
            if (std::isnan(d)) {
                ++skipped;
                continue;
            }
            if (std::abs(g[i] - d) > worst) {
                worst = std::abs(g[i] - d);
                // Numbered from 1; 0 remains when no coordinate showed a deviation.
                at = static_cast<int>(i) + 1;
            }
        }
        std::printf("  %-18s largest deviation %.4f (coordinate %d of %zu), no smooth step %d, sum of the gradient %.1e %.1e %.1e\n",
                    name, worst, at, x.size(), skipped, sum[0], sum[1], sum[2]);
    }
}

}  // namespace

// The tables are loaded before any case is set up. A RunStop abandons the remaining sections,
// prints the listing held in memory and returns 1. Deviations and failed bounds appear only in the
// printed lines and do not change the exit code.
int main() {
    try {
        loadInitialTables();
        areas();
        born();
        solvation();
        gradients();
    } catch (const RunStop&) {
        for (const std::string& line : listing().memoryLines()) std::printf("%s\n", line.c_str());
        return 1;
    }
    return 0;
}
