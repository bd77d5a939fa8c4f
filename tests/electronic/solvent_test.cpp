// The dielectric-continuum solvent model: the geodesic point sets, the keywords and their
// refusals, the surface against the closed form of one and two spheres, the coupling rows against
// the point charges they stand for, the Born energy of ions, "EPS=1" against no solvent, the energy
// and Fock matrices against the energy without solvent plus the dielectric energy (closed shell,
// UHF, MINDO/3), the variational bounds of the solvation energy, the capacity stops and the
// failure of the factorisation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/coretable.hpp"
#include "common/geometry.hpp"
#include "common/integrals.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"
#include "solvent_fixture.hpp"

namespace quorb {
namespace {

using namespace test;

constexpr double PI = 3.14159265358979323846;
constexpr double F_WATER = (78.4 - 1.0) / (78.4 + 0.5);  // f(eps) of "EPS=78.4"

// ---- Geodesic points ----

Mat<double, 3, SPHERE_POINTS> points;

// n unit vectors from DVFILL; the smallest distance between two of them.
double smallestSeparation(int n) {
    DVFILL(n, MatView(points.data, 3, n));
    double smallest = 10.0;
    for (int p = 1; p <= n; ++p) {
        const double length = std::sqrt(points(1, p) * points(1, p) + points(2, p) * points(2, p) + points(3, p) * points(3, p));
        EXPECT_NEAR(length, 1.0, 1e-14) << p;
        for (int q = 1; q < p; ++q) {
            double r2 = 0.0;
            for (int c = 1; c <= 3; ++c) r2 += (points(c, p) - points(c, q)) * (points(c, p) - points(c, q));
            smallest = std::min(smallest, std::sqrt(r2));
        }
    }
    return smallest;
}

// Every count 10 x 3^k x 4^l + 2 gives distinct unit vectors spread over the sphere: no two
// closer than 0.6 of the spacing sqrt(4 pi / n) of n equal patches (even and odd k).
TEST(SolventPoints, GeodesicSetsAreDistinctAndSpread) {
    for (const int n : {12, 32, 42, 92, 122, 162, 272, 362, 1082}) {
        SCOPED_TRACE(n);
        EXPECT_GT(smallestSeparation(n), 0.6 * std::sqrt(4.0 * PI / n));
    }
    DVFILL(1082, MatView(points.data, 3, 1082));
    EXPECT_EQ(points(1, 1), -1.0);
    EXPECT_EQ(points(2, 1), 0.0);
    EXPECT_EQ(points(1, 12), 1.0);
    EXPECT_EQ(points(3, 12), 0.0);
}

// The twelve points are an icosahedron: each has five nearest neighbours at the edge length
// 4 / sqrt(10 + 2 sqrt 5) = 1.0515 of the unit icosahedron.
TEST(SolventPoints, TwelveAreAnIcosahedron) {
    DVFILL(12, MatView(points.data, 3, 12));
    const double edge = 4.0 / std::sqrt(10.0 + 2.0 * std::sqrt(5.0));
    for (int p = 1; p <= 12; ++p) {
        int neighbours = 0;
        for (int q = 1; q <= 12; ++q) {
            double r2 = 0.0;
            for (int c = 1; c <= 3; ++c) r2 += (points(c, p) - points(c, q)) * (points(c, p) - points(c, q));
            if (std::abs(std::sqrt(r2) - edge) < 1e-6) ++neighbours;  // the angles are given to 8 digits
        }
        EXPECT_EQ(neighbours, 5) << p;
    }
}

TEST(SolventPoints, CountsOfAnotherFormStop) {
    for (const int n : {2, 22, 52, 1000}) {
        SCOPED_TRACE(n);
        listing().openMemory();
        expectStopWith("VALUE OF NPPA NOT ALLOWED:  IT MUST BE 10*3**K*4**L+2", [&] { DVFILL(n, MatView(points.data, 3, 1)); });
    }
}

// ---- Keywords ----

TEST(SolventKeywords, PointsPerAtomGiveTheSeedSets) {
    SolventSwitches off;
    struct Case {
        const char* nspa;
        int fine, coarse;
    };
    // M is the largest 3^i 4^j up to 0.1 NSPA - 0.2: 4 for 60, 1 for 6 and 12, 108 for 1441.
    for (const Case& c : {Case{"", 42, 12}, Case{"NSPA=60", 42, 12}, Case{"NSPA=12", 12, 12}, Case{"NSPA=6", 12, 12},
                          Case{"NSPA=100", 92, 32}, Case{"NSPA=1441", 1082, 362}}) {
        SCOPED_TRACE(c.nspa);
        solventJob(waterMolecule(), std::string("EPS=78.4 ") + c.nspa);
        showingListing([] { INITSV(keywordAt("EPS=")); });
        EXPECT_EQ(SOLVPS.finePointCount, c.fine);
        EXPECT_EQ(SOLVPS.coarsePointCount, c.coarse);
    }
}

TEST(SolventKeywords, ValuesOfTheModel) {
    SolventSwitches off;
    solventJob(waterMolecule(), "EPS=78.4");
    showingListing([] { INITSV(keywordAt("EPS=")); });
    const SolvRecord& s = SOLV;
    EXPECT_DOUBLE_EQ(s.dielectricFactor, F_WATER);
    EXPECT_DOUBLE_EQ(s.segmentShift, 1.0);  // DELSC takes RSOLV = 1.0
    EXPECT_DOUBLE_EQ(s.exclusionDistanceSquared, 144.0 / 60.0);  // ((1 + 1.5 - 1) x 4 x 2)^2 / 60
    EXPECT_EQ(s.pointsPerAtom, 60);
    EXPECT_EQ(s.densityComponentCount, 3 * 6 - 2 * 3);  // 3 x orbitals - 2 x atoms
    EXPECT_DOUBLE_EQ(s.solventRadius(1), 1.36 + 1.0);
    EXPECT_DOUBLE_EQ(s.solventRadius(2), 1.08 + 1.0);

    solventJob(waterMolecule(), "EPS=2.0 RSOLV=1.4 DELSC=0.6 DISEX=1.5 NSPA=42.4");
    showingListing([] { INITSV(keywordAt("EPS=")); });
    EXPECT_DOUBLE_EQ(s.dielectricFactor, 1.0 / 2.5);
    EXPECT_DOUBLE_EQ(s.segmentShift, 0.6);
    EXPECT_EQ(s.pointsPerAtom, 42);
    EXPECT_NEAR(s.exclusionDistanceSquared, std::pow((1.4 + 1.5 - 0.6) * 4.0 * 1.5, 2) / 42, 1e-12);
    EXPECT_DOUBLE_EQ(s.solventRadius(1), 1.36 + 1.4);
}

// A DELSC below 0.1 is used as 0.1, with one warning in the job though the model is set up at
// every evaluation.
TEST(SolventKeywords, SmallDelscWarnsOncePerJob) {
    SolventSwitches off;
    solventJob(waterMolecule(), "EPS=78.4 DELSC=0.05");
    showingListing([] {
        INITSV(keywordAt("EPS="));
        INITSV(keywordAt("EPS="));
    });
    EXPECT_DOUBLE_EQ(SOLV.segmentShift, 0.1);
    int warnings = 0;
    for (const std::string& line : listingLines()) warnings += line == " DELSC TOO SMALL: SET TO 0.1";
    EXPECT_EQ(warnings, 1);
}

TEST(SolventKeywords, Refusals) {
    SolventSwitches off;
    struct Case {
        const char* name;
        std::vector<Atom> atoms;
        const char* keywords;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"negative RSOLV", waterMolecule(), "RSOLV=-0.5", " RSOLV MUST NOT BE NEGATIVE"},
        {"DELSC beyond RSOLV + 0.5", waterMolecule(), "RSOLV=1.0 DELSC=1.6", " DELSC UNREASONABLY LARGE"},
        {"a sparkle", {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0}, {103, 0, 0, 3}}, "", "MISSING VAN DER WAALS RADIUS"},
        {"a transition metal", {{24, 0, 0, 0}, {8, 1.6, 0, 0}}, "", "MISSING VAN DER WAALS RADIUS"},
        {"beyond iodine", {{80, 0, 0, 0}, {17, 2.3, 0, 0}}, "", "MISSING VAN DER WAALS RADIUS"},
        {"NSPA 1", waterMolecule(), "NSPA=1", " NSPA MUST BE AT LEAST 2"},
        {"NSPA 1442: the fine seeds would overrun the coarse ones", waterMolecule(), "NSPA=1442", " NSPA MUST NOT EXCEED 1441"},
        {"NSPA 3: a point count of 2", waterMolecule(), "NSPA=3", "VALUE OF NPPA NOT ALLOWED"},
        {"EPS below 1", waterMolecule(), "EPS=0.5", " EPS MUST NOT BE LESS THAN 1.0"},
        {"EPS at -0.5, where f divides by zero", waterMolecule(), "EPS=-0.5", " EPS MUST NOT BE LESS THAN 1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string eps = std::string(c.keywords).find("EPS=") == std::string::npos ? "EPS=78.4 " : "";
        solventJob(c.atoms, eps + c.keywords);
        expectStopWith(c.message, [] { INITSV(keywordAt("EPS=")); });
    }
}

// Translation vectors: the surface has no images.
TEST(SolventKeywords, PolymersAreRefused) {
    SolventSwitches off;
    solventJob(waterMolecule(), "EPS=78.4");
    EULER.translationCount = 1;
    expectStopWith(" THE SOLVENT MODEL (EPS=) CANNOT BE USED WITH TRANSLATION VECTORS", [] { INITSV(keywordAt("EPS=")); });
    EULER = EulerRecord{};
}

// An atom whose orbitals make no component layout (here chlorine given nine) is refused.
TEST(SolventKeywords, OrbitalCountsWithoutComponentsAreRefused) {
    SolventSwitches off;
    solventJob({{17, 0, 0, 0}, {1, 1.27, 0, 0}}, "EPS=78.4");
    MOLKST.lastOrbital(1) = MOLKST.firstOrbital(1) + 8;
    expectStopWith(" ATOM  1 HAS 9 ORBITALS: THE SOLVENT MODEL TAKES ATOMS WITH 0, 1 OR 4 ORBITALS ONLY",
                   [] { INITSV(keywordAt("EPS=")); });
}

// ---- Surface ----

// A single atom: all 1082 points free, the area of its segment sphere, the frame of the axes,
// and every point in exactly one segment whose direction lies within 2 ds of it.
TEST(SolventSurface, SingleAtomGivesItsWholeSphere) {
    SolventSwitches off;
    struct Case {
        const char* name;
        int el;
        const char* keywords;
        double rho;  // radius + RSOLV - DELSC
    };
    for (const Case& c : {Case{"hydrogen", 1, "CHARGE=1", 1.08}, Case{"carbon", 6, "", 1.53},
                          Case{"chloride, DELSC 0.5", 17, "CHARGE=-1 DELSC=0.5", 1.65 + 0.5},
                          Case{"sodium, RSOLV 1.4", 11, "CHARGE=1 RSOLV=1.4", 2.3}}) {
        SCOPED_TRACE(c.name);
        solventJob({{c.el, 0.3, -0.2, 0.1}}, std::string("EPS=78.4 ") + c.keywords);
        buildModel();
        EXPECT_NEAR(AREAVD.surfaceArea, 4.0 * 3.14159 * c.rho * c.rho, 1e-12 * c.rho * c.rho);
        for (int r = 1; r <= 3; ++r)
            for (int x = 1; x <= 3; ++x) EXPECT_EQ(SOLV.frame(r, x, 1), r == x ? 1.0 : 0.0);
        int assigned = 0;
        const double ds = std::sqrt(4.0 / SOLV.pointsPerAtom) * (c.el == 1 ? 2.0 : 1.0);
        for (int k = 1; k <= SOLV.segmentCount; ++k) {
            ASSERT_GT(SOLVI.segmentPointCount(k), 0);
            for (int p = 0; p < SOLVI.segmentPointCount(k); ++p) {
                const int point = SOLVI.segmentPointList(SOLVI.segmentPointStart(k) + p);
                double dot = 0.0;
                for (int x = 1; x <= 3; ++x) dot += DIRVEC.sphereDirection(x, point) * SOLV.segmentPosition(x, k);
                EXPECT_GE(dot, std::cos(2.0 * ds) - 1e-12);
            }
            assigned += SOLVI.segmentPointCount(k);
        }
        EXPECT_LE(assigned, SPHERE_POINTS);
    }
}

// Two atoms: the free area against the closed form of two intersecting spheres (radii R = van
// der Waals + 1, at distance d): the cap of sphere i inside sphere j has height
// h = R_i - (d^2 + R_i^2 - R_j^2) / (2d), so a fraction 1 - h/(2R_i) is free, and each free
// fraction counts on the segment sphere of radius rho = R - DELSC. The point sampling of 1082
// directions gives it within 2%.
TEST(SolventSurface, TwoAtomsAgainstIntersectingSpheres) {
    SolventSwitches off;
    struct Case {
        const char* name;
        int el1, el2;
        double d, r1, r2;  // distance and van der Waals radii, Angstrom
    };
    for (const Case& c : {Case{"H2", 1, 1, 0.74, 1.08, 1.08}, Case{"CO", 6, 8, 1.13, 1.53, 1.36},
                          Case{"CH", 6, 1, 1.09, 1.53, 1.08}}) {
        SCOPED_TRACE(c.name);
        solventJob({{c.el1, 0, 0, 0}, {c.el2, c.d, 0, 0}}, "EPS=78.4");
        buildModel();
        const double R1 = c.r1 + 1.0, R2 = c.r2 + 1.0;
        const auto freeArea = [&](double Ri, double Rj, double rho) {
            const double h = Ri - (c.d * c.d + Ri * Ri - Rj * Rj) / (2.0 * c.d);
            return (1.0 - h / (2.0 * Ri)) * 4.0 * PI * rho * rho;
        };
        const double exact = freeArea(R1, R2, c.r1) + freeArea(R2, R1, c.r2);
        EXPECT_NEAR(AREAVD.surfaceArea, exact, 0.02 * exact);
    }
}

// The frame of an atom whose nearest atom lies along z has e1 = z and, as second axis, x.
TEST(SolventSurface, FrameAlongZ) {
    SolventSwitches off;
    solventJob({{6, 0, 0, 0}, {8, 0, 0, 1.13}}, "EPS=78.4");
    buildModel();
    const double expected[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (int r = 1; r <= 3; ++r)
        for (int x = 1; x <= 3; ++x) EXPECT_EQ(SOLV.frame(r, x, 1), expected[r - 1][x - 1]) << r << " " << x;
    EXPECT_EQ(DIRVEC.directionTriple(1, 1), 2);
    EXPECT_EQ(DIRVEC.directionTriple(2, 1), 0);
}

// ---- Coupling ----

// The rows of B are the far field of the point charges of the multipole model: a dipole of
// charges +-1 at +-D1 (D1 = DD in Angstrom) for a product s-p, a linear quadrupole of +1/4 at
// +-2 D2 and -1/2 at the centre (D2 = QQ in Angstrom) on the monopole for p-p of one axis, and a
// square of +-1/2 at (+-D2, +-D2) for p-p of two axes. A segment of the far atom sees them up to
// terms of relative size (D/r)^2.
TEST(SolventCoupling, RowsAreTheFarFieldOfTheMultipoles) {
    SolventSwitches off;
    solventJob({{6, 0, 0, 0}, {1, 7.0, 0.5, -0.3}}, "EPS=78.4");
    buildModel();
    const double D1 = MULTIP.DD(6) * BOHR_ANGSTROM_FIELD, D2 = MULTIP.QQ(6) * BOHR_ANGSTROM_FIELD;
    const auto potential = [](const std::vector<std::array<double, 4>>& charges, const double r[3]) {
        double v = 0.0;
        for (const auto& q : charges)
            v += q[0] / std::sqrt((r[0] - q[1]) * (r[0] - q[1]) + (r[1] - q[2]) * (r[1] - q[2]) + (r[2] - q[3]) * (r[2] - q[3]));
        return v;
    };
    const double a = 2.0 * D2;
    const std::vector<std::array<double, 4>> rows[10] = {
        {{1, 0, 0, 0}},                                                        // ss
        {{1, D1, 0, 0}, {-1, -D1, 0, 0}},                                      // xs
        {{1, 0, 0, 0}, {0.25, a, 0, 0}, {0.25, -a, 0, 0}, {-0.5, 0, 0, 0}},     // xx
        {{1, 0, D1, 0}, {-1, 0, -D1, 0}},                                      // ys
        {{0.5, D2, D2, 0}, {0.5, -D2, -D2, 0}, {-0.5, D2, -D2, 0}, {-0.5, -D2, D2, 0}},  // yx
        {{1, 0, 0, 0}, {0.25, 0, a, 0}, {0.25, 0, -a, 0}, {-0.5, 0, 0, 0}},     // yy
        {{1, 0, 0, D1}, {-1, 0, 0, -D1}},                                      // zs
        {{0.5, D2, 0, D2}, {0.5, -D2, 0, -D2}, {-0.5, D2, 0, -D2}, {-0.5, -D2, 0, D2}},  // zx
        {{0.5, 0, D2, D2}, {0.5, 0, -D2, -D2}, {-0.5, 0, D2, -D2}, {-0.5, 0, -D2, D2}},  // zy
        {{1, 0, 0, 0}, {0.25, 0, 0, a}, {0.25, 0, 0, -a}, {-0.5, 0, 0, 0}},     // zz
    };
    const Mat<double, 3, MAX_ATOMS> xyz = cartesianCoordinates();
    int checked = 0;
    for (int k = 1; k <= SOLV.segmentCount; ++k) {
        if (SOLVI.segmentAtom(k) != 2) continue;
        const double rho = SOLV.solventRadius(2) - SOLV.segmentShift;
        double r[3];
        for (int c = 1; c <= 3; ++c) r[c - 1] = xyz(c, 2) + rho * SOLV.segmentPosition(c, k);
        const double distance = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        const double scale = 1.0 / distance;  // the size of the monopole term
        for (int l = 1; l <= 10; ++l) {
            const double relative = std::pow(2.0 * std::max(D1, D2) / distance, 2);
            EXPECT_NEAR(SOLV.B(l, k), potential(rows[l - 1], r), 3.0 * relative * scale) << "segment " << k << " row " << l;
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// ---- Energies ----

// The heat of a single SCF without the model.
double gasHeat(const std::vector<Atom>& atoms, const std::string& keywords) {
    solventJob(atoms, keywords);
    return heatOfJob();
}

// A bare ion in a sphere: the dielectric energy and the change of the heat are the Born energy
// -f(eps) q^2 / (2 rho) x 14.3996 eV Angstrom within the 3% of the discrete segments (a proton:
// rho 1.08, -6.54 eV). Sodium has no orbitals: its single component holds the core charge.
TEST(SolventEnergy, BornLimitOfIons) {
    SolventSwitches off;
    struct Case {
        const char* name;
        int el;
        const char* charge;
        double rho;
    };
    for (const Case& c : {Case{"proton", 1, "CHARGE=1", 1.08}, Case{"lithium ion", 3, "CHARGE=1", 1.8},
                          Case{"sodium ion", 11, "CHARGE=1", 2.3}, Case{"chloride", 17, "CHARGE=-1", 1.65}}) {
        SCOPED_TRACE(c.name);
        const double born = -F_WATER / (2.0 * c.rho) * 14.3996;
        const double gas = gasHeat({{c.el, 0, 0, 0}}, c.charge);
        solventJob({{c.el, 0, 0, 0}}, std::string("EPS=78.4 ") + c.charge);
        const double solvated = heatOfJob();
        double dielectric = 0.0;
        DIELEN(dielectric);
        EXPECT_NEAR(dielectric, born, 0.03 * std::abs(born));
        EXPECT_NEAR((solvated - gas) / KCAL_PER_EV, born, 0.03 * std::abs(born));
    }
}

// A dielectric constant of 1 screens nothing: heats, SCF iterations and densities are those
// without the model, the gradient too, and the dielectric energy is 0.
TEST(SolventEnergy, DielectricConstantOneChangesNothing) {
    SolventSwitches off;
    for (const auto& molecule : {waterMolecule(), formamideMolecule()}) {
        const auto run = [&](const std::string& keywords, std::vector<double>& gradient, int& iterations) {
            solventJob(molecule, keywords + " ITER NOMM");
            for (int i = 1; i <= 3 * static_cast<int>(molecule.size()); ++i) {
                GEOVAR.variableLocation(1, i) = (i - 1) / 3 + 1;
                GEOVAR.variableLocation(2, i) = (i - 1) % 3 + 1;
                GEOVAR.variableValue(i) = GEOM.geometry((i - 1) % 3 + 1, (i - 1) / 3 + 1);
            }
            GEOVAR.variableCount = 3 * static_cast<int>(molecule.size());
            double heat = 0.0;
            showingListing([&] { COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, true); });
            gradient.assign(GRADNT.gradient.data, GRADNT.gradient.data + GEOVAR.variableCount);
            iterations = -1;
            for (const std::string& line : listingLines())
                if (line.rfind(" NO. OF ITERATIONS =", 0) == 0) iterations = std::stoi(line.substr(20));
            return heat;
        };
        std::vector<double> g0, g1;
        int n0 = 0, n1 = 0;
        const double heat0 = run("", g0, n0);
        const DenstyRecord gas = DENSTY;
        const double heat1 = run("EPS=1.0", g1, n1);
        EXPECT_NEAR(heat1, heat0, 1e-9);
        EXPECT_EQ(n1, n0);
        EXPECT_GT(n0, 0);
        for (size_t i = 0; i < g0.size(); ++i) EXPECT_NEAR(g1[i], g0[i], 1e-9) << i;
        for (int ij = 1; ij <= MOLKST.systemOrbitalCount * (MOLKST.systemOrbitalCount + 1) / 2; ++ij)
            EXPECT_EQ(DENSTY.totalDensity(ij), gas.totalDensity(ij));
        double dielectric = 1.0;
        DIELEN(dielectric);
        EXPECT_EQ(dielectric, 0.0);
    }
}

// The energy of densities without any solvent term: the core Hamiltonian and core-core repulsion
// of the geometry with the model off, and the Fock matrices of the densities.
struct GasEnergy {
    Vec<double, MAX_PACKED> H, F;
    Vec<double, MAX_TWO_ELECTRON_INTEGRALS> W, WK;
    double coreRepulsion = 0.0;
    bool methodMindo = false;

    void prepare() {
        const bool active = ISEPS.solventActive;
        ISEPS.solventActive = false;
        const Mat<double, 3, MAX_ATOMS> xyz = cartesianCoordinates();
        HCORE(xyz, H, W, W, WK, coreRepulsion);
        ISEPS.solventActive = active;
    }
    // One spin's HELECT with its Fock matrix; solvent decides whether the model's terms are in.
    double spinEnergy(ConstPackedView Hs, const Vec<double, MAX_PACKED>& PT, const Vec<double, MAX_PACKED>& PS,
                      const Vec<double, MAX_PACKED>& PO, bool solvent, Vec<double, MAX_PACKED>& fock) {
        const MolkstRecord& mol = MOLKST;
        const int n = mol.systemOrbitalCount;
        for (int ij = 1; ij <= n * (n + 1) / 2; ++ij) fock(ij) = Hs(ij);
        const bool active = ISEPS.solventActive;
        ISEPS.solventActive = solvent;
        FOCK2(fock, PT, PS, W, W, WK, mol.realAtomCount, mol.realAtomElement, mol.firstOrbital, mol.lastSpOrbital,
              mol.lastOrbital);
        FOCK1(fock, PT, PS, PO);
        ISEPS.solventActive = active;
        return HELECT(n, PS, Hs, fock);
    }
    // E0(PA, PB) + DIELEN(PA + PB), eV.
    double withDielectric(const Vec<double, MAX_PACKED>& PA, const Vec<double, MAX_PACKED>& PB) {
        const int n = MOLKST.systemOrbitalCount;
        Vec<double, MAX_PACKED>& PT = DENSTY.totalDensity;
        for (int ij = 1; ij <= n * (n + 1) / 2; ++ij) PT(ij) = PA(ij) + PB(ij);
        double e = spinEnergy(H, PT, PA, PB, false, F) + spinEnergy(H, PT, PB, PA, false, F) + coreRepulsion;
        double dielectric = 0.0;
        DIELEN(dielectric);
        return e + dielectric;
    }
};
GasEnergy gasEnergy;

// The SCF with the model on minimises the energy without solvent plus the dielectric energy:
// its energy equals that sum at the final densities, and the Fock matrix of each spin (core
// Hamiltonian and two-electron terms with the model) is the derivative of the sum by that spin's
// density, an element off the diagonal counting for its two places. The sum is quadratic in the
// densities, so central differences are exact up to rounding. Closed shells, a UHF radical and
// MINDO/3 (whose Fock matrix gets the reaction field as well).
TEST(SolventEnergy, EnergyAndFockMatricesAreThoseOfTheDielectricEnergy) {
    SolventSwitches off;
    struct Case {
        const char* name;
        std::vector<Atom> atoms;
        const char* keywords;
    };
    for (const Case& c : {Case{"water", waterMolecule(), ""}, Case{"formamide", formamideMolecule(), "NOMM"},
                          Case{"hydroxyl radical, UHF", hydroxyl(), "UHF"}, Case{"water, MINDO/3", waterMolecule(), "MINDO"},
                          Case{"hydroxyl radical, UHF, PM3", hydroxyl(), "UHF PM3"}}) {
        SCOPED_TRACE(c.name);
        solventJob(c.atoms, std::string("EPS=78.4 SCFCRT=1.D-12 ") + c.keywords);
        heatOfJob();
        const double scfEnergy = ELECT.electronicEnergy + ENUCLR.coreRepulsion;
        const MolkstRecord& mol = MOLKST;
        const int n = mol.systemOrbitalCount;
        const bool uhf = mol.alphaElectronCount != 0;
        Vec<double, MAX_PACKED> PA = DENSTY.alphaDensity, PB = uhf ? DENSTY.betaDensity : DENSTY.alphaDensity;
        gasEnergy.prepare();
        EXPECT_NEAR(gasEnergy.withDielectric(PA, PB), scfEnergy, 1e-6);

        // The Fock matrices with the model, from the same densities.
        Vec<double, MAX_PACKED> PT, FA, FB;
        for (int ij = 1; ij <= n * (n + 1) / 2; ++ij) PT(ij) = PA(ij) + PB(ij);
        gasEnergy.spinEnergy(HMATRX.coreHamiltonian, PT, PA, PB, true, FA);
        gasEnergy.spinEnergy(HMATRX.coreHamiltonian, PT, PB, PA, true, FB);
        constexpr double delta = 1e-3;
        for (const bool alpha : {true, false}) {
            Vec<double, MAX_PACKED>& P = alpha ? PA : PB;
            const Vec<double, MAX_PACKED>& fock = alpha ? FA : FB;
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= i; ++j) {
                    const int ij = packedIndex(i, j);
                    const double kept = P(ij);
                    P(ij) = kept + delta;
                    const double up = gasEnergy.withDielectric(PA, PB);
                    P(ij) = kept - delta;
                    const double down = gasEnergy.withDielectric(PA, PB);
                    P(ij) = kept;
                    const double derivative = (up - down) / (2.0 * delta) / (i == j ? 1.0 : 2.0);
                    EXPECT_NEAR(fock(ij), derivative, 1e-7) << (alpha ? "alpha " : "beta ") << i << " " << j;
                }
        }
    }
}

// One SCF at the gas-phase geometry in water: the heat falls, by no more than the dielectric
// energy of the gas-phase density and no less than that of the solvated density (each density
// is the lowest of its own energy function); water by a few kcal/mol, formamide by more.
TEST(SolventEnergy, SolvationLiesBetweenItsVariationalBounds) {
    SolventSwitches off;
    for (const char* method : {"MNDO", "AM1", "PM3", "MINDO"}) {
        double waterChange = 0.0;
        for (const auto& molecule : {waterMolecule(), formamideMolecule()}) {
            const bool water = molecule.size() == 3;
            SCOPED_TRACE(std::string(method) + (water ? " water" : " formamide"));
            const std::string keywords = std::string(method) + " NOMM SCFCRT=1.D-10";
            const double gas = gasHeat(molecule, keywords);
            const DenstyRecord gasDensity = DENSTY;
            solventJob(molecule, "EPS=78.4 " + keywords);
            const double solvated = heatOfJob();
            double atSolvated = 0.0, atGas = 0.0;
            DIELEN(atSolvated);
            DENSTY = gasDensity;
            DIELEN(atGas);
            const double change = solvated - gas;
            EXPECT_LE(atSolvated * KCAL_PER_EV, change + 1e-6);
            EXPECT_LE(change, atGas * KCAL_PER_EV + 1e-6);
            EXPECT_LT(atGas, 0.0);
            if (water) {
                waterChange = change;
                EXPECT_GT(change, -15.0);
                EXPECT_LT(change, -1.0);
            } else {
                EXPECT_LT(change, waterChange);
            }
        }
    }
}

// ---- Terms and capacities ----

// What a call that stops the run writes to the console (an empty text when it does not stop).
template <class Body>
std::string consoleOfStop(Body body) {
    testing::internal::CaptureStdout();
    bool stopped = false;
    try {
        body();
    } catch (const RunStop&) {
        stopped = true;
    }
    const std::string console = testing::internal::GetCapturedStdout();
    return stopped ? console : "";
}

// The pair Fock matrices of the derivatives (two atoms of a larger molecule, in their own
// numbering) get no solvent terms.
TEST(SolventTerms, PairFockBuildsLeaveTheFieldOut) {
    SolventSwitches off;
    solventJob(waterMolecule(), "EPS=78.4");
    heatOfJob();
    // O and H1 as a pair of their own, as the derivatives number them.
    const int first[2] = {1, 5}, lastSp[2] = {4, 5}, last[2] = {4, 5}, elements[2] = {8, 1};
    Vec<double, 15> P, PS, with, without;
    for (int ij = 1; ij <= 15; ++ij) P(ij) = PS(ij) = 0.1 * ij;
    for (const bool active : {true, false}) {
        ISEPS.solventActive = active;
        Vec<double, 15>& F = active ? with : without;
        Vec<double, 100> block;  // the pair's integrals, all zero
        FOCK2(F, P, PS, block, block, block, 2, ConstIntView(elements, 2), ConstIntView(first, 2),
              ConstIntView(lastSp, 2), ConstIntView(last, 2));
    }
    for (int ij = 1; ij <= 15; ++ij) EXPECT_EQ(with(ij), without(ij)) << ij;
}

// 33 carbons and 27 sodium ions (set up by hand: the job is too large for the integral list):
// 357 components, beyond 3 x 150 - 2 x 60 = 330, and each sodium's one holds its core.
TEST(SolventTerms, ComponentsOfTheLargestLayouts) {
    SolventSwitches off;
    solventJob(waterMolecule(), "EPS=78.4");
    MolkstRecord& mol = MOLKST;
    mol.realAtomCount = 60;
    for (int ia = 1; ia <= 60; ++ia) {
        const bool carbon = ia <= 33;
        mol.realAtomElement(ia) = carbon ? 6 : 11;
        mol.firstOrbital(ia) = carbon ? 4 * ia - 3 : 133;
        mol.lastOrbital(ia) = mol.lastSpOrbital(ia) = carbon ? 4 * ia : 132;
    }
    mol.systemOrbitalCount = 132;
    showingListing([] { INITSV(keywordAt("EPS=")); });
    EXPECT_EQ(SOLV.densityComponentCount, 357);
    for (int ij = 1; ij <= MAX_PACKED; ++ij) DENSTY.totalDensity(ij) = 0.0;
    CQDEN();
    EXPECT_EQ(SOLV.densityComponents(1), 4.0);    // the first carbon's core
    EXPECT_EQ(SOLV.densityComponents(330), 0.0);  // the last carbon's zz
    for (int l = 331; l <= 357; ++l) EXPECT_EQ(SOLV.densityComponents(l), 1.0) << l;
}

// The segments a geometry needs beyond those the area allows stop the run, the seeds of a
// hydrogen included (1082 of them with NSPA 1441), before any is stored past the limit.
TEST(SolventTerms, TooManySegmentsStop) {
    SolventSwitches off;
    struct Case {
        const char* name;
        std::vector<Atom> atoms;
    };
    // Water: the hydrogens' 1082 seeds; chloride: 362 seeds, then the segments of the passes.
    for (const Case& c : {Case{"water", waterMolecule()}, Case{"chloride", {{17, 0, 0, 0}}}}) {
        SCOPED_TRACE(c.name);
        solventJob(c.atoms, std::string("EPS=78.4 NSPA=1441") + (c.atoms.size() == 1 ? " CHARGE=-1" : ""));
        const std::string console = consoleOfStop(buildModelOrStop);
        EXPECT_TRUE(listedWithin("NPS IS GREATER THAN MAXNPS-USE SMALLER NSPA"));
        EXPECT_NE(console.find("NPS GREATER THAN MAXNPS\n"), std::string::npos) << console;
    }
}

// The area holds A's inverse, B and C only while segments and components stay within it.
TEST(SolventTerms, TooFewSegmentsLeftStop) {
    SolventSwitches off;
    solventJob(waterMolecule(), "EPS=78.4");
    showingListing([] { INITSV(keywordAt("EPS=")); });
    SOLV.densityComponentCount = 560;  // leaves 8 segments, fewer than 3 per atom
    expectStopWith(" PARAMETER LENABC MUST BE INCREASED FOR THIS SYSTEM", [] { CONSTS(cartesianCoordinates()); });
}

// A singular segment matrix: the console line of the factorisation, the same line on the
// listing, then the stop with "CONSTS".
TEST(SolventTerms, FailedFactorisationStops) {
    SolventSwitches off;
    listing().openMemory();
    for (int k = 1; k <= 9; ++k) SOLV.responseArea(k) = 1.0;  // a 3 x 3 matrix of ones
    const std::string console = consoleOfStop([] { invertSegmentMatrix(3); });
    EXPECT_TRUE(listedWithin(" DGETRF FAILED WITH ERROR CODE 2"));
    EXPECT_NE(console.find(" DGETRF FAILED WITH ERROR CODE 2\n"), std::string::npos);
    EXPECT_NE(console.find("CONSTS\n"), std::string::npos);
}

// The inverse, packed, times A is the unit matrix.
TEST(SolventTerms, PackedInverseOfA) {
    SolventSwitches off;
    const double A[9] = {4.0, 1.0, 0.5, 1.0, 3.0, 0.2, 0.5, 0.2, 2.0};
    for (int k = 1; k <= 9; ++k) SOLV.responseArea(k) = A[k - 1];
    invertSegmentMatrix(3);
    EXPECT_EQ(SOLV.packedInverseSize, 6);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double product = 0.0;
            for (int k = 1; k <= 3; ++k) product += SOLV.inverse(i, k) * A[3 * (k - 1) + (j - 1)];
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-14);
        }
}

}  // namespace
}  // namespace quorb
