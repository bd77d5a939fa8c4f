// DRC: the motion of the nuclei on the surface of the heat of formation. With a half-life for the
// loss of kinetic energy it follows a classical trajectory (dynamic reaction coordinate); without
// one it takes the kinetic energy away at every step, so that the path is one of steepest descent
// (intrinsic reaction coordinate). Every real atom moves in Cartesian coordinates; each point's
// heat and gradient come from the energy function, and each point goes to the reporter PRTDRC.
// Near the end of the time, or after 5000 passes, the state goes to the formatted restart file
// ("FOR009") and the densities to the density file ("FOR010"); "RESTART" resumes from them.
// Owns DRCCOM. Also writes GEOM (Cartesian afterwards), GEOKST (atoms compacted to the real
// atoms, bondPartner(1) = 99), GEOVAR, GEOSYM (dependencyCount with " SYM"), GRADNT, TIMDMP
// (timeLeft), PATH.pathValues (starting velocities matched to the real atoms), the SCF records
// (through the energy function). Reads KEYWRD, MOLKST, ATMASS, DENSTY.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"
#include "optimize/optimize.hpp"
#include "optimize/restart_files.hpp"
#include "paths/paths.hpp"
#include "paths/trajectory.hpp"

namespace quorb {

namespace {

constexpr int MAX_PASSES = 5000;                // passes of one call before the dump
constexpr int HISTORY = 10;                     // gradient norms kept for the constant-gradient stop
constexpr double PUSH_GRADIENT = 3.0;           // kcal/mol per Angstrom: the motion has begun
constexpr double FIRST_STEP = 1.0E-16;          // seconds, also the shortest step
constexpr double DYNAMIC_STEP_LIMIT = 2.0E-15;  // seconds
constexpr double INTRINSIC_HALF_LIFE = 0.001;   // fs: shorter half-lives run the intrinsic mode

constexpr int REPORTER_SCALARS = 22;  // at least, in the reporter's last record
const char* const GEOMETRY_TEXT = " CARTESIAN GEOMETRY PARAMETERS IN ANGSTROMS";
const char* const VELOCITY_TEXT = " VELOCITY FOR EACH CARTESIAN COORDINATE, IN CM/SEC";
const char* const GRADIENT_TEXT = " FIRST, SECOND, AND THIRD-ORDER GRADIENTS, ETC";

// The trajectory of the job. Choice: everything is renewed per job, the gradient norms of the
// constant-gradient stop too, so that a fresh start in a later job of the run begins at rest and
// without the velocities and history of the trajectory before it (a restart reads its state back
// from the file).
struct DrcState {
    JobMark job;
    Vec<double, MAX_VARIABLES> velocity;       // cm/s; a velocity v moves its coordinate by -v dt
    Vec<double, MAX_VARIABLES> G1, G2;         // the two previous gradients, force units
    Vec<double, MAX_VARIABLES> startGeometry;  // Angstrom, the reference of the movement
    Vec<double, MAX_VARIABLES> diagnostic;     // accumulated in the intrinsic mode; nothing reads it
    Vec<double, HISTORY> gradientNorms;        // kcal/mol per Angstrom, newest last
    int pass = 1;                              // the pass to run next
    double ETOT = 0.0;                         // kcal/mol, the total-energy reference
    double potentialEnergy = 0.0;              // kcal/mol, the heat of the last point
    double kineticEnergy = 0.0;                // kcal/mol
    double energyLost = 0.0;                   // kcal/mol, taken away by the damping
    double lastIntrinsicTotal = 0.0;           // energyLost + potentialEnergy of the previous pass
    double diagnosticNorm = 0.0;
    double DT = FIRST_STEP;                    // seconds: the current step
    double T1 = 10.0;                          // seconds: the previous step
    double olderStep = 0.0;                    // seconds: the step before that
    double D = 1.0;                            // the damping factor of the velocities
    bool motionStarted = false;
    bool damping = false;
    bool excessPending = false;                // the energy of "KINE" is still to go into ETOT
};
DrcState state;

// The settings of the job's keywords.
struct Settings {
    double P = 1.0;                  // step factor (" PREC": 0.25)
    double gnormThreshold = 1.0;     // the constant-gradient stop
    bool velo = false;
    bool irc = false;                // "IRC=": start along a normal mode
    double HC = 0.0;                 // femtoseconds, the working half-life
    bool intrinsic = false;
    double KINE = 0.0;               // kcal/mol of excess kinetic energy
    int N = 0;                       // variables, 3 x real atoms
    Vec<double, MAX_ATOMS> mass;     // amu, per real atom
};

void prepareJob();
void checkSystem();
void matchVelocitiesToRealAtoms(VecView startVectors);
void printStartVectors(ConstVecView startVectors, int n3);
void makeCartesian();
void fillWatchedCoordinates(const Vec<int, MAX_ATOMS>& realNumberOfAtom);
void makeCartesianVariables(Settings& set);
void readHalfLife(Settings& set);
void readExcessEnergy(Settings& set);
bool startVelocities(Settings& set, ConstVecView startVectors, ConstVecView modeFrequencies);
void scaleForHalfLife(const Settings& set, double& KINE);
void runPasses(Settings& set, bool restart);
void takeStep(Settings& set, double f);
bool newStepLength(const Settings& set, double oldPotential, double S);
void dump(const Settings& set);
void writeRestart(const Settings& set);
void readRestart(const Settings& set);
void checkReporterRecords(TextFile& file, int N);
void readFixedVector(TextFile& file, VecView values, int count);
void expectText(TextFile& file, const char* text);

}  // namespace

void DRC(VecView startVectors, VecView modeFrequencies) {
    DrcState& s = state;
    TextFile& out = listing();
    if (s.job.firstInJob()) prepareJob();
    Settings set;

    // 1. The keywords of the motion; the fifth gradient norm keeps the first passes from the
    // constant-gradient stop.
    s.gradientNorms(5) = 100.0;
    if (keyword(" PREC")) set.P = 0.25;
    if (keyword("GNORM")) set.gnormThreshold = READA(KEYWRD.keywords.view(), keywordAt("GNORM"));
    set.velo = keyword("VELO");
    set.irc = keyword("IRC=");
    checkSystem();
    matchVelocitiesToRealAtoms(startVectors);

    // 2. The starting velocities as given.
    printStartVectors(startVectors, 3 * MOLKST.realAtomCount);

    // 3. The damping starts at once with given velocities or " GEO-OK".
    s.damping = keyword(" GEO-OK") || set.velo;

    // 4. Symmetry relations would tie the atoms' motion.
    if (keyword(" SYM")) {
        out.line(" " + std::string("  SYMMETRY SPECIFIED, BUT CANNOT BE USED IN DRC"));
        GEOSYM.dependencyCount = 0;
    }

    // 5-7. Cartesian coordinates of the real atoms, the watched coordinates, the variables.
    Vec<int, MAX_ATOMS> realNumberOfAtom;  // of each geometry atom as read; 0 for a dummy atom
    {
        int k = 0;
        for (int i = 1; i <= GEOKST.atomCount; ++i)
            realNumberOfAtom(i) = GEOKST.atomElement(i) == DUMMY_ATOM ? 0 : ++k;
    }
    makeCartesian();
    fillWatchedCoordinates(realNumberOfAtom);
    makeCartesianVariables(set);

    // 8-10. Half-life, mode, excess energy.
    readHalfLife(set);
    s.motionStarted = !set.irc && !s.damping;
    readExcessEnergy(set);

    // 11. The first step.
    s.DT = FIRST_STEP;
    s.ETOT = 0.0;
    s.potentialEnergy = 0.0;
    s.D = 1.0;
    s.T1 = 10.0;

    // Resume, or start at rest or with the starting velocities.
    const bool restart = keyword("RESTART") && !set.irc;
    DRCCOM.resumed = restart;
    if (keyword("RESTART") && set.irc)
        out.line(" RESTART IS IGNORED WITH IRC=, WHICH STARTS A NEW PATH: RESUME A PATH WITH IRC OR DRC");
    if (restart) {
        readRestart(set);
        out.line("");
        out.line("");
        out.line(X(10) + "CALCULATION RESTARTED, CURRENT" + " KINETIC ENERGY=" + F(s.kineticEnergy, 10, 5));
        out.line("");
        out.line("");
    } else {
        s.pass = 1;
        // Choice: the first pass evaluates the start point; a gradient and a gradient norm left
        // by an earlier calculation belong to no point of this trajectory and would move the
        // atoms or start the damping before the start point is known.
        for (int i = 1; i <= set.N; ++i) GRADNT.gradient(i) = 0.0;
        GRADNT.gradientNorm = 0.0;
        if (set.irc || set.velo) {
            if (!startVelocities(set, startVectors, modeFrequencies)) return;
        }
    }

    runPasses(set, restart);
    unit(TRAJECTORY_RESTART_UNIT).close();
}

namespace {

void prepareJob() {
    const JobMark mark = state.job;
    state = DrcState{};
    state.job = mark;
    DRCCOM = DrccomRecord{};
}

// A polymer's translation vectors have no motion of their own, and an atom without mass would
// divide every pass by zero.
void checkSystem() {
    const GeokstRecord& geo = GEOKST;
    for (int i = 1; i <= geo.atomCount; ++i) {
        if (geo.atomElement(i) == TRANSLATION_VECTOR)
            stopWithLines({"", "", X(10) + "A POLYMER CANNOT BE FOLLOWED BY DRC OR IRC:",
                           X(10) + "ITS TRANSLATION VECTORS HAVE NO CARTESIAN MOTION"});
    }
    for (int ia = 1; ia <= MOLKST.realAtomCount; ++ia) {
        if (!(ATMASS.atomMass(ia) > 0.0))
            stopWithLines({"", "", X(10) + "ATOM" + I(ia, 4) + " HAS NO MASS: DRC AND IRC NEED THE MASS",
                           X(10) + "OF EVERY REAL ATOM (A SPARKLE TAKES ONE AFTER ITS SYMBOL)"});
    }
}

// The deck's velocity lines belong to the geometry atoms, dummy atoms included; the trajectory
// reads three per real atom. A geometry still holding dummy atoms has its lines moved up to the
// real atoms (a geometry already reduced to its real atoms has them so).
void matchVelocitiesToRealAtoms(VecView startVectors) {
    const GeokstRecord& geo = GEOKST;
    if (!keyword("VELO") || keyword("IRC=")) return;
    int k = 0;
    for (int i = 1; i <= geo.atomCount; ++i) {
        if (geo.atomElement(i) == DUMMY_ATOM) continue;
        ++k;
        for (int c = 1; c <= 3; ++c) startVectors(3 * (k - 1) + c) = startVectors(3 * (i - 1) + c);
    }
}

void printStartVectors(ConstVecView startVectors, int n3) {
    TextFile& out = listing();
    double sum = 0.0;
    for (int i = 1; i <= n3; ++i) sum += startVectors(i) * startVectors(i);
    if (sum <= 0.001) return;
    out.line(" INITIAL VELOCITY IN DRC");
    for (int i = 1; i <= n3; i += 3) {
        std::string line;
        for (int c = i; c <= std::min(n3, i + 2); ++c) line += F(startVectors(c), 13, 5);
        out.line(line);
    }
}

// Step 5: the geometry as Cartesian coordinates of its real atoms, dummy atoms dropped from the
// atom list as the force driver drops them. A geometry already Cartesian (" XYZ") is kept.
void makeCartesian() {
    GeokstRecord& geo = GEOKST;
    GeomRecord& g = GEOM;
    // Deliberate: " XYZ" skips the conversion only when the geometry really is Cartesian; after
    // a force calculation it is held in internal coordinates even with " XYZ".
    if (!keyword(" XYZ") || geo.bondPartner(1) != 99) {
        geo.bondPartner(1) = 0;
        Mat<double, 3, MAX_ATOMS> work;
        GMETRY(g.geometry, work);
        for (int ia = 1; ia <= MOLKST.realAtomCount; ++ia)
            for (int c = 1; c <= 3; ++c) g.geometry(c, ia) = work(c, ia);
        geo.bondPartner(1) = 99;
    }
    int k = 0;
    for (int i = 1; i <= geo.atomCount; ++i)
        if (geo.atomElement(i) != DUMMY_ATOM) geo.atomElement(++k) = geo.atomElement(i);
    geo.atomCount = k;
}

// Step 6: the coordinates the reporter watches for turning points are those the deck flagged;
// a first flag on atom 1 switches on the report of the potential's turning points instead.
void fillWatchedCoordinates(const Vec<int, MAX_ATOMS>& realNumberOfAtom) {
    const GeovarRecord& var = GEOVAR;
    DrccomRecord& d = DRCCOM;
    d.reportedCoordinateCount = 0;
    d.firstFlagOnAtom1 = false;
    if (!keyword(" DRC")) return;
    d.firstFlagOnAtom1 = var.variableCount > 0 && var.variableLocation(1, 1) == 1;
    for (int k = d.firstFlagOnAtom1 ? 2 : 1; k <= var.variableCount; ++k) {
        const int atom = var.variableLocation(1, k);
        // Deliberate: the flags name atoms of the geometry as read; a flag on a dummy atom, or
        // beyond the real atoms, names nothing that moves.
        const int ia = atom >= 1 && atom <= MAX_ATOMS ? realNumberOfAtom(atom) : 0;
        if (ia < 1 || ia > MOLKST.realAtomCount) continue;
        ++d.reportedCoordinateCount;
        d.reportedCoordinate(1, d.reportedCoordinateCount) = ia;
        d.reportedCoordinate(2, d.reportedCoordinateCount) = var.variableLocation(2, k);
    }
}

// Step 7: every Cartesian coordinate of every real atom is a variable.
void makeCartesianVariables(Settings& set) {
    GeovarRecord& var = GEOVAR;
    DrcState& s = state;
    const int NA = MOLKST.realAtomCount;
    set.N = 3 * NA;
    var.variableCount = set.N;
    for (int ia = 1; ia <= NA; ++ia) {
        set.mass(ia) = ATMASS.atomMass(ia);
        for (int c = 1; c <= 3; ++c) {
            const int k = 3 * (ia - 1) + c;
            var.variableLocation(1, k) = ia;
            var.variableLocation(2, k) = c;
            var.variableValue(k) = GEOM.geometry(c, ia);
            s.startGeometry(k) = GEOM.geometry(c, ia);
        }
    }
}

// Step 8: the half-life of the kinetic energy (femtoseconds) and with it the mode.
void readHalfLife(Settings& set) {
    TextFile& out = listing();
    double H = 0.0;
    if (keyword("DRC=")) {
        H = READA(KEYWRD.keywords.view(), keywordAt("DRC="));
        out.line("");
        out.line("");
        out.line(X(10) + " DAMPING FACTOR FOR KINETIC ENERGY =" + F(H, 12, 6));
    } else if (keyword("DRC")) {
        H = 1.0E6;
    }
    set.HC = std::abs(H) >= 1.0E-6 ? H : (H < 0.0 ? -1.0E-6 : 1.0E-6);
    set.intrinsic = std::abs(set.HC) < INTRINSIC_HALF_LIFE;
    DRCCOM.intrinsicMode = set.intrinsic;
}

// Step 10: kinetic energy to be put into the motion.
void readExcessEnergy(Settings& set) {
    TextFile& out = listing();
    DrcState& s = state;
    set.KINE = 0.0;
    if (keyword("KINE")) {
        set.KINE = READA(KEYWRD.keywords.view(), keywordAt("KINE"));
        out.line("");
        out.line("");
        out.line(X(10) + " EXCESS KINETIC ENERGY ENTERED INTO SYSTEM =" + F(set.KINE, 12, 6));
    }
    s.excessPending = true;
}

// The starting velocities along a normal mode ("IRC=") or as the deck gave them ("VELO"), scaled
// to the kinetic energy asked for. False when the system does not move at all.
bool startVelocities(Settings& set, ConstVecView startVectors, ConstVecView modeFrequencies) {
    DrcState& s = state;
    TextFile& out = listing();
    const int N = set.N;
    const int NA = N / 3;

    // 1-2. The mode and its direction.
    int m = set.irc ? truncateToInt(READA(KEYWRD.keywords.view(), keywordAt("IRC="))) : 1;
    const double sign = m < 0 ? -1.0 : 1.0;
    m = std::abs(m);
    if (m < 1 || m > N)
        stopWithLines({"", "", X(10) + "IRC=" + std::to_string(sign < 0.0 ? -m : m) + " NAMES NO NORMAL MODE:",
                       X(10) + "THE MODES ARE NUMBERED 1 TO" + I(N, 4) + " (NEGATIVE: THE REVERSED MODE)"});
    for (int i = 1; i <= N; ++i) s.velocity(i) = sign * startVectors((m - 1) * N + i);

    // 3. Without the centre-of-mass motion (given velocities are kept as they are unless scaled).
    if (!(set.velo && set.KINE <= 1.0E-5)) {
        double totalMass = 0.0;
        double momentum[3] = {0.0, 0.0, 0.0};
        for (int ia = 1; ia <= NA; ++ia) {
            totalMass += set.mass(ia);
            for (int c = 0; c < 3; ++c) momentum[c] += set.mass(ia) * s.velocity(3 * (ia - 1) + c + 1);
        }
        for (int ia = 1; ia <= NA; ++ia)
            for (int c = 0; c < 3; ++c) s.velocity(3 * (ia - 1) + c + 1) -= momentum[c] / totalMass;
    }
    double K = 0.0;
    for (int ia = 1; ia <= NA; ++ia)
        for (int c = 1; c <= 3; ++c) K += set.mass(ia) * std::pow(s.velocity(3 * (ia - 1) + c), 2);

    // 4-5. The kinetic energy to start with.
    if (set.velo && set.KINE < 1.0E-5) set.KINE = 0.5 * K / ERG_PER_KCAL;
    if (!set.velo && set.KINE < 1.0E-5) {
        if (set.intrinsic) {
            set.KINE = 0.3;
        } else if (modeFrequencies(m) > 105.0) {
            out.line(" BY DEFAULT, ONE QUANTUM OF ENERGY, EQUIVALENT TO" + F(modeFrequencies(m), 10, 3) + " CM(-1)");
            out.line(" WILL BE USED TO START THE DRC");
            set.KINE = modeFrequencies(m) * KCAL_PER_WAVENUMBER;
            out.line(" THIS REPRESENTS AN ENERGY OF" + F(set.KINE, 7, 2) + " KCALS/MOLE");
        } else {
            out.line(" THE VIBRATIONAL FREQUENCY (" + F(modeFrequencies(m), 9, 2) + "CM(-1)) IS TOO SMALL");
            out.line(" FOR ONE QUANTUM TO BE USED");
            out.line(" INSTEAD 0.3KCAL/MOLE WILL BE USED TO START THE IRC");
            set.KINE = 0.3;
        }
    }

    // 6. Nothing to scale.
    if (K < 0.0001) {
        out.line(" SYSTEM IS APPARENTLY NOT MOVING!");
        return false;
    }

    // 7-8. The energy lost in the first half-life step is added, then the velocities scaled.
    scaleForHalfLife(set, set.KINE);
    const double scale = std::sqrt(set.KINE / (0.5 * K / ERG_PER_KCAL));
    s.excessPending = false;
    if (scale > 1.0E-10) {
        for (int i = 1; i <= N; ++i) s.velocity(i) *= scale;
        if (set.HC > 0.001) set.KINE = 0.0;
    }
    return true;
}

void scaleForHalfLife(const Settings& set, double& KINE) {
    const double HC = set.HC;
    if (HC > 0.1 && HC < 1.0E4) KINE *= 1.0 + 0.06972 / HC;
    if (HC > -1.0E4 && HC < -0.1) KINE *= 1.0 + 0.06886 / HC;
}

// Up to 5000 passes: each moves the atoms, evaluates the new point, chooses the next step and
// hands the point to the reporter; the time check ends the call with the dump.
void runPasses(Settings& set, bool restart) {
    DrcState& s = state;
    double f = restart ? 1.0 : 0.0;
    for (int callPass = 1; callPass <= MAX_PASSES; ++callPass) {
        const double passStart = SECOND();
        const double oldPotential = s.potentialEnergy;
        takeStep(set, f);
        f = 1.0;

        // 10. The change of the gradient over the step.
        const int N = set.N;
        const VecView G = GRADNT.gradient;
        s.olderStep = s.T1;
        s.T1 = s.DT;
        double S = 0.0;
        for (int i = 1; i <= N; ++i) S += std::pow((G(i) - s.G1(i)) / FORCE_PER_KCAL_ANGSTROM, 2);

        // 11. The next step, or the end.
        if (!newStepLength(set, oldPotential, S)) return;

        // 12. The point to the reporter.
        const double E5 = set.intrinsic ? s.energyLost : s.kineticEnergy;
        const double E6 = set.intrinsic ? s.diagnosticNorm : 0.0;
        PRTDRC(s.potentialEnergy, s.DT, GEOVAR.variableValue, s.startGeometry, E5, E6, s.ETOT, s.velocity, N);

        // 13. Time.
        const double passTime = SECOND() - passStart;
        TIMDMP.timeLeft -= passTime;
        ++s.pass;
        if (callPass == MAX_PASSES || 3.0 * passTime > TIMDMP.timeLeft) {
            dump(set);
            return;
        }
    }
}

// Steps 1 to 9 of a pass: the Taylor step of every coordinate with the energy bookkeeping, then
// the energy and gradient of the new point.
void takeStep(Settings& set, double f) {
    DrcState& s = state;
    GradntRecord& grad = GRADNT;
    VecView x = GEOVAR.variableValue;
    const int N = set.N;
    const int pass = s.pass;
    const double HC = set.HC;
    const double DT = s.DT;
    const double T1 = s.T1;

    // 1. Energy correction factor from the values of the previous pass.
    double c = 1.0;
    if (pass > 2) {
        c = 1.0 + 0.5 * (s.ETOT - (s.potentialEnergy + s.kineticEnergy)) / (s.D * s.kineticEnergy + 0.001);
        c = std::clamp(c, 0.8, 1.3);
    }

    // 2. The excess energy goes in once the motion is under way.
    if (s.excessPending && (s.kineticEnergy > 0.2 || s.damping)) {
        s.ETOT += set.KINE;
        set.KINE = 0.0;
        s.excessPending = false;
    }

    // 3. Damping over this step.
    s.D = std::sqrt(std::max(std::pow(0.5, DT * FEMTOSECONDS_PER_SECOND / HC), 1.0E-36));
    const double D = s.D;
    double kinetic = 0.0;
    double LOSS = 0.0;
    const double T2 = s.olderStep + T1;

    // 4. Taylor step of coordinates and velocities.
    const bool pushed = s.damping || grad.gradientNorm > PUSH_GRADIENT;
    if (pushed) s.damping = true;
    const double fs = FEMTOSECONDS_PER_SECOND;
    const double fs2 = FEMTOSECONDS_SQUARED_PER_SECOND_SQUARED;
    for (int i = 1; i <= N; ++i) {
        const double m = set.mass((i - 1) / 3 + 1);
        const double G = grad.gradient(i);
        const double G1 = s.G1(i);
        const double G2 = s.G2(i);
        const double a0 = G / m;
        double a2 = 0.0;
        double a3 = 0.0;
        // From the fourth pass on, the parabola through the last three gradients gives the first
        // and second time derivatives of the acceleration at the current point.
        if (pass > 3) {
            a3 = (2.0 / m) * ((G1 - G) * T2 - (G2 - G) * T1) / (T2 * T1 * T1 * fs2 - T2 * T2 * T1 * fs2);
            // Deliberate: the slope of that parabola at the current point is the chord slope plus
            // its curvature term, ((G - G1) / m + 0.5 a3 T1^2) / T1, acceleration throughout;
            // subtracting the curvature term from a force difference mixes units and costs the
            // step an order of accuracy (a harmonic period comes out 0.1 % long at 100 steps).
            a2 = ((G - G1) / m + 0.5 * a3 * T1 * T1 * fs2) / (T1 * fs);
        } else {
            a2 = (G - G1) / m / (T1 * fs);
        }
        const double v = s.velocity(i);
        // Deliberate: the Taylor factors 0.16666, 0.0416666 and 0.166666 as they stand.
        x(i) -= ANGSTROM_PER_CM * (f * DT * v + 0.5 * DT * DT * a0 + DT * DT * DT * fs * 0.16666 * a2 +
                                   DT * DT * DT * DT * fs2 * 0.0416666 * a3);
        const double vNew = v + DT * a0 + 0.5 * DT * DT * fs * a2 + DT * DT * DT * fs2 * 0.166666 * a3;
        if (pushed) {
            LOSS += (1.0 - D * D) * m * vNew * vNew;
            s.velocity(i) = D * vNew * c;
        } else {
            s.velocity(i) = vNew;
        }
        kinetic += m * s.velocity(i) * s.velocity(i);
    }

    // 5. The reference energy once the motion has begun.
    if (pushed && !s.motionStarted) {
        if (set.intrinsic) {
            s.ETOT = s.energyLost + s.potentialEnergy;
            set.KINE = 0.0;
            LOSS = 0.0;
            s.energyLost = 0.0;
        } else if (!keyword("KINE")) {
            s.ETOT -= set.KINE;
        }
        s.motionStarted = true;
    }

    // 6. Kinetic energy and the energy the damping took.
    s.kineticEnergy = 0.5 * kinetic / ERG_PER_KCAL;
    if (s.motionStarted && std::abs(HC) > 1.0E-5) s.ETOT = s.ETOT - s.kineticEnergy / (D * D) + s.kineticEnergy;
    s.energyLost += 0.5 * LOSS / ERG_PER_KCAL;

    // 7. The new point.
    for (int i = 1; i <= N; ++i) {
        s.G2(i) = s.G1(i);
        s.G1(i) = grad.gradient(i);
        grad.gradient(i) = 0.0;
    }
    optimiserEnergy(x, true, s.potentialEnergy, true, grad.gradient, true);

    // 8. The diagnostic vector: per atom the gradient plus the velocity scaled to its length.
    if (pass >= 3) {
        double sum = 0.0;
        for (int ia = 1; ia <= N / 3; ++ia) {
            double gg = 0.0, vv = 0.0;
            for (int k = 3 * ia - 2; k <= 3 * ia; ++k) {
                gg += grad.gradient(k) * grad.gradient(k);
                vv += s.velocity(k) * s.velocity(k);
            }
            const double scale = std::sqrt(gg / (vv + 1.0E-20));
            for (int k = 3 * ia - 2; k <= 3 * ia; ++k) s.diagnostic(k) += grad.gradient(k) + scale * s.velocity(k);
        }
        for (int k = 1; k <= N; ++k) sum += s.diagnostic(k) * s.diagnostic(k);
        s.diagnosticNorm = std::sqrt(sum);
    }

    // 9. The gradient's length, then the gradient in force units.
    double sum = 0.0;
    for (int i = 1; i <= N; ++i) sum += grad.gradient(i) * grad.gradient(i);
    grad.gradientNorm = std::sqrt(sum);
    for (int i = 1; i <= N; ++i) grad.gradient(i) *= FORCE_PER_KCAL_ANGSTROM;
    if (pass == 1)
        for (int i = 1; i <= N; ++i) s.G1(i) = grad.gradient(i);
}

// Step 11: the next step length. False when the path has ended (the line is printed).
bool newStepLength(const Settings& set, double oldPotential, double S) {
    DrcState& s = state;
    TextFile& out = listing();
    const double P = set.P;
    if (set.intrinsic) {
        const double total = s.energyLost + s.potentialEnergy;
        const double y = std::min(P * 5.0E-5 / (std::abs(total - s.lastIntrinsicTotal) + 1.0E-20), 2.0);
        s.DT *= std::pow(y, 0.25);
        s.lastIntrinsicTotal = total;
        const double fall = oldPotential - s.potentialEnergy;
        if ((s.pass > 5 && fall < -0.001) || (s.pass > 30 && fall < 0.0)) {
            out.line("");
            out.line("");
            out.line(" IRC CALCULATION COMPLETE ");
            return false;
        }
    } else {
        double next = s.DT * std::min(1.05, P * 10.0 / (S + 0.0001));
        next = std::min(next, P * 3.0E-15);
        Vec<double, HISTORY>& h = s.gradientNorms;
        h(HISTORY) = GRADNT.gradientNorm;
        double R = 0.0;
        for (int k = 1; k < HISTORY; ++k) R += std::abs(h(k) - h(k + 1));
        for (int k = 1; k < HISTORY; ++k) h(k) = h(k + 1);
        // Deliberate: the gradient must be small as well as constant; a trajectory that starts
        // slowly from rest (heavy atoms) changes its gradient norm by little over ten short
        // steps while the gradient is large and the atoms speed up.
        if (R < set.gnormThreshold && GRADNT.gradientNorm < set.gnormThreshold) {
            out.line("");
            out.line("");
            out.line(" GRADIENT CONSTANT AND SMALL -- ASSUME ALL MOTION STOPPED");
            return false;
        }
        s.DT = std::min(next, DYNAMIC_STEP_LIMIT);
    }
    s.DT = std::max(s.DT, FIRST_STEP);
    return true;
}

// The restart file and the density file, with the lines that say so.
void dump(const Settings& set) {
    TextFile& out = listing();
    TextFile& file = unit(TRAJECTORY_RESTART_UNIT);
    file.close();
    if (!file.open(pathOf("FOR009"), OpenMode::Replace))
        stopWithLines({"", "", X(10) + "RESTART FILE CANNOT BE OPENED: " + pathOf("FOR009")});
    RecordFile density;
    if (!density.open(pathOf("FOR010"), OpenMode::ReadOrCreate))
        stopWithLines({"", "", X(10) + "DENSITY FILE CANNOT BE OPENED: " + pathOf("FOR010")});
    density.rewind();

    writeRestart(set);
    PRTDRC(-1.0E9, state.DT, GEOVAR.variableValue, state.startGeometry, 0.0, 0.0, state.ETOT, state.velocity, set.N);
    const bool failed = file.writeFailed();
    file.close();
    writeDensityRecords(density);
    density.close();
    if (failed) stopWithLines({"", "", X(10) + "THE RESTART FILE COULD NOT BE WRITTEN: " + pathOf("FOR009")});

    out.line("");
    out.line("");
    out.line(X(10) + " RUNNING OUT OF TIME, RESTART FILE WRITTEN");
    out.line(" GEOMETRY AND VELOCITY ARE IN RESTART FILE IN ASCII");
}

// Records 1 to 9 of the restart file. Record 9 carries, after its eleven values, the damping
// switch and the gradient norms of the constant-gradient stop, so that the resumed trajectory is
// the one that was interrupted.
void writeRestart(const Settings& set) {
    const DrcState& s = state;
    TextFile& file = unit(TRAJECTORY_RESTART_UNIT);
    const int N = set.N;
    auto fixed = [&](ConstVecView values, int decimals) {
        for (int i = 1; i <= N; i += 3) {
            std::string line;
            for (int c = i; c <= std::min(N, i + 2); ++c) line += F(values(c), 19, decimals);
            file.line(line);
        }
    };
    file.line(GEOMETRY_TEXT);
    fixed(GEOVAR.variableValue, 13);
    file.line(VELOCITY_TEXT);
    fixed(s.velocity, 3);
    file.line(GRADIENT_TEXT);
    writeFreeVector(file, GRADNT.gradient, N);
    writeFreeVector(file, s.G1, N);
    writeFreeVector(file, s.G2, N);
    std::vector<FreeItem> items = {freeReal(s.ETOT),           freeReal(s.potentialEnergy), freeReal(s.kineticEnergy),
                                   freeReal(s.T1),             freeReal(s.DT),              freeReal(s.olderStep),
                                   freeInteger(s.pass),        freeReal(GRADNT.gradientNorm), freeLogical(s.motionStarted),
                                   freeReal(s.energyLost),     freeReal(s.diagnosticNorm),  freeLogical(s.damping)};
    for (int k = 1; k <= HISTORY; ++k) items.push_back(freeReal(s.gradientNorms(k)));
    writeFreeRecord(file, items);
}

constexpr int RECORD9_VALUES = 11;
constexpr int REPORTER_VECTORS = 13;  // then the reporter's record of scalars
constexpr int RECORD9_EXTENDED = RECORD9_VALUES + 1 + HISTORY;

// Records 1 to 9 of the restart file; the file stays open for the reporter's records.
void readRestart(const Settings& set) {
    DrcState& s = state;
    TextFile& file = unit(TRAJECTORY_RESTART_UNIT);
    file.close();
    const int N = set.N;
    if (!file.open(pathOf("FOR009"), OpenMode::ReadExisting)) noRestartFile();
    std::string first;
    if (!file.readLine(first)) noRestartFile();
    if (trimRight(first) != GEOMETRY_TEXT) trajectoryRestartDoesNotFit();
    readFixedVector(file, GEOVAR.variableValue, N);
    expectText(file, VELOCITY_TEXT);
    readFixedVector(file, s.velocity, N);
    expectText(file, GRADIENT_TEXT);
    readFreeVector(file, GRADNT.gradient, N);
    readFreeVector(file, s.G1, N);
    readFreeVector(file, s.G2, N);

    std::vector<std::string> w;
    if (!readFreeWords(file, w) || (w.size() != RECORD9_VALUES && w.size() != RECORD9_EXTENDED))
        trajectoryRestartDoesNotFit();
    s.ETOT = freeRealOf(w[0]);
    s.potentialEnergy = freeRealOf(w[1]);
    s.kineticEnergy = freeRealOf(w[2]);
    s.T1 = freeRealOf(w[3]);
    s.DT = freeRealOf(w[4]);
    s.olderStep = freeRealOf(w[5]);
    s.pass = freeIntegerOf(w[6]);
    GRADNT.gradientNorm = freeRealOf(w[7]);
    s.motionStarted = freeLogicalOf(w[8]);
    s.energyLost = freeRealOf(w[9]);
    s.diagnosticNorm = freeRealOf(w[10]);
    if (s.pass < 1 || !(s.DT > 0.0) || !(s.T1 > 0.0)) trajectoryRestartDoesNotFit();
    if (w.size() == RECORD9_EXTENDED) {
        s.damping = s.damping || freeLogicalOf(w[11]);
        for (int k = 1; k <= HISTORY; ++k) s.gradientNorms(k) = freeRealOf(w[static_cast<size_t>(11 + k)]);
    }
    checkReporterRecords(file, N);

    // What the last pass left and the file need not carry: the damping factor of its step and
    // the total of the intrinsic step control.
    s.D = std::sqrt(std::max(std::pow(0.5, s.T1 * FEMTOSECONDS_PER_SECOND / set.HC), 1.0E-36));
    s.lastIntrinsicTotal = s.energyLost + s.potentialEnergy;
    // Deliberate: the energy of "KINE" went into ETOT in the job that started the trajectory;
    // the file's ETOT holds it, so it is not added again.
    s.excessPending = false;
}

// The reporter reads its records at its first call, after the first evaluation; they are
// checked for their counts here, so that a short file stops the run before any work. The file is
// then put back at the reporter's first record.
void checkReporterRecords(TextFile& file, int N) {
    std::vector<std::string> words;
    for (int k = 1; k <= REPORTER_VECTORS; ++k)
        if (!readFreeWords(file, words) || static_cast<int>(words.size()) != N) trajectoryRestartDoesNotFit();
    if (!readFreeWords(file, words) || words.size() < static_cast<size_t>(REPORTER_SCALARS))
        trajectoryRestartDoesNotFit();
    file.rewind();
    std::string line;
    const int linesBefore = 7 + 2 * ((N + 2) / 3);
    for (int k = 1; k <= linesBefore; ++k) file.readLine(line);
}

// N values, three per line in fields of 19.
void readFixedVector(TextFile& file, VecView values, int count) {
    std::string line;
    for (int i = 1; i <= count; i += 3) {
        if (!file.readLine(line)) trajectoryRestartDoesNotFit();
        const int here = std::min(count, i + 2) - i + 1;
        const std::string padded = padRight(line, std::max(static_cast<int>(line.size()), 19 * here));
        if (trimBoth(padded.substr(static_cast<size_t>(19 * here))) != "") trajectoryRestartDoesNotFit();
        for (int k = 0; k < here; ++k) {
            const std::string field = trimBoth(padded.substr(static_cast<size_t>(19 * k), 19));
            values(i + k) = freeRealOf(field);
        }
    }
}

void expectText(TextFile& file, const char* text) {
    std::string line;
    if (!file.readLine(line) || trimRight(line) != text) trajectoryRestartDoesNotFit();
}

}  // namespace

}  // namespace quorb
