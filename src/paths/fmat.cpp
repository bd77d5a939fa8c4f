// FMAT: the Cartesian force matrix and the dipole derivatives by central differences of
// gradients, one Cartesian coordinate ("line") at a time, with the time of every line accounted
// against the job's limit, periodic and time-up restart dumps, the restart at the line after the
// last one done, the symmetry short cut of " GROUP" and the dump of a finished matrix ("ISOT").
// Owns the accumulated time and the restart words it keeps between calls. Also writes GEOKST,
// GEOVAR, MOLKST (realAtomCount), TIMDMP (timeLeft), COORD (restart), GEOM and the SCF records
// (through COMPFG). Reads ATMASS, CORE, DENSTY, EULER, KEYWRD, NLLCOM.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/arrays.hpp"
#include "common/coretable.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/optimiser_records.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "numeric/numeric.hpp"
#include "paths/vibrations.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr double STEP = 1.0 / 120.0;                 // Angstrom: the displacement of a line
constexpr double PRECISE_STEP_SCALE = 1.0 / 12.0;    // "PREC": the step is this over the gradient
constexpr double SMALLEST_PRECISE_STEP = 0.005;      // Angstrom
constexpr double LARGEST_PRECISE_STEP = 0.05;        // Angstrom
constexpr double MDYNE_PER_KCAL = 0.00695125;        // kcal/mol/A^2 to millidyne/A
constexpr double GRADIENT_PRESET = 100.0;            // first element of every gradient vector
constexpr double OPERATOR_STOP_OFFSET = 1.0E6;       // seconds SECOND adds after an operator stop
constexpr double SMALLEST_TIME_LEFT = 0.1;           // seconds
constexpr double TIME_RESERVE = 10.0;                // seconds kept back at the time test
constexpr double ZERO_MASS = 1.0E-20;                // amu

// Kept between calls: what the restart file carries beside the matrix.
struct FmatState {
    double accumulatedTime = 0.0;  // CPU seconds of the lines done
    int counterWord = 0;
    Vec<double, MAX_FORCE_COORDINATES> keptVector;
    Vec<double, MAX_FORCE_COORDINATES> thirdOrder;
};
FmatState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state = FmatState{}; });

struct Flags {
    bool log, precise, restart, group, debug, debugLarge;
};

// The four gradients of a line.
struct LineGradients {
    Vec<double, MAX_FORCE_COORDINATES> plusOne, minusOne, plusHalf, minusHalf;
};

void toCartesianRealAtoms();
void settleScf();
void printEstimate(const Flags& f, int first, int n3, double scfTime, double gradientTime);
double lineStep(const Flags& f, int line, LineGradients& g, MatView dipoleDerivatives);
void gradientAt(VecView gradient, const Flags& f, const char* label);
void dipoleAt(VecView dipole);
void addContributions(PackedView force, const Flags& f, int line, int n3, double delta, int position,
                      const LineGradients& g);
void stepLine(const Flags& f, const std::string& text);
void timeUp(int line, double average, PackedView force, MatView dipoleDerivatives, double& heat, int& vibrationCount);
void dump(int lines, int counterWord, PackedView force, MatView dipoleDerivatives, double& heat);
void checkMasses(PackedView force, MatView dipoleDerivatives, double& heat);

}  // namespace

void FMAT(PackedView force, int& vibrationCount, double scfTime, double gradientTime, MatView dipoleDerivatives,
          double& heat) {
    FmatState& s = state;
    TimdmpRecord& time = TIMDMP;
    TextFile& out = listing();

    // 1. The geometry over the real atoms in Cartesian form; a fresh matrix.
    toCartesianRealAtoms();
    const int N = MOLKST.realAtomCount;
    const int n3 = 3 * N;
    for (int k = 1; k <= n3 * (n3 + 1) / 2; ++k) force(k) = 0.0;

    // 2. Flags.
    const Flags f{!keyword("NOLOG"), keyword("PREC"), keyword("RESTART") && !keyword("NLLSQ"),
                  keyword(" GROUP"), keyword("FMAT"), keyword("FMAT") && keyword("LARGE")};
    if (!keyword("IRC=")) {
        out.line("");
        out.line("");
        out.line(X(4) + "FIRST DERIVATIVES WILL BE USED IN THE CALCULATION OF SECOND DERIVATIVES");
    }

    // 3. Time bookkeeping, and the lines done before a restart.
    double lastDumpTimeLeft = time.timeLeft;
    int first = 1;
    int position = 0;
    if (f.restart) {
        int done = 0;
        FORSAV(s.accumulatedTime, dipoleDerivatives, done, force, COORD.asVariables(), n3, heat,
               VecView(NLLCOM.workMatrix1.data, n3 * n3), s.counterWord, s.keptVector);
        ++s.counterWord;
        first = done + 1;
        position = done * (done + 1) / 2;
        if (first <= n3) settleScf();
    } else {
        s.accumulatedTime = 0.0;
        if (scfTime > 0.0) time.timeLeft -= scfTime + gradientTime;
    }

    // 4. Estimated time.
    printEstimate(f, first, n3, scfTime, gradientTime);

    // 5. Symmetry operations.
    s.thirdOrder.fill(0.0);
    if (f.group) SYMR();

    // 6. One line per Cartesian coordinate.
    int skipCount = 0;
    bool dumpedLastLine = false;
    for (int line = first; line <= n3; ++line) {
        if (f.group && (line - 1) % 3 == 0) SYMPOP(force, (line + 2) / 3, skipCount, dipoleDerivatives);
        if (skipCount > 0) {
            out.line(" STEP:" + I(line, 4) + X(7) + X(9) + "       INTEGRAL =" + F(s.accumulatedTime, 10, 2) +
                     " TIME LEFT:" + F(time.timeLeft, 10, 2));
            --skipCount;
            position += line;
            continue;
        }
        const double lineStart = SECOND();
        LineGradients g;
        const double delta = lineStep(f, line, g, dipoleDerivatives);
        addContributions(force, f, line, n3, delta, position, g);
        position += line;

        // Time of the line; an operator stop moves the clock by a million seconds.
        double lineTime = SECOND() - lineStart;
        time.timeLeft = std::max(time.timeLeft - lineTime, SMALLEST_TIME_LEFT);
        if (lineTime > OPERATOR_STOP_OFFSET) lineTime -= OPERATOR_STOP_OFFSET;
        s.accumulatedTime += lineTime;
        if (dumpedLastLine) {
            stepLine(f, " STEP:" + I(line, 4) + " RESTART FILE WRITTEN, INTEGRAL =" + F(s.accumulatedTime, 10, 2) +
                            " TIME LEFT:" + F(time.timeLeft, 10, 2));
        } else {
            stepLine(f, " STEP:" + I(line, 4) + " TIME =" + F(lineTime, 9, 2) + " SECS, INTEGRAL =" +
                            F(s.accumulatedTime, 10, 2) + " TIME LEFT:" + F(time.timeLeft, 10, 2));
        }
        const double average = s.accumulatedTime / line;

        // Periodic dump, announced on the next step line.
        dumpedLastLine = false;
        if (lastDumpTimeLeft - time.timeLeft > time.dumpInterval) {
            lastDumpTimeLeft = time.timeLeft;
            s.counterWord = 1;
            dump(line, s.counterWord, force, dipoleDerivatives, heat);
            dumpedLastLine = true;
        }
        if (line < n3 && time.timeLeft - TIME_RESERVE < average) {
            timeUp(line, average, force, dipoleDerivatives, heat, vibrationCount);
            return;
        }
    }

    // 7. Every real atom needs a mass; 8. the finished matrix for a later "RESTART" job.
    checkMasses(force, dipoleDerivatives, heat);
    if (keyword("ISOT") && first <= n3) {
        s.counterWord = 0;
        dump(n3, s.counterWord, force, dipoleDerivatives, heat);
    }
}

namespace {

// Atom 1 marks Cartesian input, the elements are those of the real atoms, and variable
// 3(a - 1) + c is coordinate c of atom a, so that COORD itself is the variable vector. A
// polymer keeps its translation vectors, measured from a dummy atom at the origin that no
// variable moves, so that displacing an atom leaves the cell as it is.
void toCartesianRealAtoms() {
    GeokstRecord& geo = GEOKST;
    GeovarRecord& var = GEOVAR;
    MolkstRecord& mol = MOLKST;
    const EulerRecord& euler = EULER;
    geo.bondPartner(1) = 99;
    int N = 0;
    for (int i = 1; i <= geo.atomCount; ++i) {
        const int el = geo.atomElement(i);
        if (el == DUMMY_ATOM || el == TRANSLATION_VECTOR) continue;
        geo.atomElement(++N) = el;
    }
    geo.atomCount = N;
    if (euler.translationCount > 0) {
        const int origin = N + 1;
        geo.atomElement(origin) = DUMMY_ATOM;
        for (int c = 1; c <= 3; ++c) GEOM.geometry(c, origin) = 0.0;
        for (int t = 1; t <= euler.translationCount; ++t) {
            const int i = origin + t;
            geo.atomElement(i) = TRANSLATION_VECTOR;
            geo.bondPartner(i) = origin;
            for (int c = 1; c <= 3; ++c) GEOM.geometry(c, i) = euler.translationVector(c, t);
        }
        geo.atomCount = origin + euler.translationCount;
    }
    mol.realAtomCount = N;
    var.variableCount = 3 * N;
    for (int a = 1; a <= N; ++a)
        for (int c = 1; c <= 3; ++c) {
            const int k = 3 * (a - 1) + c;
            var.variableLocation(1, k) = a;
            var.variableLocation(2, k) = c;
        }
}

// Choice: a restarted calculation converges the SCF once at the reference geometry from the
// restored density before its next line, as the uninterrupted calculation did in its reference
// evaluation; the lines that follow then start from the same state of the SCF, and the matrix
// agrees with the uninterrupted one far below the SCF tolerance.
void settleScf() {
    double heat = 0.0;
    Vec<double, MAX_FORCE_COORDINATES> unused;
    COMPFG(COORD.asVariables(), true, heat, true, unused, false);
}

void printEstimate(const Flags& f, int first, int n3, double scfTime, double gradientTime) {
    const FmatState& s = state;
    TextFile& out = listing();
    double estimate = 0.0;
    if (first > 1) {
        estimate = (n3 - first + 1) * s.accumulatedTime / (first - 1);
    } else {
        estimate = n3 * (scfTime + gradientTime) * 2.0;
        if (f.precise) estimate *= 2.0;
    }
    if (scfTime > 0.0) {
        out.line("");
        out.line(X(10) + "ESTIMATED TIME TO COMPLETE CALCULATION =" + F(estimate, 9, 2) + " SECONDS");
    }
    if (!f.restart) return;
    if (first <= n3) {
        out.line("");
        out.line(X(10) + "STARTING AGAIN AT LINE" + X(18) + I(first, 4));
    }
    out.line("");
    out.line(X(10) + "TIME USED UP TO RESTART =" + F(s.accumulatedTime, 22, 2));
}

// The gradients of a line at +-delta/2 (and at +-delta with "PREC") and the line's dipole
// derivatives from the dipoles of the half steps; returns delta. COORD is as on entry afterwards.
double lineStep(const Flags& f, int line, LineGradients& g, MatView dipoleDerivatives) {
    double& x = COORD.asVariables()(line);
    TextFile& out = listing();
    double delta = STEP;
    if (f.precise) {
        Vec<double, MAX_FORCE_COORDINATES> probe;
        x += STEP;
        gradientAt(probe, f, nullptr);
        x -= STEP;
        const double norm = std::sqrt(DOT(probe, probe, GEOVAR.variableCount));
        delta = std::clamp(PRECISE_STEP_SCALE / norm, SMALLEST_PRECISE_STEP, LARGEST_PRECISE_STEP);
    }
    if (f.debug) out.line(" STEP:" + I(line, 3) + " DELTA :" + F(delta, 12, 5));
    const double start = x;
    if (f.precise) {
        x = start + delta;
        gradientAt(g.plusOne, f, " GNORM +1.0*DELTA");
        x = start - delta;
        gradientAt(g.minusOne, f, " GNORM -1.0*DELTA");
    }
    Vec<double, 3> dipolePlus, dipoleMinus;
    x = start + 0.5 * delta;
    gradientAt(g.plusHalf, f, " GNORM +0.5*DELTA");
    dipoleAt(dipolePlus);
    x = start - 0.5 * delta;
    gradientAt(g.minusHalf, f, " GNORM -0.5*DELTA");
    dipoleAt(dipoleMinus);
    x = start;
    for (int c = 1; c <= 3; ++c) dipoleDerivatives(c, line) = (dipolePlus(c) - dipoleMinus(c)) * 0.5 / delta;
    return delta;
}

// One gradient at the current COORD (integrals recomputed, full SCF); its norm with the debug
// keyword "FMAT".
void gradientAt(VecView gradient, const Flags& f, const char* label) {
    const int n3 = GEOVAR.variableCount;
    double heat = 0.0;
    gradient(1) = GRADIENT_PRESET;
    COMPFG(COORD.asVariables(), true, heat, true, gradient, true);
    if (f.debug && label)
        listing().line(label + F(std::sqrt(DOT(gradient, gradient, n3)), 12, 5));
}

// The dipole vector of the current SCF, from the net charges of the real atoms. The dipole
// routine may move the coordinates it is given, so it gets a copy.
void dipoleAt(VecView dipole) {
    const MolkstRecord& mol = MOLKST;
    Vec<double, MAX_ATOMS> population, charge;
    CHRGE(DENSTY.totalDensity, population);
    for (int ia = 1; ia <= mol.realAtomCount; ++ia)
        charge(ia) = CORE.coreCharge(mol.realAtomElement(ia)) - population(ia);
    Mat<double, 3, MAX_ATOMS> copy = COORD.vibrationCoordinates;
    DIPOLE(DENSTY.totalDensity, charge, copy, dipole, 0);
}

// The contributions of a line: its gradient differences go into its row (columns 1 up to it) and
// into its column (rows from it to 3N); the diagonal element receives both.
void addContributions(PackedView force, const Flags& f, int line, int n3, double delta, int position,
                      const LineGradients& g) {
    FmatState& s = state;
    TextFile& out = listing();
    Vec<double, MAX_FORCE_COORDINATES> contribution;
    for (int J = 1; J <= n3; ++J) {
        const double A = g.plusHalf(J) - g.minusHalf(J);
        if (f.precise) {
            const double B = g.plusOne(J) - g.minusOne(J);
            contribution(J) = (8.0 * A - B) * MDYNE_PER_KCAL / (24.0 * delta);
            s.thirdOrder(J) = (2.0 * A - B) * MDYNE_PER_KCAL / (56.0 * delta * delta * delta);
        } else {
            contribution(J) = 0.25 * A / delta * MDYNE_PER_KCAL;
        }
    }
    for (int J = 1; J <= line; ++J) force(position + J) += contribution(J);
    for (int J = line; J <= n3; ++J) force(packedIndex(J, line)) += contribution(J);
    if (!f.debugLarge) return;
    out.line(" CONTRIBUTIONS TO F-MATRIX");
    out.line(" ELEMENT  +1.0*DELTA  +0.5*DELTA  -0.5*DELTA  -1.0*DELTA   2'ND ORDER 4TH ORDER");
    for (int J = 1; J <= n3; ++J)
        out.line(I(J, 7) + F(g.plusOne(J), 12, 6) + F(g.plusHalf(J), 12, 6) + F(g.minusHalf(J), 12, 6) +
                 F(g.minusOne(J), 12, 6) + F(contribution(J), 12, 6) + F(s.thirdOrder(J), 12, 6));
}

// A step line goes to the listing and, unless "NOLOG", to the log.
void stepLine(const Flags& f, const std::string& text) {
    listing().line(text);
    if (f.log) unit(LOG_UNIT).line(text);
}

void timeUp(int line, double average, PackedView force, MatView dipoleDerivatives, double& heat, int& vibrationCount) {
    FmatState& s = state;
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + "- - - - - - - TIME UP - - - - - - -");
    out.line("");
    out.line("");
    out.line("");
    out.line(X(10) + " POINT REACHED =" + I(line, 4));
    out.line("");
    out.line(X(10) + " RESTART USING KEY-WORD \"RESTART\"");
    out.line(X(10) + "ESTIMATED TIME FOR THE NEXT STEP =" + F(average, 8, 2) + " SECONDS");
    s.counterWord = 1;
    dump(line, s.counterWord, force, dipoleDerivatives, heat);
    out.line("");
    out.line("");
    out.line(X(10) + "FORCE MATRIX WRITTEN TO DISK");
    vibrationCount = -1;
}

// The restart records with the given number of lines done.
void dump(int lines, int counterWord, PackedView force, MatView dipoleDerivatives, double& heat) {
    FmatState& s = state;
    const int n3 = GEOVAR.variableCount;
    int done = lines;
    FORSAV(s.accumulatedTime, dipoleDerivatives, done, force, COORD.asVariables(), n3, heat,
           VecView(NLLCOM.workMatrix1.data, n3 * n3), counterWord, s.keptVector);
}

// A real atom without mass has no frequency: the finished matrix is kept and the run stops.
void checkMasses(PackedView force, MatView dipoleDerivatives, double& heat) {
    const MolkstRecord& mol = MOLKST;
    bool massless = false;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia)
        if (mol.realAtomElement(ia) < DUMMY_ATOM && ATMASS.atomMass(ia) < ZERO_MASS) massless = true;
    if (!massless) return;
    state.counterWord = 0;
    dump(GEOVAR.variableCount, state.counterWord, force, dipoleDerivatives, heat);
    stopWithLines({" AT LEAST ONE ATOM HAS A ZERO MASS. A RESTART", " FILE HAS BEEN WRITTEN AND THE JOB STOPPED"});
}

}  // namespace

}  // namespace quorb
