// The relaxed gradient of C.I. and open-shell wavefunctions: the gradient against differences of
// the heat (internal and Cartesian, every method, radicals, a triplet, C.I. closed shells); the
// frozen-orbital terms alone against differences at fixed density, orbitals and C.I. state; the
// rotation space and its gaps by hand; the schedule of computed and reused relaxations; the
// threshold update; the stores the relaxed gradient shares with the rest of the program; the
// edge cases of the relaxation; default optimisations against the full-SCF route.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/ci.hpp"
#include "common/paths_records.hpp"
#include "common/services.hpp"
#include "electronic/electronic.hpp"
#include "gradient_fixture.hpp"
#include "optimize/optimize.hpp"
#include "optimize/relaxed_gradient.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

using namespace gradtest;

// Differences of the heat by the fourth-order five-point rule with step 1e-3: the truncation
// error (h^4/30 x the fifth derivative) stays below 1e-7, and the noise of the heat, some 1e-8
// kcal/mol with the SCF below, becomes some 1e-5 per unit. The C.I. energy moves to first order
// with the orbitals, so its heat is noisier than an SCF heat: the SCF is converged further than
// for the other gradient tests (its density to 1e-9 rather than 1e-7).
constexpr double FD_STEP = 1.0e-3;
const std::string TIGHTER = "PREC SCFCRT=1.D-14 NOINTER";
constexpr double REQUIRED_AGREEMENT = 1.0e-3;  // kcal/mol per Angstrom or radian
constexpr double TIGHT_RELAXATION = 1.0e-7;    // the largest scaled residual of the relaxation

// A fixed threshold of the relaxation for the life of the object.
struct RelaxationThreshold {
    explicit RelaxationThreshold(double t) { fixedRelaxationThreshold = t; }
    ~RelaxationThreshold() { fixedRelaxationThreshold = 0.0; }
};

std::vector<double> fivePointDifferences(const std::vector<double>& x, double h) {
    std::vector<double> g(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const auto at = [&](double d) {
            std::vector<double> y = x;
            y[i] += d;
            return heatAt(y);
        };
        g[i] = (8.0 * (at(h) - at(-h)) - (at(2.0 * h) - at(-2.0 * h))) / (12.0 * h);
    }
    return g;
}

// Sums of the x, y and z Cartesian derivatives over the atoms.
std::vector<double> residualSums() {
    std::vector<double> s(3, 0.0);
    for (int a = 1; a <= MOLKST.realAtomCount; ++a)
        for (int c = 1; c <= 3; ++c) s[c - 1] += XYZGRA.at(c, a);
    return s;
}

// ---- Molecules beyond the shared fixture ----

std::vector<ZLine> tripletMethylene() { return {{6}, {1, 1.08, 0, 0, 1, 0, 0, true}, {1, 1.10, 132.0, 0, 1, 2, 0, true, true}}; }


struct Case {
    const char* name;
    std::function<std::vector<ZLine>()> lines;
    const char* keywords;
};

// The molecules the relaxed gradient must get right, and a few that reach further corners: an
// active closed M.O. with lower M.O.s of its class, a cation radical, and the peptide term.
const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"methyl radical, MNDO", methyl, "MNDO"},
        {"methyl radical, AM1", methyl, "AM1"},
        {"methyl radical, PM3", methyl, "PM3"},
        {"methyl radical, MINDO/3", methyl, "MINDO"},
        {"hydroxyl radical", hydroxyl, ""},
        {"triplet methylene", tripletMethylene, "TRIPLET"},
        {"water, C.I.=2", water, "C.I.=2"},
        {"formaldehyde, C.I.=2", formaldehyde, "C.I.=2"},
        {"formaldehyde cation, C.I.=3", formaldehyde, "C.I.=3 CHARGE=1"},
        {"water cation, MINDO/3", water, "CHARGE=1 MINDO"},
        {"twisted formamide cation, peptide term", twistedFormamide, "CHARGE=1 MMOK"},
    };
    return list;
}

TEST(RelaxedGradientAgainstDifferences, EveryCaseInternalAndCartesian) {
    RelaxationThreshold tight(TIGHT_RELAXATION);
    for (const Case& c : cases()) {
        for (const bool cartesian : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (cartesian ? ", Cartesian" : ", internal"));
            const std::string keywords = std::string(c.keywords) + " " + TIGHTER;
            if (cartesian)
                cartesianJob(c.lines(), {}, keywords);
            else
                zMatrixJob(c.lines(), {}, keywords);
            const std::vector<double> x = variables();
            const std::vector<double> g = gradientAt(x);
            // The gradient is translation invariant: its Cartesian sums vanish.
            for (const double s : residualSums()) EXPECT_LT(std::fabs(s), 1e-3);
            EXPECT_EQ(countListed("FULL SCF DERIVATIVES ARE USED INSTEAD"), 0);
            const std::vector<double> numeric = fivePointDifferences(x, FD_STEP);
            for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(g[i], numeric[i], REQUIRED_AGREEMENT) << "variable " << i + 1;
        }
    }
}

// With the thresholds the program ships ("PRECISE": residuals below 0.004 on the first gradient
// of a job) the relaxation is looser; measured agreement on these cases: 8e-3 at most.
TEST(RelaxedGradientAgainstDifferences, ShippedPreciseThresholds) {
    constexpr double PRECISE_AGREEMENT = 0.02;  // kcal/mol per Angstrom or radian
    for (const Case& c : {cases()[0], cases()[3], cases()[6]}) {
        SCOPED_TRACE(c.name);
        zMatrixJob(c.lines(), {}, std::string(c.keywords) + " " + TIGHTER);
        const std::vector<double> x = variables();
        const std::vector<double> g = gradientAt(x);
        const std::vector<double> numeric = fivePointDifferences(x, FD_STEP);
        for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(g[i], numeric[i], PRECISE_AGREEMENT) << "variable " << i + 1;
    }
}

// ---- The frozen-orbital terms alone ----

// The energy of a displaced geometry with the density, the orbitals and the C.I. state vector
// of the reference SCF held fixed: the SCF energy of that density, plus c'Hc with H the C.I.
// matrix built, as the C.I. builds it, from the M.O. energies <m|F|m> and the integrals over the
// active M.O.s of the displaced geometry. Also the Fock elements between given M.O.s.
struct FrozenPoint {
    DenstyRecord P = DENSTY;
    VectorRecord V = VECTOR;
    CivectRecord state = CIVECT;
    WmatrxRecord integrals = WMATRX;
    std::vector<double> F;  // packed Fock matrix of the last displaced geometry

    ~FrozenPoint() { WMATRX = integrals; }

    double fock(int p, int q) const { return fock(F, p, q); }
    double fock(const std::vector<double>& F, int p, int q) const {
        const int n = MOLKST.systemOrbitalCount;
        const ConstMatView C = V.alphaVectors(n);
        double s = 0.0;
        for (int mu = 1; mu <= n; ++mu)
            for (int nu = 1; nu <= n; ++nu) s += C(mu, p) * F[packedIndexAny(mu, nu) - 1] * C(nu, q);
        return s;
    }

    double heat(const Mat<double, 3, MAX_ATOMS>& xyz) {
        const MolkstRecord& mol = MOLKST;
        const int n = mol.systemOrbitalCount, L = n * (n + 1) / 2;
        double enuc = 0.0;
        Vec<double, MAX_PACKED> H;
        HCORE(xyz, H, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals, WMATRX.exchangeIntegrals, enuc);
        F.assign(H.data, H.data + L);
        const PackedView f(F.data(), L);
        FOCK2(f, P.totalDensity, P.alphaDensity, WMATRX.twoElectronIntegrals, WMATRX.twoElectronIntegrals,
              WMATRX.exchangeIntegrals, mol.realAtomCount, mol.realAtomElement, mol.firstOrbital, mol.lastSpOrbital,
              mol.lastOrbital);
        FOCK1(f, P.totalDensity, P.alphaDensity, P.betaDensity);
        const double scf = 2.0 * HELECT(n, P.alphaDensity, H, f) + enuc;

        const int a = CIBITS.activeOrbitalCount, core = CIBITS.coreOrbitalCount, m = CIBITS.configurationCount;
        std::vector<double> half(n * MAX_ACTIVE_ORBITALS * MAX_ACTIVE_PAIRS);
        const ConstMatView C = V.alphaVectors(n);
        IJKL(ConstMatView(C.column(core + 1), n), C, core, a, VecView(half.data(), static_cast<int>(half.size())));
        const auto O = [](int i) { return BASEOC.activeOccupancy(i); };
        const auto J = [](int i, int j) { return XYIJKL(i, i, j, j); };
        const auto K = [](int i, int j) { return XYIJKL(i, j, i, j); };
        Vec<double, MAX_ACTIVE_ORBITALS> e;
        for (int i = 1; i <= a; ++i) {
            e(i) = fock(core + i, core + i);
            for (int j = 1; j <= a; ++j) e(i) -= O(j) * (2.0 * J(i, j) - K(i, j));
        }
        double G = 0.0;
        for (int i = 1; i <= a; ++i) {
            G += 2.0 * e(i) * O(i) + J(i, i) * O(i) * O(i);
            for (int j = i + 1; j <= a; ++j) G += 2.0 * O(i) * O(j) * (2.0 * J(i, j) - K(i, j));
        }
        std::vector<double> diagonal(m), matrix(m * (m + 1) / 2);
        for (int cf = 1; cf <= m; ++cf)
            diagonal[cf - 1] = DIAGI(ConstIntView(MICROS.alphaOccupation.ptr() + MAX_ACTIVE_ORBITALS * (cf - 1), a),
                                     ConstIntView(MICROS.betaOccupation.ptr() + MAX_ACTIVE_ORBITALS * (cf - 1), a),
                                     ConstVecView(e.data, a), XYIJKL.activeIntegrals, a) -
                               G;
        MECIH(ConstVecView(diagonal.data(), m), PackedView(matrix.data(), static_cast<int>(matrix.size())), a, m);
        double ci = 0.0;
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= m; ++j) ci += state.stateVector(i) * matrix[packedIndexAny(i, j) - 1] * state.stateVector(j);
        return (scf + ci) * KCAL_PER_EV;
    }
};

// DERI1 for every Cartesian component against central differences (step 1e-4 Angstrom, no SCF in
// them, so only the truncation error of about 1e-8 x the third derivative remains) of the frozen
// energy; its right-hand side and its active-space list against differences of the Fock elements.
TEST(FrozenOrbitalTerms, EqualDifferencesAtFixedDensityOrbitalsAndState) {
    constexpr double STEP = 1.0e-4;
    constexpr double AGREEMENT = 1.0e-5;  // kcal/mol or eV per Angstrom
    struct Frozen {
        const char* name;
        std::function<std::vector<ZLine>()> lines;
        const char* keywords;
    };
    const std::vector<Frozen> list = {{"methyl radical, MNDO", methyl, "MNDO"},
                                      {"methyl radical, MINDO/3", methyl, "MINDO"},
                                      {"water, C.I.=2, AM1", water, "C.I.=2 AM1"},
                                      {"formaldehyde, C.I.=2, PM3", formaldehyde, "C.I.=2 PM3"},
                                      {"triplet methylene", tripletMethylene, "TRIPLET"}};
    for (const Frozen& c : list) {
        SCOPED_TRACE(c.name);
        zMatrixJob(c.lines(), {}, std::string(c.keywords) + " " + TIGHT);
        heatAt(variables());
        Mat<double, 3, MAX_ATOMS> xyz;
        GMETRY(GEOM.geometry, xyz);
        FrozenPoint frozen;
        const RelaxedSpace& s = relaxedSpace();
        const int n = s.n;
        const Vec<int, 3> counts{{s.closed, s.open, s.virtualCount}};
        DERI0(VECTOR.alphaEnergies, n, FOKMAT.betaFock, NVOMAT.rotationEnergyGap, MOLKST.partlyFilledOccupancy, counts);
        for (int k = 1; k <= 3 * MOLKST.realAtomCount; ++k) {
            Vec<double, 3 * MAX_ATOMS> g;
            Vec<double, MAX_ROTATIONS> rotationGradient;
            Vec<double, MAX_ACTIVE_LIST> activeList;
            DERI1(frozen.V.alphaVectors(n), n, xyz, k, VECTOR.betaVectors(n), g, rotationGradient, s.rotationCount,
                  activeList, relaxwork::derivativeIntegrals(), relaxwork::derivativeCore(), relaxwork::derivativeFock());
            Mat<double, 3, MAX_ATOMS> up = xyz, down = xyz;
            up.data[k - 1] += STEP;
            down.data[k - 1] -= STEP;
            const double heatUp = frozen.heat(up);
            const std::vector<double> fockUp = frozen.F;
            const double heatDown = frozen.heat(down);
            EXPECT_NEAR(g(k), (heatUp - heatDown) / (2.0 * STEP), AGREEMENT) << "component " << k;
            const auto fockDerivative = [&](int p, int q) {
                return (frozen.fock(fockUp, p, q) - frozen.fock(p, q)) / (2.0 * STEP);
            };
            for (int b = 0; b < s.blockCount; ++b) {
                const RotationBlock& blk = s.block[b];
                for (int p = blk.lowerFirst; p < blk.lowerFirst + blk.lowerCount; ++p)
                    for (int q = blk.upperFirst; q < blk.upperFirst + blk.upperCount; ++q)
                        EXPECT_NEAR(rotationGradient(blk.at(p, q)), FOKMAT.betaFock(blk.at(p, q)) * fockDerivative(q, p), AGREEMENT)
                            << "rotation " << p << "-" << q << ", component " << k;
            }
            for (int t = 1; t <= s.withinCount; ++t)
                EXPECT_NEAR(activeList(t), fockDerivative(s.entryUpper(t), s.entryLower(t)), AGREEMENT) << "entry " << t;
            for (int i = 1; i <= s.nActive; ++i)
                EXPECT_NEAR(activeList(s.withinCount + i), fockDerivative(s.activeOffset + i, s.activeOffset + i), AGREEMENT);
        }
    }
}

// The route of the gradient driver: relaxed derivatives for partly filled levels of occupancy 1
// and for "C.I."; the ordinary ones for a level of occupancy 2 ("OPEN(2,1)"), with "NOANCI", and
// when every M.O. holds electrons (triplet H2), the last two with the full-SCF differences of a
// single SCF.
TEST(GradientRoute, RelaxedOnlyWhereTheOrbitalsAreNotVariational) {
    struct Route {
        const char* name;
        std::function<std::vector<ZLine>()> lines;
        const char* keywords;
        bool relaxed, fullScf;
    };
    const auto hydrogen = [] { return std::vector<ZLine>{{1}, {1, 0.80, 0, 0, 1, 0, 0, true}}; };
    for (const Route& r : {Route{"methyl radical", methyl, "", true, false}, Route{"water, C.I.=2", water, "C.I.=2", true, false},
                           Route{"water, OPEN(2,1)", water, "OPEN(2,1)", false, false},
                           Route{"methyl radical, NOANCI", methyl, "NOANCI 1SCF", false, true},
                           Route{"triplet hydrogen", hydrogen, "TRIPLET GEO-OK 1SCF", false, true}}) {
        SCOPED_TRACE(r.name);
        zMatrixJob(r.lines(), {}, std::string("DERIV ") + r.keywords + " " + TIGHT);
        gradientAt(variables());
        EXPECT_EQ(countListed(" DOING ANALYTICAL C.I. DERIVATIVES"), r.relaxed ? 1 : 0);
        EXPECT_EQ(countListed(" DOING VARIATIONALLY OPIMIZED DERIVATIVES"), r.relaxed ? 0 : 1);
        EXPECT_EQ(countListed("DOING FULL SCF DERIVATIVES"), r.fullScf ? 1 : 0);
    }
}

// ---- The rotation space ----

// Gaps of 3.0 and 4.0 eV (closed-virtual pairs: half the orbital-energy difference) give the
// scale factors 1/sqrt(max(0.64, 0.9)) and 1/sqrt(max(1.64, 1.2)); a gap without room above 2.36
// and 0.3 g (levels of different occupancy in one place) still gets a finite factor.
TEST(RotationSpace, ScalesOfGapsByHand) {
    const double e[] = {0.0, 6.0, 8.0, 0.0};
    Vec<double, 4> scale, gaps;
    const Vec<int, 3> counts{{1, 0, 2}};
    DERI0(ConstVecView(e, 3), 3, scale, gaps, 0.0, counts);
    EXPECT_DOUBLE_EQ(gaps(1), 3.0);
    EXPECT_DOUBLE_EQ(gaps(2), 4.0);
    EXPECT_DOUBLE_EQ(scale(1), 1.0 / std::sqrt(0.9));
    EXPECT_DOUBLE_EQ(scale(2), 1.0 / std::sqrt(1.64));
    DERI0(ConstVecView(e + 1, 3), 3, scale, gaps, 0.0, Vec<int, 3>{{2, 0, 1}});  // e = 6, 8, 0
    EXPECT_LE(gaps(1), 0.0);
    EXPECT_TRUE(std::isfinite(scale(1)) && scale(1) > 0.0);
}

// The gaps in rotation order for a doublet (one level of occupancy 1), a triplet (two) and a
// C.I. closed shell (its highest level of occupancy 2), against the order written out here:
// closed-open, closed-virtual, open-virtual, lower M.O. outer. The divisor is the occupation
// difference of the pair, 0.001 where that is zero.
TEST(RotationSpace, GapsInRotationOrder) {
    struct Space {
        const char* name;
        int closed, open, virtualCount;
        double f;
    };
    const double e[] = {-30.0, -20.0, -12.0, -9.0, -7.5, 1.0, 2.5, 4.0};
    for (const Space& c : {Space{"doublet", 3, 1, 4, 1.0}, Space{"triplet", 2, 2, 4, 1.0}, Space{"C.I. closed shell", 3, 1, 4, 2.0}}) {
        SCOPED_TRACE(c.name);
        const int n = c.closed + c.open + c.virtualCount;
        std::vector<double> expected;
        const auto divisor = [](double d) { return d == 0.0 ? 0.001 : d; };
        for (int i = 1; i <= c.closed; ++i)
            for (int j = c.closed + 1; j <= c.closed + c.open; ++j) expected.push_back((e[j - 1] - e[i - 1]) / divisor(2.0 - c.f));
        for (int i = 1; i <= c.closed; ++i)
            for (int a = c.closed + c.open + 1; a <= n; ++a) expected.push_back((e[a - 1] - e[i - 1]) / 2.0);
        for (int j = c.closed + 1; j <= c.closed + c.open; ++j)
            for (int a = c.closed + c.open + 1; a <= n; ++a) expected.push_back((e[a - 1] - e[j - 1]) / divisor(c.f));
        Vec<double, 64> scale, gaps;
        DERI0(ConstVecView(e, n), n, scale, gaps, c.f, Vec<int, 3>{{c.closed, c.open, c.virtualCount}});
        for (size_t r = 0; r < expected.size(); ++r) EXPECT_DOUBLE_EQ(gaps(static_cast<int>(r) + 1), expected[r]) << r + 1;
    }
}

// The classes of real jobs, as the relaxed gradient stores them, and the positions of the rotation
// blocks: a doublet, a triplet and a "C.I.=2" closed shell, whose highest doubly occupied level
// the method set-up makes a partly filled level of occupancy 2.
TEST(RotationSpace, ClassCountsAndBlocksOfRealJobs) {
    struct Job {
        const char* name;
        std::function<std::vector<ZLine>()> lines;
        const char* keywords;
        int closed, open, virtualCount, activeOffset, nActive, withinCount;
    };
    // Within-class entries: the doublet's and triplet's active M.O.s are the open ones (the
    // triplet's second open M.O. has the first below it); water's LUMO is paired with the virtual
    // M.O. above it, its HOMO, alone in its class, with nothing.
    const std::vector<Job> jobs = {{"methyl radical", methyl, "", 3, 1, 3, 3, 1, 0},
                                   {"triplet methylene", tripletMethylene, "TRIPLET", 2, 2, 2, 2, 2, 1},
                                   {"water, C.I.=2", water, "C.I.=2", 3, 1, 2, 3, 2, 1}};
    for (const Job& j : jobs) {
        SCOPED_TRACE(j.name);
        zMatrixJob(j.lines(), {}, std::string(j.keywords) + " " + TIGHT);
        gradientAt(variables());
        EXPECT_EQ(CIBITS.closedOrbitalCount, j.closed);
        EXPECT_EQ(CIBITS.openOrbitalCount, j.open);
        EXPECT_EQ(CIBITS.virtualOrbitalCount, j.virtualCount);
        const RelaxedSpace& s = relaxedSpace();
        EXPECT_EQ(s.activeOffset, j.activeOffset);
        EXPECT_EQ(s.nActive, j.nActive);
        EXPECT_EQ(s.withinCount, j.withinCount);
        EXPECT_EQ(s.activeBlockLength, j.withinCount + j.nActive);
        EXPECT_EQ(s.rotationCount, j.closed * j.open + (j.closed + j.open) * j.virtualCount);
        int r = 0;
        for (int b = 0; b < s.blockCount; ++b) {
            const RotationBlock& blk = s.block[b];
            for (int p = blk.lowerFirst; p < blk.lowerFirst + blk.lowerCount; ++p)
                for (int q = blk.upperFirst; q < blk.upperFirst + blk.upperCount; ++q) EXPECT_EQ(blk.at(p, q), ++r);
        }
        EXPECT_EQ(r, s.rotationCount);
    }
}

// closed x open + (closed + open) x virtual never exceeds the gap record for any split of the
// largest orbital count; 74 closed, 2 open and 74 virtual M.O.s need 5772 places.
TEST(RotationSpace, GapRecordHoldsEverySplit) {
    int most = 0;
    for (int closed = 0; closed <= MAX_ORBITALS; ++closed)
        for (int open = 0; closed + open <= MAX_ORBITALS; ++open)
            most = std::max(most, closed * open + (closed + open) * (MAX_ORBITALS - closed - open));
    EXPECT_LE(most, MAX_ROTATIONS);
    EXPECT_EQ(74 * 2 + 76 * 74, 5772);
}

// ---- The schedule of the relaxation ----

struct Table {
    std::vector<double> values;  // x, y, z of each atom
    std::vector<double> residual;
};

// The table of the "DERNVO" print under the title, the n-th time it stands in the listing.
Table printedTable(const std::string& title, int occurrence) {
    Table t;
    const std::vector<std::string>& lines = listing().memoryLines();
    int seen = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != title || ++seen != occurrence) continue;
        EXPECT_EQ(lines[i + 1], " ATOM    X           Y           Z");
        size_t k = i + 2;
        for (; k < lines.size() && !lines[k].empty(); ++k) {
            std::istringstream in(lines[k]);
            int atom = 0;
            double x = 0, y = 0, z = 0;
            in >> atom >> x >> y >> z;
            t.values.insert(t.values.end(), {x, y, z});
        }
        EXPECT_EQ(lines[k + 1], "          RESIDUAL ERROR");
        std::istringstream in(lines[k + 2]);
        double x = 0, y = 0, z = 0;
        in >> x >> y >> z;
        t.residual = {x, y, z};
        EXPECT_EQ(lines[k + 3], " ");
        return t;
    }
    ADD_FAILURE() << "no table " << title << " number " << occurrence;
    return t;
}

const std::string FROZEN_TABLE = " CARTESIAN DERIVATIVES DUE TO FROZEN CORE";
const std::string RELAXING_TABLE = " CARTESIAN DERIVATIVES DUE TO RELAXING CORE";
const std::string FINAL_TABLE = " CARTESIAN DERIVATIVES FROM ANALYTICAL C.I. CALCULATION";

// Without "PREC" the relaxation of the first gradient of a job is added once more, unchanged, to
// the second (here at another geometry), and the third computes it again; with "PRECISE" every
// gradient computes it. The tables of "DERNVO" show the parts: frozen + relaxing = final.
TEST(RelaxationSchedule, ComputedReusedComputedUnlessPrecise) {
    for (const char* keywords : {"SCFCRT=1.D-11 NOINTER", "PRECISE SCFCRT=1.D-11 NOINTER"}) {
        SCOPED_TRACE(keywords);
        const bool precise = std::string(keywords).find("PREC") != std::string::npos;
        zMatrixJob(methyl(), {}, std::string("DERNVO DERI2 ") + keywords);
        std::vector<double> x = variables();
        const int N3 = 3 * MOLKST.realAtomCount;
        gradientAt(x);
        std::vector<double> y = x;
        y[0] += 0.02;
        gradientAt(y);
        gradientAt(y);
        EXPECT_EQ(countListed(" RELAXATION ENDED IN DERI2 AFTER"), precise ? 3 * N3 : 2 * N3);
        const Table first = printedTable(RELAXING_TABLE, 1), second = printedTable(RELAXING_TABLE, 2),
                    third = printedTable(RELAXING_TABLE, 3);
        ASSERT_EQ(first.values.size(), static_cast<size_t>(N3));
        // Without "PREC" the second is the first unchanged and the third that of the new geometry;
        // with it the second is already that of the new geometry and the third repeats it.
        double secondMoved = 0.0, thirdMoved = 0.0;
        for (int k = 0; k < N3; ++k) {
            secondMoved = std::max(secondMoved, std::fabs(second.values[k] - first.values[k]));
            thirdMoved = std::max(thirdMoved, std::fabs(third.values[k] - second.values[k]));
        }
        EXPECT_EQ(secondMoved > 1e-4, precise);
        EXPECT_EQ(thirdMoved > 1e-4, !precise);
        for (int call = 1; call <= 3; ++call) {
            const Table frozen = printedTable(FROZEN_TABLE, call), relaxing = printedTable(RELAXING_TABLE, call),
                        total = printedTable(FINAL_TABLE, call);
            for (int k = 0; k < N3; ++k)
                EXPECT_NEAR(total.values[k], frozen.values[k] + relaxing.values[k], 2e-7) << "call " << call;
        }
        // The last table is the gradient handed back, and its residual line the sums over atoms.
        const Table last = printedTable(FINAL_TABLE, 3);
        for (int k = 0; k < N3; ++k) EXPECT_NEAR(last.values[k], XYZGRA.cartesianGradient(k + 1), 5e-8);
        const std::vector<double> sums = residualSums();
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(last.residual[c], sums[c], 5e-8);
    }
}

// The threshold of the next relaxation: times sqrt(gradient norm / (100 R)) with R the residual
// error of this gradient, clamped to [0.002, 2.0]; "FORCE" only clamps. Read from the " DERI2"
// report of the following gradient.
TEST(RelaxationSchedule, ThresholdFollowsTheGradientsAndStaysClamped) {
    const auto printedThreshold = [](int occurrence) {
        int seen = 0;
        for (const std::string& line : listing().memoryLines())
            if (line.find(" REQUIRED CONVERGENCE THRESHOLD ON RESIDUALS =") == 0 && ++seen == occurrence)
                return std::stod(line.substr(46));
        return -1.0;
    };
    struct Case {
        const char* name;
        const char* keywords;
        double norm;  // gradient norm of the previous evaluation
    };
    for (const Case& c : {Case{"adapted", "PRECISE", 3.0}, Case{"clamped above", "PRECISE", 1.0e9},
                          Case{"clamped below", "PRECISE", 0.002}, Case{"only clamped with FORCE", "FORCE", 3.0},
                          Case{"norm too small to adapt", "PRECISE", 0.0005}}) {
        SCOPED_TRACE(c.name);
        zMatrixJob(methyl(), {}, std::string(" DERI2 SCFCRT=1.D-11 NOINTER ") + c.keywords);
        const std::vector<double> x = variables();
        gradientAt(x);  // the energy function starts the job's gradient norm at 0: no update
        const int N3 = 3 * MOLKST.realAtomCount;
        GRADNT.gradientNorm = c.norm;
        gradientAt(x);
        const std::vector<double> sums = residualSums();
        const double R = std::max(std::fabs(sums[0]) + std::fabs(sums[1]) + std::fabs(sums[2]), 1e-10);
        gradientAt(x);
        const bool force = std::string(c.keywords) == "FORCE";
        double expected = 0.004;
        if (!force && c.norm > 0.001) expected *= std::sqrt(c.norm / (100.0 * R));
        expected = std::clamp(expected, 0.002, 2.0);
        EXPECT_DOUBLE_EQ(printedThreshold(1), 0.004);
        EXPECT_DOUBLE_EQ(printedThreshold(N3 + 1), 0.004);
        // The report prints 9 decimals.
        EXPECT_NEAR(printedThreshold(2 * N3 + 1), expected, 5e-10);
    }
}

// The debug prints: "DERNVO" with "LARGE" shows the two lists of the first component once per
// gradient, each rotation block under its title; "DERI1" shows at most 20 elements of the
// right-hand side (formaldehyde with "C.I.=2" has 5 x 1 + 6 x 4 = 29 rotations).
TEST(RelaxationSchedule, DebugPrintsOfTheLists) {
    zMatrixJob(formaldehyde(), {}, "C.I.=2 DERNVO LARGE DERI1 " + TIGHT);
    gradientAt(variables());
    EXPECT_EQ(relaxedSpace().rotationCount, 29);
    for (const char* title : {" CONTENTS OF FMOOFF ", " OPEN-CLOSED", " VIRTUAL-CLOSED", " VIRTUAL-OPEN",
                              " CONTENTS OF FMOON (ACTIVE-SPACE -- ACTIVE SPACE)"})
        EXPECT_EQ(countListed(title), 1) << title;
    const std::vector<std::string>& lines = listing().memoryLines();
    const auto first = std::find(lines.begin(), lines.end(), " F IN DERI1");
    ASSERT_NE(first, lines.end());
    int values = 0;
    for (auto line = first + 1; line != lines.end() && line->size() % 12 == 0 && !line->empty(); ++line)
        values += static_cast<int>(line->size() / 12);
    EXPECT_EQ(values, 20);
    EXPECT_EQ(countListed(" * * * GRADIENT COMPONENT NUMBER"), 3 * MOLKST.realAtomCount);
}

// ---- Shared stores ----

// A gradient without a fresh SCF (as the final results ask for one) finds the C.I. integral
// store holding the Jacobian of the previous gradient, and forms the integrals again: the same
// gradient comes back.
TEST(SharedStores, GradientWithoutAFreshScfFormsTheIntegralsAgain) {
    zMatrixJob(water(), {}, "C.I.=2 " + TIGHT);
    const std::vector<double> x = variables();
    const std::vector<double> g = gradientAt(x);
    EXPECT_EQ(WORK3.halfIntegralsOfScf, 0u);  // the Jacobian has taken the store
    Vec<double, MAX_VARIABLES> again;
    DERIV(GEOM.geometry, again);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(again(static_cast<int>(i) + 1), g[i], 1e-9) << i + 1;
}

// The beta members serve as scratch and come back as copies of the alpha ones, which the next
// restricted SCF builds its first Fock matrix from.
TEST(SharedStores, BetaMembersComeBackEqualToTheAlphaOnes) {
    zMatrixJob(methyl(), {}, TIGHT);
    gradientAt(variables());
    const int n = MOLKST.systemOrbitalCount, L = n * (n + 1) / 2;
    for (int k = 1; k <= L; ++k) {
        EXPECT_EQ(DENSTY.betaDensity(k), DENSTY.alphaDensity(k));
        EXPECT_EQ(FOKMAT.betaFock(k), FOKMAT.alphaFock(k));
    }
    for (int k = 1; k <= n * n; ++k) EXPECT_EQ(VECTOR.betaCoefficients(k), VECTOR.alphaCoefficients(k));
    for (int i = 1; i <= n; ++i) EXPECT_EQ(VECTOR.betaEnergies(i), VECTOR.alphaEnergies(i));
}

// ---- Edge cases of the relaxation ----

// One atom: no partner moves, every right-hand side is exactly zero, no relaxation is solved
// (solving it would stop the run) and every derivative is zero.
TEST(RelaxationEdges, OneAtomHasNoDerivativeAndNoRelaxation) {
    zMatrixJob({{6}}, {}, "TRIPLET GEO-OK DERI2 " + TIGHT);
    heatAt({});
    Mat<double, 3, MAX_ATOMS> xyz;
    GMETRY(GEOM.geometry, xyz);
    XYZGRA.cartesianGradient.fill(7.0);
    showingListing([&] { DERNVO(xyz, XYZGRA.view()); });
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(XYZGRA.at(c, 1), 0.0);
    EXPECT_EQ(countListed(" RELAXATION ENDED IN DERI2"), 0);
}

// DERI2 as the first relaxation of a job, for one component of the methyl radical, with a
// right-hand side of equal elements and work areas of the given capacity (in values); true when
// the run stops.
bool relaxationStops(double rhsElement, int capacity) {
    zMatrixJob(methyl(), {}, TIGHT);
    heatAt(variables());
    const RelaxedSpace& s = relaxedSpace();
    const int n = s.n;
    DERI0(VECTOR.alphaEnergies, n, FOKMAT.betaFock, NVOMAT.rotationEnergyGap, MOLKST.partlyFilledOccupancy,
          Vec<int, 3>{{s.closed, s.open, s.virtualCount}});
    std::vector<double> rhs(s.rotationCount, rhsElement), list(s.activeBlockLength, 0.0);
    std::vector<double> responses(s.activeBlockLength * MAX_SUBSPACE);
    Vec<double, 1> relaxation;
    Vec<double, MAX_SUBSPACE> projections;
    try {
        DERI2(VECTOR.alphaVectors(n), VECTOR.alphaEnergies, n, s.rotationCount, VecView(rhs.data(), s.rotationCount),
              ConstVecView(list.data(), s.activeBlockLength), VecView(responses.data(), static_cast<int>(responses.size())),
              s.activeBlockLength, 1, VECTOR.betaVectors(n), relaxwork::expansionVectors(), capacity, relaxation,
              relaxwork::responseVectors(), capacity, projections, 1e-3);
    } catch (const RunStop&) {
        return true;
    }
    return false;
}

// The relaxation itself, handed a zero right-hand side, finds no vector to solve with and stops
// with its message.
TEST(RelaxationEdges, ZeroRightHandSideStopsTheRelaxationItself) {
    EXPECT_TRUE(relaxationStops(0.0, relaxwork::SUBSPACE_STORE));
    EXPECT_EQ(countListed(" ANALYTIC C.I. DERIVATIVES DO NOT WORK FOR THIS SYSTEM"), 1);
    EXPECT_EQ(countListed(" ADD KEYWORD 'NOANCI' AND RESUBMIT"), 1);
}

// Work areas too small for two expansion vectors stop at the set-up of the job with a message;
// room for two does not.
TEST(RelaxationEdges, SubspaceLimitBelowTwoStops) {
    EXPECT_TRUE(relaxationStops(1.0, 15));
    EXPECT_EQ(countListed("HAS NO ROOM FOR TWO EXPANSION VECTORS"), 1);
    EXPECT_FALSE(relaxationStops(1.0, 2 * 15));
}

// ---- Default optimisations ----

struct Optimised {
    std::vector<double> x;
    double heat = 0.0;
    int code = 0;
};

// The default optimiser from the molecule's start, with its restart, density and shutdown files
// in a folder of the test and a time limit that never runs out.
Optimised optimise(const std::vector<ZLine>& lines, const std::string& keywords) {
    static const std::filesystem::path folder = test::newScratchFolder("relaxed-optimise");
    const test::ScopedEnv restart("FOR009", (folder / "restart.bin").string());
    const test::ScopedEnv density("FOR010", (folder / "density.bin").string());
    const test::ScopedEnv shutdown("SHUTDOWN", (folder / "shutdown").string());
    zMatrixJob(lines, {}, keywords);
    unit(LOG_UNIT).openMemory();
    TIMDMP.timeLeft = 1.0e5;
    TIMDMP.dumpInterval = 1.0e7;
    TIMEC.jobStartTime = SECOND();
    MESAGE.optimiserMessage = 0;
    PATH.pathAtom = 0;
    std::vector<double> x = variables();
    Optimised result;
    showingListing([&] { FLEPO(VecView(x.data(), static_cast<int>(x.size())), static_cast<int>(x.size()), result.heat); });
    result.x = x;
    result.code = MESAGE.optimiserMessage;
    return result;
}

// A default optimisation by the relaxed derivatives ends where central differences of the heat
// are within the optimiser's gradient test (a norm of 1 kcal/mol per unit times the square root
// of the number of variables), at the heat that the "NOANCI" route, which corrects its gradients
// by full-SCF differences, reaches.
TEST(DefaultOptimisation, EndsAtAStationaryPointOfTheHeat) {
    constexpr double GRADIENT_CRITERION = 1.0;  // kcal/mol per Angstrom or radian, the default
    constexpr double SAME_MINIMUM = 0.01;       // kcal/mol
    for (const Case& c : {Case{"methyl radical", methyl, ""}, Case{"formaldehyde, C.I.=2", formaldehyde, "C.I.=2"}}) {
        SCOPED_TRACE(c.name);
        const Optimised relaxed = optimise(c.lines(), std::string(c.keywords) + " NOINTER");
        EXPECT_GT(relaxed.code, 0);
        EXPECT_EQ(countListed("FULL SCF DERIVATIVES ARE USED INSTEAD"), 0);
        const std::vector<double> numeric = fivePointDifferences(relaxed.x, FD_STEP);
        double norm = 0.0;
        for (const double d : numeric) norm += d * d;
        EXPECT_LT(std::sqrt(norm), GRADIENT_CRITERION * std::sqrt(static_cast<double>(numeric.size())));
        const Optimised full = optimise(c.lines(), std::string(c.keywords) + " NOANCI NOINTER");
        EXPECT_GT(full.code, 0);
        EXPECT_NEAR(relaxed.heat, full.heat, SAME_MINIMUM);
    }
}

}  // namespace
}  // namespace quorb
