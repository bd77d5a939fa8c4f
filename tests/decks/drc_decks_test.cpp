// Whole runs of the dynamic and intrinsic reaction coordinates on real molecules (MNDO): a water
// trajectory over 300 fs against its own energies (kinetic from the printed velocities and
// masses, potential from single points of the printed geometries) and its momentum; the
// half-cycle of Cl2 against its harmonic frequency from energy-only differences; the intrinsic
// path down from planar ammonia to its minimum and its mirror image, and from a distorted water;
// a trajectory stopped by the time limit and resumed.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "paths/trajectory_listing.hpp"
#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

// The elements' default masses, as the geometry reader gives them.
constexpr double H_MASS = 1.0079;
constexpr double O_MASS = 15.9994;
constexpr double CL_MASS = 35.453;
constexpr double ERG_PER_KCAL_TEST = 4.184E10;         // g cm^2 s^-2 per mole per kcal/mol
constexpr double SPEED_OF_LIGHT = 2.99792458E10;       // cm/s
constexpr double FORCE_UNIT = 4.184E18 * 1.0E8;        // kcal/mol/A^2 in g s^-2 per mole
constexpr double PI = 3.14159265358979323846;
// The heats of formation are printed with five decimals.
constexpr double PRINTED_HEAT = 5.0E-6;

// Water near its MNDO minimum (O-H 0.9433, H-O-H 106.80 degrees, as this program optimises it),
// used only as a starting geometry: the first O-H stretched by 0.1 Angstrom.
const char* const STRETCHED_WATER = "O\nH 1.0433 0\nH 0.9433 0 106.80 0 0.0 0 1 2\n\n";

std::vector<std::string> linesBetween(const Lines& lines, size_t from, size_t count) {
    return std::vector<std::string>(lines.begin() + static_cast<long>(from),
                                    lines.begin() + static_cast<long>(std::min(lines.size(), from + count)));
}

// Water from rest: POTENTIAL + KINETIC within 0.1 kcal/mol of its first value over 300 fs; the
// kinetic energy of the printed velocities and masses is the printed KINETIC; single points of
// printed geometries give the printed POTENTIAL; the momentum stays zero.
TEST(DrcDecks, WaterTrajectoryKeepsItsEnergyAndMomentum) {
    const RunResult r = runDeck(std::string(" MNDO DRC LARGE=-10\n water from rest\n\n") + STRETCHED_WATER);
    ASSERT_EQ(r.status, 0) << r.listing;
    const Lines lines = linesOf(r.listing);
    const std::vector<PointLine> points = pointLines(lines);
    ASSERT_GT(points.size(), 100u);
    ASSERT_GT(points.back().time, 300.0);
    const double first = points.front().total;
    int blocks = 0;
    std::vector<size_t> geometries;
    for (const PointLine& p : points) {
        if (p.time > 300.0) break;
        EXPECT_NEAR(p.total, first, 0.1) << p.time;
        const std::vector<CartesianAtom> atoms = cartesianBlockAfter(lines, p.line);
        if (atoms.empty()) continue;
        ASSERT_EQ(atoms.size(), 3u);
        ++blocks;
        const double mass[3] = {O_MASS, H_MASS, H_MASS};
        double kinetic = 0.0, sumMv = 0.0, momentum[3] = {0.0, 0.0, 0.0};
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) {
                const double v = atoms[static_cast<size_t>(a)].v[c];
                kinetic += 0.5 * mass[a] * v * v / ERG_PER_KCAL_TEST;
                sumMv += mass[a] * std::abs(v);
                momentum[c] += mass[a] * v;
            }
        // Velocities are printed to 0.1 cm/s: the kinetic energy to about 1E-5 of itself, the
        // momentum to 0.05 x the summed masses.
        EXPECT_NEAR(kinetic, p.kinetic, 1.0E-5 * p.kinetic + 2.0E-5) << p.time;
        for (const double m : momentum) EXPECT_NEAR(m, 0.0, 1.0E-6 * sumMv + 0.05 * (O_MASS + 2 * H_MASS)) << p.time;
        if (blocks % 100 == 1) geometries.push_back(p.line);
    }
    EXPECT_GT(blocks, 200);

    // The momentum at the dump, from the restart file's velocities (three decimals).
    const Lines restart = linesOf(r.file("FOR009"));
    ASSERT_GT(restart.size(), 8u);
    ASSERT_EQ(restart[4], " VELOCITY FOR EACH CARTESIAN COORDINATE, IN CM/SEC");
    double momentum[3] = {0.0, 0.0, 0.0}, sumMv = 0.0;
    const double mass[3] = {O_MASS, H_MASS, H_MASS};
    for (int a = 0; a < 3; ++a) {
        std::istringstream in(restart[static_cast<size_t>(5 + a)]);
        for (int c = 0; c < 3; ++c) {
            double v = 0.0;
            in >> v;
            momentum[c] += mass[a] * v;
            sumMv += mass[a] * std::abs(v);
        }
    }
    for (const double m : momentum) EXPECT_NEAR(m, 0.0, 1.0E-6 * sumMv);

    // Single points of printed geometries (the deck-form block after the Cartesian block).
    ASSERT_GE(geometries.size(), 3u);
    std::string deck;
    std::vector<double> printed;
    for (const size_t at : geometries) {
        const std::vector<std::string> block = linesBetween(lines, at + 8, 7);
        ASSERT_EQ(block[0], "          FINAL GEOMETRY OBTAINED                                 CHARGE");
        deck += " MNDO 1SCF\n single point\n\n";
        for (size_t k = 4; k < 7; ++k) deck += block[k].substr(0, 59) + "\n";
        deck += "\n";
        printed.push_back(pointLines({lines[at]})[0].potential);
    }
    const RunResult s = runDeck(deck);
    ASSERT_EQ(s.status, 0) << s.listing;
    const std::vector<double> heats = numbersAfter(s.listing, "FINAL HEAT OF FORMATION =");
    ASSERT_EQ(heats.size(), printed.size());
    for (size_t k = 0; k < heats.size(); ++k) EXPECT_NEAR(heats[k], printed[k], 0.01) << k;
}

// Cl2 from 0.05 Angstrom off its minimum, atom 1 flagged: the half-cycles against 1/(2 c nu), nu
// from the curvature of single points around the optimised bond. The oscillation is anharmonic
// enough at this amplitude that the stretched half lasts some 4 % longer than the compressed one:
// each half-cycle within 6 %, each pair of successive ones within 3 % of a period.
TEST(DrcDecks, ChlorineHalfCycleMatchesItsFrequency) {
    const RunResult opt = runDeck(" MNDO GNORM=0.01\n cl2\n\nCL\nCL 2.0 1\n\n");
    ASSERT_EQ(opt.status, 0) << opt.listing;
    const Lines archive = linesOf(opt.file("FOR012"));
    double r0 = 0.0;
    for (const std::string& l : archive)
        if (l.rfind(" Cl ", 0) == 0) r0 = std::stod(l.substr(4, 12));
    ASSERT_GT(r0, 1.8);

    const double h = 0.02;
    std::string points;
    for (const double r : {r0 - h, r0, r0 + h}) {
        std::ostringstream line;
        line.precision(10);
        line << " MNDO 1SCF\n cl2\n\nCL\nCL " << r << " 0\n\n";
        points += line.str();
    }
    const RunResult e = runDeck(points);
    ASSERT_EQ(e.status, 0) << e.listing;
    const std::vector<double> heat = numbersAfter(e.listing, "FINAL HEAT OF FORMATION =");
    ASSERT_EQ(heat.size(), 3u);
    // Central difference (error h^2 f''''/12, the printed heats 5E-6 / h^2 of it).
    const double k = (heat[0] - 2.0 * heat[1] + heat[2]) / (h * h);
    const double mu = CL_MASS / 2.0;
    const double nu = std::sqrt(k * FORCE_UNIT / mu) / (2.0 * PI * SPEED_OF_LIGHT);
    const double half = 1.0 / (2.0 * SPEED_OF_LIGHT * nu) * 1.0E15;  // femtoseconds

    std::ostringstream drc;
    drc.precision(10);
    drc << " MNDO DRC\n cl2 stretched\n\nCL 0.0 T\nCL " << r0 + 0.05 << " 0\n\n";
    const RunResult d = runDeck(drc.str());
    ASSERT_EQ(d.status, 0) << d.listing;
    const std::vector<double> halves = numbersAfter(d.listing, " HALF-CYCLE TIME =");
    ASSERT_GT(halves.size(), 6u);
    EXPECT_NEAR(halves[0], 0.5 * half, 0.03 * half) << "the first counts from the start, a quarter period";
    for (size_t j = 1; j < halves.size(); ++j) {
        EXPECT_NEAR(halves[j], half, 0.06 * half) << j;
        if (j + 1 < halves.size()) {
            EXPECT_NEAR(0.5 * (halves[j] + halves[j + 1]), half, 0.03 * half) << j;
        }
    }
    std::printf("[ half period %.3f fs from %.3f cm-1; trajectory %.3f %.3f ]\n", half, nu, halves[1], halves[2]);
}

// The intrinsic path from planar ammonia (optimised with the umbrella angle held at 90 degrees)
// along the imaginary mode: the potential falls from point to point to below the planar heat
// and ends within 0.5 kcal/mol of the minimum that the default optimiser finds; the reversed mode
// ends at the mirror image with the same heat.
TEST(DrcDecks, IntrinsicPathFromPlanarAmmoniaReachesTheMinimumAndItsMirror) {
    const std::string planar =
        "XX\nN  1.0 0\nH  1.0 1 90.0 0\nH  1.0 1 90.0 0 120.0 0 2 1 3\nH  1.0 1 90.0 0 240.0 0 2 1 3\n\n";
    const std::string deck = " MNDO\n planar ammonia\n\n" + planar + " MNDO IRC=1 LARGE OLDGEO\n path\n\n" +
                             " MNDO IRC=-1 LARGE OLDGEO\n mirror path\n\n" +
                             " MNDO\n pyramidal ammonia\n\nN\nH 1.0 1\nH 1.0 1 107.0 1\nH 1.0 1 107.0 1 110.0 1 1 2 3\n\n";
    const RunResult r = runDeck(deck);
    ASSERT_EQ(r.status, 0) << r.listing;
    const std::vector<std::string> jobs = jobsOf(r.listing);
    ASSERT_EQ(jobs.size(), 4u);
    const double planarHeat = numberAfter(jobs[0], "FINAL HEAT OF FORMATION =");
    const double minimum = numberAfter(jobs[3], "FINAL HEAT OF FORMATION =");
    std::vector<CartesianAtom> ends[2];
    double last[2] = {0.0, 0.0};
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j == 0 ? "IRC=1" : "IRC=-1");
        const Lines lines = linesOf(jobs[static_cast<size_t>(1 + j)]);
        EXPECT_NE(jobs[static_cast<size_t>(1 + j)].find(" IRC CALCULATION COMPLETE "), std::string::npos);
        const std::vector<PointLine> p = pointLines(lines);
        ASSERT_GT(p.size(), 20u);
        EXPECT_NEAR(p[0].potential, planarHeat, 2.0 * PRINTED_HEAT);
        for (size_t k = 1; k < p.size(); ++k) EXPECT_LE(p[k].potential, p[k - 1].potential + 0.001) << k;
        last[j] = p.back().potential;
        EXPECT_LT(last[j], planarHeat - 5.0);
        EXPECT_NEAR(last[j], minimum, 0.5);
        ends[j] = cartesianBlockAfter(lines, p.back().line);
        ASSERT_EQ(ends[j].size(), 4u);
    }
    EXPECT_NEAR(last[0], last[1], 0.01);
    // The mirror image in the plane of the planar molecule (z = 0 of the force calculation).
    for (size_t a = 0; a < 4; ++a) {
        EXPECT_NEAR(ends[1][a].x[0], ends[0][a].x[0], 0.002) << a;
        EXPECT_NEAR(ends[1][a].x[1], ends[0][a].x[1], 0.002) << a;
        EXPECT_NEAR(ends[1][a].x[2], -ends[0][a].x[2], 0.002) << a;
    }
    EXPECT_GT(std::abs(ends[0][0].x[2]), 0.03) << "the nitrogen has left the plane";
}

// "IRC=-2" starts along minus the second normal mode of the force calculation: the first
// velocities of "IRC=2" reversed; both carry the 0.3 kcal/mol of the intrinsic start.
TEST(DrcDecks, NegativeModeNumberReversesTheMode) {
    const std::string water = "O\nH 0.9433 0\nH 0.9433 0 106.80 0 0.0 0 1 2\n\n";
    const RunResult r = runDeck(" MNDO IRC=2 LARGE\n water\n\n" + water + " MNDO IRC=-2 LARGE\n water\n\n" + water);
    ASSERT_EQ(r.status, 0) << r.listing;
    const std::vector<std::string> jobs = jobsOf(r.listing);
    ASSERT_EQ(jobs.size(), 2u);
    std::vector<CartesianAtom> start[2];
    for (int j = 0; j < 2; ++j) {
        const Lines lines = linesOf(jobs[static_cast<size_t>(j)]);
        const std::vector<PointLine> p = pointLines(lines);
        ASSERT_FALSE(p.empty());
        start[j] = cartesianBlockAfter(lines, p[0].line);
        ASSERT_EQ(start[j].size(), 3u);
    }
    const double mass[3] = {O_MASS, H_MASS, H_MASS};
    double kinetic = 0.0;
    for (size_t a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(start[1][a].v[c], -start[0][a].v[c], 0.1) << a << c;
            kinetic += 0.5 * mass[a] * start[0][a].v[c] * start[0][a].v[c] / ERG_PER_KCAL_TEST;
        }
    EXPECT_NEAR(kinetic, 0.3, 1.0E-4);
}

// " IRC" alone from a distorted water: down to the minimum the default optimiser finds.
TEST(DrcDecks, IntrinsicPathFromDistortedWaterEndsAtItsMinimum) {
    const RunResult r = runDeck(std::string(" MNDO IRC\n distorted water\n\nO\nH 1.04 0\nH 0.99 0 120.0 0 0.0 0 1 2\n\n") +
                                " MNDO\n water\n\nO\nH 0.96 1\nH 0.96 1 105.0 1 0.0 0 1 2\n\n");
    ASSERT_EQ(r.status, 0) << r.listing;
    const std::vector<std::string> jobs = jobsOf(r.listing);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_NE(jobs[0].find(" IRC CALCULATION COMPLETE "), std::string::npos);
    const std::vector<PointLine> p = pointLines(linesOf(jobs[0]));
    ASSERT_GT(p.size(), 20u);
    EXPECT_NEAR(p.back().potential, numberAfter(jobs[1], "FINAL HEAT OF FORMATION ="), 0.01);
    for (size_t k = 1; k < p.size(); ++k) EXPECT_LE(p[k].potential, p[k - 1].potential + 0.001) << k;
}

// A trajectory stopped by " T=" and resumed with "RESTART" prints the lines of the uninterrupted
// run from the point where it resumes: point numbers and line counter alike, the energies within
// 1E-4 kcal/mol over the first 50 points and within 1E-3 up to 200. The resumed SCFs start from
// the density file without their converger's history, so the two runs part at the level of the
// SCF's convergence; with the default criterion (some 1E-4 kcal/mol here) that takes a few dozen
// points, so the SCF is converged tightly. Even so the gap grows along the path, by an amount that
// depends on where the time limit falls (up to about 1.1E-4 at 70 points in a slow build).
TEST(DrcDecks, TrajectoryStoppedByTimeResumes) {
    const std::string geometry = std::string("\n water from rest\n\n") + STRETCHED_WATER;
    const RunResult whole = runDeck(" MNDO SCFCRT=1.D-10 DRC" + geometry);
    ASSERT_EQ(whole.status, 0) << whole.listing;
    const RunResult cut = runDeck(" MNDO SCFCRT=1.D-10 DRC T=0.03" + geometry);
    ASSERT_EQ(cut.status, 0) << cut.listing;
    const std::vector<PointLine> before = pointLines(linesOf(cut.listing));
    ASSERT_LT(before.size(), 4990u) << "the time limit must stop the run before its 5000 passes";
    EXPECT_NE(cut.listing.find(" RUNNING OUT OF TIME, RESTART FILE WRITTEN"), std::string::npos);

    const RunResult rest = runDeck(" MNDO SCFCRT=1.D-10 DRC RESTART" + geometry,
                                   {{"FOR009", cut.file("FOR009")}, {"FOR010", cut.file("FOR010")}});
    ASSERT_EQ(rest.status, 0) << rest.listing;
    EXPECT_NE(rest.listing.find("CALCULATION RESTARTED, CURRENT KINETIC ENERGY="), std::string::npos);
    const std::vector<PointLine> all = pointLines(linesOf(whole.listing));
    const std::vector<PointLine> after = pointLines(linesOf(rest.listing));
    const size_t compared = std::min<size_t>(200, all.size() - before.size());
    ASSERT_GT(compared, 40u);
    ASSERT_GE(after.size(), compared);
    for (size_t k = 0; k < compared; ++k) {
        const PointLine& u = all.at(before.size() + k);
        EXPECT_EQ(after[k].point, u.point) << k;
        EXPECT_EQ(after[k].counter, u.counter) << k;
        EXPECT_NEAR(after[k].time, u.time, 0.0005) << k;
        const double tolerance = k < 50 ? 1.0E-4 : 1.0E-3;  // kcal/mol: the growing SCF-level gap
        EXPECT_NEAR(after[k].potential, u.potential, tolerance) << k;
        EXPECT_NEAR(after[k].kinetic, u.kinetic, tolerance) << k;
    }
}

}  // namespace
}  // namespace quorb::test
