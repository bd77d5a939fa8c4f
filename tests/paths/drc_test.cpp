// The dynamic and intrinsic reaction coordinates on model surfaces in the energy function: a
// harmonic pair against the analytic cosine and its turning points, starting velocities from the
// deck (dummy atoms among the atoms) scaled to a kinetic energy, the priorities of the report, the
// mode and the intervals of the print, the dump by time and by the pass limit and its restart
// (also with "KINE" still given), the refused restart files and the refused systems.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "control/control.hpp"
#include "electronic/electronic.hpp"
#include "paths/paths.hpp"
#include "drc_fixture.hpp"
#include "scan_fixture.hpp"
#include "support/time_limit.hpp"

namespace quorb::test {
namespace {

// The elements' default masses, as the geometry reader gives them.
constexpr double H_MASS = 1.0079;
constexpr double C_MASS = 12.011;
constexpr double O_MASS = 15.9994;
constexpr double PI = 3.14159265358979323846;
constexpr double ERG_PER_KCAL_TEST = 4.184E10;  // kinetic energy: g cm^2 s^-2 per mole per kcal/mol

// The carbon-oxygen spring: k in kcal/mol per Angstrom^2, r0 and the start's stretch in Angstrom.
constexpr double K_CO = 1000.0, R0_CO = 1.2, A_CO = 0.05;

SpringModel coSpring() {
    SpringModel m;
    m.springs = {{1, 2, K_CO, R0_CO}};
    return m;
}

std::vector<std::string> coDeck(const std::string& keywords, const std::string& flag1 = "0",
                                const std::string& flag2 = "0") {
    return {" " + keywords, " carbon and oxygen on a spring", "", "C 0.0 " + flag1,
            "O " + std::to_string(R0_CO + A_CO) + " " + flag2, ""};
}

double coHalfPeriod() { return PI / springOmega(K_CO, C_MASS, O_MASS) * 1.0E15; }  // fs

// Ends the job's time at the given evaluation, so that the pass that made it dumps.
std::function<void(int)> timeRunsOutAt(int evaluation) {
    return [evaluation](int count) {
        if (count == evaluation) TIMDMP.timeLeft = -1.0;
    };
}
// A job refused before its first evaluation: the message, the error status.
class DrcJob : public ScanJob {
  protected:
    // The job of the deck read and set up as the job loop does it; then, with the keywords
    // replaced, DRC called as the force driver calls it, with the given modes and frequencies.
    ScanRun runFromModes(const std::vector<std::string>& deck, const std::string& keywords, VecView modes,
                         VecView frequencies, SpringModel& m) {
        closeAllUnits();
        TextFile& d = unit(DECK_UNIT);
        d.openMemory();
        for (const std::string& line : deck) d.line(padRight(line, DECK_LINE_LENGTH));
        d.rewind();
        listing().openMemory();
        ScanRun r;
        beginJob(1);
        TIMEC.jobStartTime = SECOND();
        const EnergyBody body = m.body();
        optimiserEnergy = [](VecView x, bool g, double& heat, bool f, VecView gradient, bool want) {
            energyBody()(x, g, heat, f, gradient, want);
        };
        energyBody() = body;
        try {
            READMO();
            MOLDAT(0);
            KEYWRD.keywords.assign(" " + keywords);
            LAST.finalCalculation = 1;
            DRC(modes, frequencies);
        } catch (const RunStop& stop) {
            r.stopped = true;
            r.status = stop.status;
        }
        r.listing = listing().memoryLines();
        optimiserEnergy = COMPFG;
        energyBody() = nullptr;
        closeAllUnits();
        return r;
    }

    // The carbon-oxygen spring run until the given evaluation ends the time.
    ScanRun coRun(const std::string& keywords, int evaluations, SpringModel& m) {
        m = coSpring();
        m.afterEvaluation = timeRunsOutAt(evaluations);
        return run(coDeck(keywords), m.body());
    }
    void expectRefused(const std::vector<std::string>& deck, const char* message) {
        SpringModel m = coSpring();
        const ScanRun r = run(deck, m.body());
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.has(message)) << r.listing.back();
        EXPECT_TRUE(m.evaluations.empty());
    }
};



// A carbon and an oxygen atom on a spring of a molecular stiffness: the distance follows
// r0 + A cos(omega t) for five periods within 1 % of the amplitude (omega from k and the reduced
// mass, the closed form); the total energy stays at 0.5 k A^2.
TEST_F(ScanJob, HarmonicPairFollowsTheCosineForFivePeriods) {
    const double k = 1000.0, r0 = 1.2, A = 0.05;
    SpringModel m;
    m.springs = {{1, 2, k, r0}};
    const double omega = springOmega(k, C_MASS, O_MASS);
    const double period = 2.0 * PI / omega * 1.0E15;  // femtoseconds
    const ScanRun r = run({" DRC", " harmonic pair", "", "C", "O " + std::to_string(r0 + A) + " 0", ""}, m.body());
    ASSERT_FALSE(r.stopped);
    const std::vector<PointLine> points = pointLines(r.listing);
    int checked = 0;
    double worst = 0.0, energyError = 0.0;
    for (const PointLine& p : points) {
        if (p.time > 5.0 * period) break;
        const double rNow = SpringModel::distance(m.evaluations.at(static_cast<size_t>(p.point - 1)), 1, 2);
        worst = std::max(worst, std::abs(rNow - (r0 + A * std::cos(omega * p.time * 1.0E-15))));
        ++checked;
        energyError = std::max(energyError, std::abs(p.total - 0.5 * k * A * A));
    }
    ASSERT_GT(points.size(), static_cast<size_t>(checked)) << "the run went on past five periods";
    EXPECT_GT(checked, 100);
    EXPECT_LT(worst, 0.01 * A) << "over " << checked << " points, period " << period << " fs";
    EXPECT_LT(energyError, 0.001 * 0.5 * k * A * A);
}


// A flagged bond reports its turning points between lines of asterisks, at the multiples of the
// half period (also when a dummy atom stands before it in the deck); a first flag on atom 1
// reports the potential's minima, half a period apart (the first a quarter period after the
// start).
TEST_F(ScanJob, TurningPointsOfTheBondAndHalfCyclesOfThePotential) {
    const double half = coHalfPeriod();
    {
        SpringModel m = coSpring();
        m.afterEvaluation = timeRunsOutAt(400);
        const ScanRun r = run(coDeck("DRC", "0", "T"), m.body());
        ASSERT_FALSE(r.stopped);
        EXPECT_FALSE(r.has("HALF-CYCLE")) << "no flag on atom 1";
        int turns = 0;
        for (size_t k = 0; k < r.listing.size(); ++k) {
            const std::string& l = r.listing[k];
            if (!isPointLine(l) || l.size() < 80 || (l.substr(72, 3) != "MIN" && l.substr(72, 3) != "MAX")) continue;
            ++turns;
            const std::vector<PointLine> one = pointLines({l});
            const double n = std::round(one[0].time / half);
            EXPECT_NEAR(one[0].time, n * half, 0.01) << l;
            // Odd multiples are the shortest bond.
            EXPECT_EQ(l.substr(72, 8), std::string(static_cast<int>(n) % 2 == 1 ? "MIN" : "MAX") + "BL  2") << l;
            ASSERT_LT(k + 1, r.listing.size());
            EXPECT_EQ(r.listing[k + 1].substr(0, 31), std::string(9, ' ') + " MOVEMENT FROM START =");
            EXPECT_EQ(r.listing[k - 1], std::string(80, '*'));
        }
        EXPECT_GT(turns, 5);
    }
    {
        SpringModel m = coSpring();
        m.afterEvaluation = timeRunsOutAt(400);
        const ScanRun r = run(coDeck("DRC", "T", "0"), m.body());
        ASSERT_FALSE(r.stopped);
        EXPECT_TRUE(r.has(" IN DRC MONITOR POTENTIAL ENERGY TURNING POINTS"));
        EXPECT_FALSE(r.has("BL  ")) << "the flag of atom 1 is the switch, not a watched coordinate";
        std::vector<double> halves;
        for (const std::string& l : r.listing)
            if (l.rfind(" HALF-CYCLE TIME =", 0) == 0) halves.push_back(std::stod(l.substr(18, 11)));
        ASSERT_GT(halves.size(), 4u);
        EXPECT_NEAR(halves[0], 0.5 * half, 0.005 * half);
        for (size_t k = 1; k < halves.size(); ++k) EXPECT_NEAR(halves[k], half, 0.005 * half) << k;
    }
    {
        // A dummy atom between the two: the flag on the oxygen (atom 3 as read) watches the bond
        // of real atom 2.
        SpringModel m = coSpring();
        m.afterEvaluation = timeRunsOutAt(100);
        const ScanRun r = run({" DRC", " with a dummy atom", "", "C", "XX 1.0 0", "O " + std::to_string(R0_CO + A_CO) +
                               " T 90.0 0 0.0 0 1 2", ""}, m.body());
        ASSERT_FALSE(r.stopped) << r.listing.back();
        EXPECT_GT(r.count("%MINBL  2"), 0);
        EXPECT_EQ(r.count("BL  3"), 0);
    }
}

// "VELO": a Cartesian deck whose third line is a dummy atom; the velocity lines are one per
// geometry atom, the dummy's line is passed over (also when " XYZ" has dropped the dummy atom
// from the geometry before the trajectory begins). With "KINETIC=5" the velocities lose their
// centre-of-mass motion, keep their direction and carry 5 kcal/mol; without it they are used as
// given.
TEST_F(ScanJob, StartingVelocitiesOfTheDeckMatchTheRealAtoms) {
    const std::vector<std::string> geometry = {"O   0.0   0  0.0   0  0.0  0", "H   0.96  0  0.0   0  0.0  0",
                                               "XX -0.30  0  0.90  0  0.0  0", "H  -0.24  0  0.93  0  0.0  0",
                                               "H   0.30  0 -0.40  0  0.85 0", ""};
    const double deckV[4][3] = {{100.0, 200.0, 0.0}, {-3000.0, 500.0, 1000.0}, {500.0, -8000.0, 0.0},
                                {2000.0, 1000.0, -3000.0}};
    const std::vector<std::string> velocities = {"100.0 200.0 0.0", "-3000.0 500.0 1000.0", "99999 99999 99999",
                                                 "500.0 -8000.0 0.0", "2000.0 1000.0 -3000.0"};
    const double mass[4] = {O_MASS, H_MASS, H_MASS, H_MASS};
    struct Case {
        const char* name;
        const char* keywords;
        bool scaled;
    };
    for (const Case c : {Case{"scaled", "DRC VELO KINETIC=5 LARGE", true}, Case{"as given", "DRC VELO LARGE", false},
                         Case{"Cartesian job", "DRC VELO KINETIC=5 LARGE XYZ", true}}) {
        SCOPED_TRACE(c.name);
        SpringModel m;
        m.springs = {{1, 2, 500.0, 0.96}, {1, 3, 500.0, std::hypot(0.24, 0.93)}, {2, 3, 50.0, 1.5}};
        m.afterEvaluation = timeRunsOutAt(5);
        std::vector<std::string> deck = {std::string(" ") + c.keywords, " velocities", ""};
        for (const auto& l : geometry) deck.push_back(l);
        for (const auto& l : velocities) deck.push_back(l);
        const ScanRun r = run(deck, m.body());
        ASSERT_FALSE(r.stopped) << r.listing.back();
        const std::vector<PointLine> points = pointLines(r.listing);
        ASSERT_FALSE(points.empty());
        const std::vector<CartesianAtom> atoms = cartesianBlockAfter(r.listing, points[0].line);
        ASSERT_EQ(atoms.size(), 4u);

        // What the atoms should carry: the deck's velocities, without the motion of the centre.
        double u[4][3];
        double com[3] = {0.0, 0.0, 0.0}, total = 0.0;
        for (int a = 0; a < 4; ++a) total += mass[a];
        for (int a = 0; a < 4; ++a)
            for (int x = 0; x < 3; ++x) com[x] += c.scaled ? mass[a] * deckV[a][x] / total : 0.0;
        double uu = 0.0, pu = 0.0, kinetic = 0.0, momentum[3] = {0.0, 0.0, 0.0};
        for (int a = 0; a < 4; ++a)
            for (int x = 0; x < 3; ++x) {
                u[a][x] = deckV[a][x] - com[x];
                uu += u[a][x] * u[a][x];
                pu += atoms[static_cast<size_t>(a)].v[x] * u[a][x];
                kinetic += 0.5 * mass[a] * std::pow(atoms[static_cast<size_t>(a)].v[x], 2) / ERG_PER_KCAL_TEST;
                momentum[x] += mass[a] * atoms[static_cast<size_t>(a)].v[x];
            }
        const double scale = pu / uu;
        if (!c.scaled) {
            EXPECT_NEAR(scale, 1.0, 1.0E-6);
        }
        // Velocities are printed to 0.1 cm/s.
        for (int a = 0; a < 4; ++a)
            for (int x = 0; x < 3; ++x) {
                const double expected = scale * u[a][x];
                EXPECT_NEAR(atoms[static_cast<size_t>(a)].v[x], expected, 0.05 + 1.0E-5 * std::abs(expected));
            }
        if (c.scaled) {
            EXPECT_NEAR(points[0].kinetic, 5.0, 0.1);
            EXPECT_NEAR(kinetic, 5.0, 1.0E-3);
            for (const double p : momentum) EXPECT_NEAR(p, 0.0, 1.0);
        } else {
            EXPECT_NEAR(points[0].kinetic, kinetic, 1.0E-4);
        }
        EXPECT_TRUE(r.has(" INITIAL VELOCITY IN DRC"));
    }
}

// The priorities: report times 0.5 fs apart, potential energies 0.2 kcal/mol apart (their sign
// turning with the motion), distances travelled 0.05 Angstrom apart.
TEST_F(DrcJob, PrioritiesReportAtEqualSteps) {
    {
        SpringModel m;
        const ScanRun r = coRun("DRC T-PRIORITY=0.5", 200, m);
        ASSERT_FALSE(r.stopped);
        EXPECT_TRUE(r.has(" TIME PRIORITY, INTERVAL = 0.5 FEMTOSECONDS"));
        const std::vector<PointLine> p = pointLines(r.listing);
        ASSERT_GT(p.size(), 20u);
        for (size_t k = 0; k < p.size(); ++k) {
            EXPECT_NEAR(p[k].time, 0.5 * static_cast<double>(k + 1), 0.0011) << k;
            EXPECT_EQ(p[k].counter, static_cast<int>(k + 1));
        }
    }
    {
        SpringModel m;
        const ScanRun r = coRun("DRC H-PRIORITY=0.2", 200, m);
        ASSERT_FALSE(r.stopped);
        EXPECT_TRUE(r.has(" KINETIC ENERGY PRIORITY, STEP = 0.20 KCAL/MOLE"));
        const std::vector<PointLine> p = pointLines(r.listing);
        ASSERT_GT(p.size(), 20u);
        int turns = 0;
        for (size_t k = 1; k < p.size(); ++k) {
            const double step = p[k].potential - p[k - 1].potential;
            // Each level is met by the parabola of the window, or by its tangent where the
            // curvature hardly counts (to some 1E-4 of the step).
            EXPECT_NEAR(std::abs(step), 0.2, 0.001) << k;
            if (k > 1 && step * (p[k - 1].potential - p[k - 2].potential) < 0.0) ++turns;
        }
        EXPECT_GT(turns, 3) << "the potential turns at the bottom and the top";
    }
    {
        SpringModel m;
        const ScanRun r = coRun("DRC X-PRIORITY=0.05", 200, m);
        ASSERT_FALSE(r.stopped);
        EXPECT_TRUE(r.has(" GEOMETRY PRIORITY, STEP = 0.05 ANGSTROMS"));
        // The distance travelled up to the last point reported on (point n-1 of the last call):
        // the sum over the steps of the atoms' moves.
        double path = 0.0;
        const auto& e = m.evaluations;
        for (size_t k = 1; k + 1 < e.size(); ++k)
            for (int a = 1; a <= 2; ++a) {
                double d2 = 0.0;
                for (int c = 0; c < 3; ++c) d2 += std::pow(e[k][3 * (a - 1) + c] - e[k - 1][3 * (a - 1) + c], 2);
                path += std::sqrt(d2);
            }
        const double reports = static_cast<double>(pointLines(r.listing).size());
        EXPECT_NEAR(reports, path / 0.05, 1.0);
    }
}

// A priority step so small that more than 100 report times fall between two points: the first
// 100 are reported and one line says that points were left out; no time is made up.
TEST_F(ScanJob, TinyTimeStepReportsAtMostOneHundredTimesPerPoint) {
    SpringModel m = coSpring();
    m.afterEvaluation = timeRunsOutAt(60);
    const ScanRun r = run(coDeck("DRC T-PRIORITY=0.001"), m.body());
    ASSERT_FALSE(r.stopped);
    EXPECT_EQ(r.count(" REPORT TIMES FELL BETWEEN TWO POINTS"), 1);
    std::map<int, int> perPoint;
    for (const PointLine& p : pointLines(r.listing)) {
        ++perPoint[p.point];
        EXPECT_TRUE(std::isfinite(p.potential));
    }
    int full = 0;
    for (const auto& [point, count] : perPoint) {
        EXPECT_LE(count, 100) << point;
        if (count == 100) ++full;
    }
    EXPECT_GT(full, 0);
}

// The print's mode is the trajectory's: a half-life below 0.001 fs runs the intrinsic mode and
// prints its heading, one of 0.05 fs the dynamic one.
TEST_F(ScanJob, HalfLifeChoosesTheModeOfThePrint) {
    struct Case {
        const char* name;
        const char* keywords;
        bool intrinsic;
    };
    for (const Case c : {Case{"0.0005 fs", "DRC=0.0005", true}, Case{"0.05 fs", "DRC=0.05", false},
                         Case{"IRC alone", "IRC", true}, Case{"DRC alone", "DRC", false}}) {
        SCOPED_TRACE(c.name);
        SpringModel m = coSpring();
        m.afterEvaluation = timeRunsOutAt(12);
        const ScanRun r = run(coDeck(c.keywords), m.body());
        ASSERT_FALSE(r.stopped);
        EXPECT_EQ(r.has("     POINT   POTENTIAL  +  ENERGY LOST   =   TOTAL      ERROR    REF%   MOVEMENT"),
                  c.intrinsic);
        EXPECT_EQ(r.has(" FEMTOSECONDS  POINT  POTENTIAL + KINETIC  =  TOTAL     ERROR    REF%   MOVEMENT"),
                  !c.intrinsic);
        const std::vector<PointLine> p = pointLines(r.listing);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p[0].dynamic, !c.intrinsic);
    }
    SpringModel m = coSpring();
    m.afterEvaluation = timeRunsOutAt(5);
    EXPECT_TRUE(run(coDeck("DRC=0.0005"), m.body()).has(X(10) + " DAMPING FACTOR FOR KINETIC ENERGY =    0.000500"));
}

// "LARGE": the heading, the Cartesian block and the deck-form geometry at the chosen interval.
TEST_F(ScanJob, LargeChoosesTheIntervalsOfTheBlocks) {
    struct Case {
        const char* name;
        const char* keyword;
        int interval;
        bool cartesian;
    };
    for (const Case c : {Case{"LARGE=5", "LARGE=5", 5, false}, Case{"LARGE=-5", "LARGE=-5", 5, true},
                         Case{"LARGE", "LARGE", 1, true}, Case{"none", "", 10000, false}}) {
        SCOPED_TRACE(c.name);
        SpringModel m = coSpring();
        m.afterEvaluation = timeRunsOutAt(14);
        const ScanRun r = run(coDeck(std::string("DRC ") + c.keyword), m.body());
        ASSERT_FALSE(r.stopped);
        const std::vector<PointLine> p = pointLines(r.listing);
        ASSERT_EQ(p.size(), 12u);
        for (const PointLine& q : p) {
            const bool headed = r.listing[q.line - 1].rfind(" FEMTOSECONDS  POINT", 0) == 0;
            EXPECT_EQ(headed, (q.counter - 1) % c.interval == 0) << q.counter;
            const bool blocks = q.counter % c.interval == 0;
            EXPECT_EQ(!cartesianBlockAfter(r.listing, q.line).empty(), blocks && c.cartesian) << q.counter;
            // After the point line: the Cartesian block (two headings, two atoms), two blank lines.
            const size_t deck = q.line + (blocks && c.cartesian ? 4 : 0) + 3;
            const bool deckForm = deck < r.listing.size() &&
                                  r.listing[deck] == X(10) + "FINAL GEOMETRY OBTAINED" + X(33) + "CHARGE";
            EXPECT_EQ(deckForm, blocks) << q.counter;
        }
    }
}

// The deck-form block: internal coordinates at the point, flags on the coordinates that exist,
// the partners, the charge, the line counter and the tag.
TEST_F(ScanJob, DeckFormGeometryOfThePoint) {
    SpringModel m = coSpring();
    m.afterEvaluation = timeRunsOutAt(4);
    const ScanRun r = run(coDeck("DRC LARGE"), m.body());
    ASSERT_FALSE(r.stopped);
    const std::vector<std::string> block = r.after(X(10) + "FINAL GEOMETRY OBTAINED", 5);
    ASSERT_EQ(block.size(), 5u);
    EXPECT_EQ(block[0], " DRC LARGE");
    EXPECT_EQ(block[1], " carbon and oxygen on a spring");
    EXPECT_EQ(block[3].substr(0, 59), "   C    0.000000  0    0.000000  0    0.000000  0   0  0  0");
    EXPECT_EQ(block[3].substr(72), "    1AA*");
    EXPECT_EQ(block[4].substr(0, 59), "   O    1.250000  1    0.000000  0    0.000000  0   1  0  0");
    EXPECT_EQ(block[4].substr(72), "    1AB*");
}

// The start along a normal mode as the force driver hands it over (two modes of the pair made
// up here, free of centre-of-mass motion): the reversed mode for a negative number, one quantum of
// a frequency above 105 cm-1 in the dynamic mode, 0.3 kcal/mol below it and in the intrinsic mode;
// a mode of pure translation does not move the system; a mode number beyond the modes stops the
// run; "RESTART" does not resume a path of "IRC=".
TEST_F(DrcJob, StartAlongANormalMode) {
    // Mode 1 stretches the bond along x, mode 2 moves the atoms apart along y (unit length);
    // mode 3 is a translation along z.
    Vec<double, 36> modes;
    const double n1 = std::hypot(O_MASS, C_MASS);
    modes(1) = -O_MASS / n1;
    modes(4) = C_MASS / n1;
    modes(6 + 2) = -O_MASS / n1;
    modes(6 + 5) = C_MASS / n1;
    modes(12 + 3) = modes(12 + 6) = std::sqrt(0.5);
    Vec<double, 6> frequencies;
    frequencies(1) = 50.0;
    frequencies(2) = 1000.0;
    frequencies(3) = 0.0;
    struct Case {
        const char* name;
        const char* keywords;
        int mode;        // the mode of the velocities, signed; 0 when the job stops first
        double kinetic;  // kcal/mol of the starting velocities
        const char* line;
    };
    const double quantum = 1000.0 * 0.0028585086;  // one quantum of 1000 cm-1 (h c N_A)
    for (const Case c : {Case{"reversed", "IRC=-2 LARGE", -2, 0.3, nullptr},
                         Case{"one quantum", "IRC=2 DRC LARGE", 2, quantum, " WILL BE USED TO START THE DRC"},
                         Case{"too small for a quantum", "IRC=1 DRC LARGE", 1, 0.3,
                              " INSTEAD 0.3KCAL/MOLE WILL BE USED TO START THE IRC"},
                         Case{"not a restart", "IRC=2 RESTART LARGE", 2, 0.3,
                              " RESTART IS IGNORED WITH IRC=, WHICH STARTS A NEW PATH: RESUME A PATH WITH IRC OR DRC"},
                         Case{"translation", "IRC=3 DRC", 0, 0.0, " SYSTEM IS APPARENTLY NOT MOVING!"},
                         Case{"mode 0", "IRC=0", 0, 0.0, "IRC=0 NAMES NO NORMAL MODE:"},
                         Case{"beyond the modes", "IRC=-7", 0, 0.0, "IRC=-7 NAMES NO NORMAL MODE:"}}) {
        SCOPED_TRACE(c.name);
        removeFile("FOR009");
        SpringModel m = coSpring();
        m.afterEvaluation = timeRunsOutAt(6);
        const ScanRun r = runFromModes(coDeck("IRC"), c.keywords, modes, frequencies, m);
        if (c.line) {
            EXPECT_TRUE(r.has(c.line)) << r.listing.back();
        }
        EXPECT_FALSE(r.has("CALCULATION RESTARTED"));
        if (c.mode == 0) {
            EXPECT_TRUE(m.evaluations.empty());
            EXPECT_EQ(r.stopped, std::string(c.name) != "translation");
            continue;
        }
        ASSERT_FALSE(r.stopped) << r.listing.back();
        const std::vector<PointLine> p = pointLines(r.listing);
        ASSERT_FALSE(p.empty());
        const std::vector<CartesianAtom> atoms = cartesianBlockAfter(r.listing, p[0].line);
        ASSERT_EQ(atoms.size(), 2u);
        const int k = std::abs(c.mode);
        const double sign = c.mode < 0 ? -1.0 : 1.0;
        double dot = 0.0, vv = 0.0, kinetic = 0.0;
        const double mass[2] = {C_MASS, O_MASS};
        for (int a = 0; a < 2; ++a)
            for (int x = 0; x < 3; ++x) {
                const double v = atoms[static_cast<size_t>(a)].v[x];
                dot += v * sign * modes(6 * (k - 1) + 3 * a + x + 1);
                vv += v * v;
                kinetic += 0.5 * mass[a] * v * v / ERG_PER_KCAL_TEST;
            }
        EXPECT_NEAR(dot / std::sqrt(vv), 1.0, 1.0E-8) << "along the mode, with its sign";
        EXPECT_NEAR(kinetic, c.kinetic, 1.0E-4 * c.kinetic);
    }
}

// Resumed runs print the lines of the uninterrupted run from the point where they resume: a
// dynamic and an intrinsic run stopped by time, then with "KINETIC=" still in the keywords (its
// energy goes in once, in the job that starts the trajectory).
TEST_F(ScanJob, RunsStoppedByTimeResumeTheTrajectory) {
    struct Case {
        const char* name;
        const char* keywords;
    };
    for (const Case c : {Case{"dynamic", "DRC"}, Case{"intrinsic", "IRC"}, Case{"excess energy", "DRC KINETIC=2"},
                         Case{"half-cycles", "DRC T-PRIORITY=0.7"}}) {
        SCOPED_TRACE(c.name);
        const bool switched = std::string(c.name) == "half-cycles";
        SpringModel whole = coSpring();
        whole.afterEvaluation = timeRunsOutAt(160);
        const ScanRun all = run(coDeck(c.keywords, switched ? "T" : "0"), whole.body());
        ASSERT_FALSE(all.stopped);

        SpringModel first = coSpring();
        first.afterEvaluation = timeRunsOutAt(70);
        const ScanRun cut = run(coDeck(c.keywords, switched ? "T" : "0"), first.body());
        ASSERT_FALSE(cut.stopped);
        EXPECT_TRUE(cut.has(X(10) + " RUNNING OUT OF TIME, RESTART FILE WRITTEN"));
        EXPECT_TRUE(cut.has(" GEOMETRY AND VELOCITY ARE IN RESTART FILE IN ASCII"));

        SpringModel second = coSpring();
        second.afterEvaluation = timeRunsOutAt(90);
        const ScanRun rest = run(coDeck(std::string("RESTART ") + c.keywords, switched ? "T" : "0"), second.body());
        ASSERT_FALSE(rest.stopped) << rest.listing.back();
        EXPECT_TRUE(rest.has(X(10) + "CALCULATION RESTARTED, CURRENT KINETIC ENERGY="));
        // The resumed call ends where the uninterrupted one ended, or by time.
        if (all.has(" IRC CALCULATION COMPLETE ")) {
            EXPECT_TRUE(rest.has(" IRC CALCULATION COMPLETE "));
            EXPECT_EQ(second.evaluations.size() + 70, whole.evaluations.size());
        } else {
            EXPECT_EQ(second.evaluations.size(), 90u);
        }

        const std::vector<PointLine> a = pointLines(all.listing), b = pointLines(cut.listing),
                                     d = pointLines(rest.listing);
        ASSERT_FALSE(b.empty());
        ASSERT_FALSE(d.empty());
        // The resumed run goes on where the interrupted one's print ended, line by line as the
        // uninterrupted run printed them.
        const size_t from = b.size();
        ASSERT_GE(a.size(), from + d.size());
        for (size_t k = 0; k < d.size(); ++k) {
            const PointLine& u = a[from + k];
            EXPECT_EQ(d[k].point, u.point) << k;
            if (d[k].point != u.point) break;
            EXPECT_EQ(d[k].counter, u.counter) << k;
            EXPECT_NEAR(d[k].time, u.time, 1.0E-9) << k;
            EXPECT_NEAR(d[k].potential, u.potential, 1.0E-4) << k;
            EXPECT_NEAR(d[k].kinetic, u.kinetic, 1.0E-4) << k;
            EXPECT_NEAR(d[k].error, u.error, 1.0E-4) << k;
        }
        EXPECT_EQ(rest.count(" HALF-CYCLE TIME ="), all.count(" HALF-CYCLE TIME =") - cut.count(" HALF-CYCLE TIME ="));
    }
}

// The intrinsic path of a real molecule (MNDO water from a distorted geometry) stopped by time
// and resumed: the same points and line counter as the uninterrupted path, the same heats and
// the same end.
TEST_F(ScanJob, IntrinsicPathOfWaterResumes) {
    const std::vector<std::string> deck = {" MNDO IRC", " distorted water", "", "O", "H 1.04 0",
                                           "H 0.99 0 120.0 0 0.0 0 1 2", ""};
    int count = 0, stopAt = 0;
    const EnergyBody counted = [&](VecView x, bool g, double& heat, bool f, VecView gradient, bool want) {
        COMPFG(x, g, heat, f, gradient, want);
        if (++count == stopAt) TIMDMP.timeLeft = -1.0;
    };
    const ScanRun whole = run(deck, counted);
    ASSERT_FALSE(whole.stopped);
    ASSERT_TRUE(whole.has(" IRC CALCULATION COMPLETE "));
    const int total = count;
    ASSERT_GT(total, 100);
    count = 0;
    stopAt = total / 2;
    const ScanRun cut = run(deck, counted);
    ASSERT_TRUE(cut.has(X(10) + " RUNNING OUT OF TIME, RESTART FILE WRITTEN"));
    std::vector<std::string> again = deck;
    again[0] = " MNDO IRC RESTART";
    count = 0;
    stopAt = 0;
    const ScanRun rest = run(again, counted);
    ASSERT_FALSE(rest.stopped) << rest.listing.back();
    EXPECT_TRUE(rest.has(" IRC CALCULATION COMPLETE "));
    // At the bottom the heat changes by less than the SCF's convergence from pass to pass, so the
    // first rise that ends the path may come a pass earlier or later.
    EXPECT_NEAR(count, total - total / 2, 2);
    const std::vector<PointLine> a = pointLines(whole.listing), b = pointLines(cut.listing), d = pointLines(rest.listing);
    ASSERT_GT(d.size(), 10u);
    ASSERT_NEAR(static_cast<double>(b.size() + d.size()), static_cast<double>(a.size()), 2.0);
    // The resumed SCFs start from the dumped density but without the converger's history, so
    // their gradients differ at the level of the density's convergence (a few 1E-6 of them); the
    // intrinsic step, which follows energy changes of 5E-5 kcal/mol, lets the two paths part
    // slowly: 1E-4 kcal/mol over the first ten points, 0.01 to the end.
    for (size_t k = 0; k < d.size() && b.size() + k < a.size(); ++k) {
        const PointLine& u = a[b.size() + k];
        const double tolerance = k < 10 ? 1.0E-4 : 0.01;
        EXPECT_EQ(d[k].point, u.point) << k;
        EXPECT_EQ(d[k].counter, u.counter) << k;
        EXPECT_NEAR(d[k].potential, u.potential, tolerance) << k;
        EXPECT_NEAR(d[k].kinetic, u.kinetic, tolerance) << k;
    }
}

// After 5000 passes the trajectory dumps though time is left; the resumed call runs 5000 more
// and its lines are those of a run that was resumed from an earlier point.
TEST_F(ScanJob, PassLimitDumpsAndResumes) {
    TimeLimit limit(60);
    SpringModel m = coSpring();
    const ScanRun full = run(coDeck("DRC"), m.body());
    ASSERT_FALSE(full.stopped);
    EXPECT_EQ(m.evaluations.size(), 5000u);
    EXPECT_TRUE(full.has(X(10) + " RUNNING OUT OF TIME, RESTART FILE WRITTEN"));
    SpringModel after = coSpring();
    after.afterEvaluation = timeRunsOutAt(30);
    const ScanRun limitResumed = run(coDeck("DRC RESTART"), after.body());
    ASSERT_FALSE(limitResumed.stopped);

    SpringModel early = coSpring();
    early.afterEvaluation = timeRunsOutAt(4980);
    run(coDeck("DRC"), early.body());
    SpringModel later = coSpring();
    later.afterEvaluation = timeRunsOutAt(50);
    const ScanRun otherResumed = run(coDeck("DRC RESTART"), later.body());
    ASSERT_FALSE(otherResumed.stopped);

    std::map<int, PointLine> reference;
    for (const PointLine& p : pointLines(otherResumed.listing)) reference[p.point] = p;
    const std::vector<PointLine> resumed = pointLines(limitResumed.listing);
    ASSERT_FALSE(resumed.empty());
    EXPECT_EQ(resumed.front().point, 4999);
    for (const PointLine& p : resumed) {
        ASSERT_TRUE(reference.count(p.point)) << p.point;
        EXPECT_EQ(p.counter, reference[p.point].counter);
        EXPECT_NEAR(p.potential, reference[p.point].potential, 1.0E-4) << p.point;
        EXPECT_NEAR(p.kinetic, reference[p.point].kinetic, 1.0E-4) << p.point;
    }
}

// A restart file that is missing, empty, short, written for another molecule or by an optimiser
// stops the run with a message; nothing of it is used.
TEST_F(DrcJob, RestartFilesThatDoNotFitAreRefused) {
    SpringModel m = coSpring();
    m.afterEvaluation = timeRunsOutAt(20);
    run(coDeck("DRC"), m.body());
    const std::vector<std::string> dump = fileLines("FOR009");
    ASSERT_GT(dump.size(), 20u);
    auto write = [&](const std::vector<std::string>& lines, size_t count) {
        std::ofstream out(folder() / "FOR009", std::ios::trunc);
        for (size_t k = 0; k < std::min(count, lines.size()); ++k) out << lines[k] << "\n";
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> deck;
        const char* message;
    };
    const std::vector<std::string> threeAtoms = {" DRC RESTART", " three", "", "C", "O 1.25 0", "H 1.0 0 100.0 0 0.0 0 1 2", ""};
    const std::vector<Case> cases = {
        {"missing", [&] { removeFile("FOR009"); }, coDeck("DRC RESTART"), "NO RESTART FILE EXISTS!"},
        {"empty", [&] { write(dump, 0); }, coDeck("DRC RESTART"), "NO RESTART FILE EXISTS!"},
        {"short", [&] { write(dump, dump.size() - 3); }, coDeck("DRC RESTART"), "RESTART FILE DOES NOT FIT THIS CALCULATION!"},
        {"cut in a record", [&] { write(dump, 2); }, coDeck("DRC RESTART"), "RESTART FILE DOES NOT FIT THIS CALCULATION!"},
        {"other molecule", [&] { write(dump, dump.size()); }, threeAtoms, "RESTART FILE DOES NOT FIT THIS CALCULATION!"},
        {"binary", [&] {
             std::ofstream out(folder() / "FOR009", std::ios::binary | std::ios::trunc);
             const char bytes[] = {'\x10', 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, '\x10', 0, 0, 0};
             out.write(bytes, sizeof bytes);
         }, coDeck("DRC RESTART"), "RESTART FILE DOES NOT FIT THIS CALCULATION!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        expectRefused(c.deck, c.message);
    }
}

// Systems the trajectory cannot follow stop with a message: an atom without mass (a sparkle) and
// a polymer.
TEST_F(DrcJob, SystemsWithoutMotionAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> deck;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"sparkle", {" DRC", " sparkle", "", "O", "H 0.96 0", "+ 2.0 0 100.0 0 0.0 0 1 2", ""}, "ATOM   3 HAS NO MASS"},
        {"polymer", {" DRC GEO-OK", " chain", "", "H", "H 0.74 0", "Tv 2.0 0 90.0 0 0.0 0 1 2", ""},
         "A POLYMER CANNOT BE FOLLOWED BY DRC OR IRC:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.deck, c.message);
    }
}

// Symmetry relations cannot hold in a trajectory: they are dropped with a line.
TEST_F(ScanJob, SymmetryIsDroppedWithALine) {
    SpringModel m;
    m.springs = {{1, 2, 500.0, 0.96}, {1, 3, 500.0, 0.96}, {2, 3, 50.0, 1.5}};
    m.afterEvaluation = timeRunsOutAt(5);
    const ScanRun r = run({" DRC SYMMETRY", " water", "", "O", "H 1.0 0", "H 0.96 0 105.0 0 0.0 0 1 2", "", "3 1 2", ""},
                          m.body());
    ASSERT_FALSE(r.stopped) << r.listing.back();
    EXPECT_TRUE(r.has("   SYMMETRY SPECIFIED, BUT CANNOT BE USED IN DRC"));
    EXPECT_EQ(GEOSYM.dependencyCount, 0);
}

}  // namespace
}  // namespace quorb::test
