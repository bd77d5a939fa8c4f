// PRTDRC: the reporter of a dynamic or intrinsic reaction coordinate. It keeps the last three
// points of every reported quantity, fits a parabola in time through each triple (QUADR) and
// reports what lies between the oldest two: every computed point with the turning points of the
// watched coordinates and of the potential energy (half-cycles), or points at equal steps of
// time, potential energy or distance travelled. Each reported point goes through DRCOUT. It
// writes and reads its part of the trajectory restart file.
// Owns nothing shared. Also writes FMATRX (the first 3420 values: windows and fits), GEOKST
// (partners and bondPartner(1) = 99, through the internal coordinates), GEOOK. Reads KEYWRD,
// DRCCOM, MOLKST, DENSTY, CORE.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/fmatrx.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "geometry/geometry.hpp"
#include "paths/trajectory.hpp"

namespace quorb {

namespace {

constexpr int MAX_TIMES = 100;         // report times of one call
constexpr double SHORTEST_STEP = 0.02;  // femtoseconds, the shortest step the fits take
constexpr int SCALARS = 22;            // the reporter's values of the restart file
constexpr int EXTRA_SCALARS = 4;       // then: last half-cycle, its flag, lastT, target

// The trajectory history in FMATRX: windows of three points (slot 1 the newest point n, slot 2
// point n-1, slot 3 point n-2) and fits (C, B, A), each 3 x MAX_VARIABLES indexed (slot or
// coefficient, variable).
struct History {
    static MatView block(int offset) { return MatView(FMATRX.packedMatrix.data + offset, 3, MAX_VARIABLES); }
    static MatView coordinates() { return block(0); }
    static MatView velocities() { return block(540); }
    static VecView firstCoordinates() { return VecView(FMATRX.packedMatrix.data + 1080, MAX_VARIABLES); }
    static MatView coordinateFits() { return block(1260); }
    static MatView velocityFits() { return block(1800); }
    static MatView internals() { return block(2340); }
    static MatView internalFits() { return block(2880); }
};

// A scalar window: (1) point n, (2) point n-1, (3) point n-2.
using Window = Vec<double, 3>;

// The reporting state of the job.
struct ReporterState {
    JobMark job;
    Window ETOTs, E5s, potentials, E6s, REFs;
    Fit ETOTfit, E5fit, EPOTfit, E6fit, REFfit, PATHfit;
    double PATH = 0.0, LA = 0.0, LB = 0.0;  // Angstrom: travelled to n-2, steps n-2..n-1, n-1..n
    double baseTime = 0.0;                  // fs, the time of point n-2
    double SA = 0.0, SB = 0.0;              // fs, the steps n-2..n-1 and n-1..n
    int nPoints = 0;
    int lineCounter = 0;
    double T = 0.0, H = 0.0, X = 0.0;  // the priorities: fs, kcal/mol, Angstrom; 0 when not chosen
    double lastT = 0.0, target = 0.0, lastX = 0.0;
    int firstTime = 1;
    Vec<double, MAX_VARIABLES> V0, halfCycleVelocities;
    bool MOVING = false;
    bool halfCycleDone = false;
    double lastHalfCycle = 0.0;
    Vec<double, MAX_ATOMS> CHARGES;
    bool partnersRestored = false;  // the connectivity of the internal coordinates came from the file
    bool timesCapped = false;       // the line on report times left out has been printed
};
ReporterState state;

void firstCall(double potentialEnergy, ConstVecView X, VecView referenceCoords, double E5, double& ETOT,
               ConstVecView V, int N);
void choosePriority();
void writeRecords(ConstVecView referenceCoords, double ETOT, int N);
void readRecords(VecView referenceCoords, double& ETOT, int N);
void netCharges();
void internalCoordinates(ConstVecView X, int N, MatView internal);
void shiftWindows(const Mat<double, 3, MAX_ATOMS>& internal, ConstVecView X, ConstVecView V, int N,
                  double potentialEnergy, double E5, double E6, double ETOT);
void fitAll(int N, ConstVecView referenceCoords);
double atomDistanceSum(ConstVecView a, ConstVecView b, int N);
std::vector<double> reportTimes();
void addTime(std::vector<double>& times, double t);
void report(int N, double TIME, double T, std::string_view third, std::string_view second, int atom);
void reportEveryPoint(int N, ConstVecView V);
void potentialTurningPoint(int N, ConstVecView V);
double dot(ConstVecView a, ConstVecView b, int N);

}  // namespace

void QUADR(double Y0, double Y1, double Y2, double X1, double X2, double& C, double& B, double& A) {
    A = (X2 * (Y1 - Y0) - X1 * (Y2 - Y0)) / (X2 * X1 * X1 - X2 * X2 * X1);
    B = ((Y1 - Y0) - A * X1 * X1) / X1;
    C = Y0;
}

// The time at which the fit reaches E. Deliberate: a fit without slope and curvature, or one
// whose roots are complex, reaches no level, and gives no time rather than a meaningless one.
bool timeOfLevel(const Fit& fit, double E, double& t) {
    const double A = fit.A, B = fit.B, C = fit.C;
    if (A == 0.0 && B == 0.0) return false;
    if (A == 0.0 || std::abs(B / A) > 30.0) {
        t = -(C - E) / B;
        return std::isfinite(t);
    }
    const double discriminant = B * B - 4.0 * A * (C - E);
    if (discriminant < 0.0) return false;
    const double signB = B >= 0.0 ? 1.0 : -1.0;
    t = (signB * std::abs(std::sqrt(discriminant)) - B) / (2.0 * A);
    return std::isfinite(t);
}

void PRTDRC(double potentialEnergy, double DT, ConstVecView X, VecView referenceCoords, double E5, double E6,
            double& ETOT, ConstVecView V, int N) {
    ReporterState& s = state;
    const bool first = s.job.firstInJob();
    if (first) {
        const JobMark mark = s.job;
        s = ReporterState{};
        s.job = mark;
    }

    // 1. The restart records.
    if (potentialEnergy < -1.0E8) {
        writeRecords(referenceCoords, ETOT, N);
        return;
    }
    if (first) firstCall(potentialEnergy, X, referenceCoords, E5, ETOT, V, N);

    // 2-4. Charges, internal coordinates, the windows.
    netCharges();
    Mat<double, 3, MAX_ATOMS> internal;
    internalCoordinates(X, N, internal);
    shiftWindows(internal, X, V, N, potentialEnergy, E5, E6, ETOT);

    // 5-6. The fits, the path and the distance from the start.
    fitAll(N, referenceCoords);

    // 7-10. What is reported, from the third call on.
    if (s.nPoints >= 3) {
        if (s.H != 0.0 || s.T != 0.0 || s.X != 0.0) {
            for (const double t : reportTimes()) report(N, s.baseTime + t, t, "   ", "  ", 0);
        } else {
            reportEveryPoint(N, V);
        }
    }

    // 11. The window moves on.
    s.baseTime += s.SA;
    ++s.nPoints;
    s.SA = s.SB;
    s.SB = DT * FEMTOSECONDS_PER_SECOND;
}

namespace {

// The set-up of the first call of a job: the start, the priority, and on a restart the state
// from the file.
void firstCall(double potentialEnergy, ConstVecView X, VecView referenceCoords, double E5, double& ETOT,
               ConstVecView V, int N) {
    ReporterState& s = state;
    const VecView firstCoordinates = History::firstCoordinates();
    for (int i = 1; i <= N; ++i) {
        firstCoordinates(i) = X(i);
        s.V0(i) = V(i);
        s.halfCycleVelocities(i) = V(i);
    }
    ETOT = potentialEnergy + E5;
    s.MOVING = dot(V, V, N) > 1.0;
    s.nPoints = 1;
    s.firstTime = 1;
    choosePriority();
    if (DRCCOM.resumed) readRecords(referenceCoords, ETOT, N);
}

void choosePriority() {
    ReporterState& s = state;
    TextFile& out = listing();
    const std::string_view text = KEYWRD.keywords.view();
    if (keyword(" T-PRIO")) {
        s.T = keyword(" T-PRIORITY=") ? READA(text, keywordAt("T-PRIO") + 5) : 0.1;
        s.lastT = -1.0E-6;
        out.line("");
        out.line(" TIME PRIORITY, INTERVAL =" + F(s.T, 4, 1) + " FEMTOSECONDS");
        out.line("");
    } else if (keyword(" H-PRIO")) {
        s.H = keyword(" H-PRIORITY=") ? READA(text, keywordAt("H-PRIO") + 6) : 0.1;
        out.line("");
        out.line(" KINETIC ENERGY PRIORITY, STEP =" + F(s.H, 5, 2) + " KCAL/MOLE");
        out.line("");
    } else if (keyword(" X-PRIO")) {
        s.X = keyword(" X-PRIORITY=") ? READA(text, keywordAt("X-PRIO") + 6) : 0.05;
        out.line("");
        out.line(" GEOMETRY PRIORITY, STEP =" + F(s.X, 5, 2) + " ANGSTROMS");
        out.line("");
    }
}

// The 13 vectors and the scalars of the reporter, after the records of DRC. The scalar record
// carries, after its 22 values, the time of the last half-cycle, its flag, the levels the time
// and energy priorities have reached and the connectivity of the internal coordinates, so that a
// resumed run reports what the uninterrupted one would.
void writeRecords(ConstVecView referenceCoords, double ETOT, int N) {
    const ReporterState& s = state;
    const GeokstRecord& geo = GEOKST;
    TextFile& file = unit(TRAJECTORY_RESTART_UNIT);
    Vec<double, MAX_VARIABLES> v;
    auto slot = [&](MatView window, int k) {
        for (int i = 1; i <= N; ++i) v(i) = window(k, i);
        writeFreeVector(file, v, N);
    };
    writeFreeVector(file, History::firstCoordinates(), N);
    writeFreeVector(file, referenceCoords, N);
    writeFreeVector(file, s.V0, N);
    writeFreeVector(file, s.halfCycleVelocities, N);
    for (const int k : {3, 2, 1}) slot(History::internals(), k);
    for (const int k : {3, 2, 1}) slot(History::velocities(), k);
    for (const int k : {3, 2, 1}) slot(History::coordinates(), k);
    std::vector<FreeItem> items = {
        freeInteger(s.nPoints),    freeLogical(s.MOVING),        freeInteger(s.firstTime), freeReal(s.ETOTs(2)),
        freeReal(s.ETOTs(1)),      freeReal(s.potentials(2)),    freeReal(s.potentials(1)), freeReal(s.E5s(2)),
        freeReal(s.E5s(1)),        freeReal(s.SA),               freeReal(s.SB),           freeReal(s.E6s(2)),
        freeReal(s.E6s(1)),        freeReal(s.PATH),             freeReal(s.LA),           freeReal(s.LB),
        freeReal(s.baseTime),      freeInteger(s.lineCounter),   freeReal(ETOT),           freeReal(s.lastX),
        freeReal(s.REFs(2)),       freeReal(s.REFs(1)),          freeReal(s.lastHalfCycle), freeLogical(s.halfCycleDone),
        freeReal(s.lastT),         freeReal(s.target)};
    // Atom 1 has no partners (its first entry holds the Cartesian mark).
    for (int ia = 1; ia <= N / 3; ++ia) {
        items.push_back(freeInteger(ia == 1 ? 0 : geo.bondPartner(ia)));
        items.push_back(freeInteger(ia == 1 ? 0 : geo.anglePartner(ia)));
        items.push_back(freeInteger(ia == 1 ? 0 : geo.dihedralPartner(ia)));
    }
    writeFreeRecord(file, items);
}

void readRecords(VecView referenceCoords, double& ETOT, int N) {
    ReporterState& s = state;
    GeokstRecord& geo = GEOKST;
    TextFile& file = unit(TRAJECTORY_RESTART_UNIT);
    Vec<double, MAX_VARIABLES> v;
    auto slot = [&](MatView window, int k) {
        readFreeVector(file, v, N);
        for (int i = 1; i <= N; ++i) window(k, i) = v(i);
    };
    readFreeVector(file, History::firstCoordinates(), N);
    readFreeVector(file, referenceCoords, N);
    readFreeVector(file, s.V0, N);
    readFreeVector(file, s.halfCycleVelocities, N);
    for (const int k : {3, 2, 1}) slot(History::internals(), k);
    for (const int k : {3, 2, 1}) slot(History::velocities(), k);
    for (const int k : {3, 2, 1}) slot(History::coordinates(), k);

    std::vector<std::string> w;
    const size_t extended = static_cast<size_t>(SCALARS + EXTRA_SCALARS + N);
    if (!readFreeWords(file, w) || (w.size() != SCALARS && w.size() != extended)) trajectoryRestartDoesNotFit();
    s.nPoints = freeIntegerOf(w[0]);
    s.MOVING = freeLogicalOf(w[1]);
    s.firstTime = freeIntegerOf(w[2]);
    s.ETOTs(2) = freeRealOf(w[3]);
    s.ETOTs(1) = freeRealOf(w[4]);
    s.potentials(2) = freeRealOf(w[5]);
    s.potentials(1) = freeRealOf(w[6]);
    s.E5s(2) = freeRealOf(w[7]);
    s.E5s(1) = freeRealOf(w[8]);
    s.SA = freeRealOf(w[9]);
    s.SB = freeRealOf(w[10]);
    s.E6s(2) = freeRealOf(w[11]);
    s.E6s(1) = freeRealOf(w[12]);
    s.PATH = freeRealOf(w[13]);
    s.LA = freeRealOf(w[14]);
    s.LB = freeRealOf(w[15]);
    s.baseTime = freeRealOf(w[16]);
    s.lineCounter = freeIntegerOf(w[17]);
    ETOT = freeRealOf(w[18]);
    s.lastX = freeRealOf(w[19]);
    s.REFs(2) = freeRealOf(w[20]);
    s.REFs(1) = freeRealOf(w[21]);
    if (s.nPoints < 2 || s.lineCounter < 0) trajectoryRestartDoesNotFit();
    if (w.size() == extended) {
        s.lastHalfCycle = freeRealOf(w[22]);
        s.halfCycleDone = freeLogicalOf(w[23]);
        if (s.T != 0.0) s.lastT = freeRealOf(w[24]);
        if (s.H != 0.0) s.target = freeRealOf(w[25]);
        const int NA = N / 3;
        for (int ia = 1; ia <= NA; ++ia) {
            const size_t k = static_cast<size_t>(SCALARS + EXTRA_SCALARS + 3 * (ia - 1));
            const int partners[3] = {freeIntegerOf(w[k]), freeIntegerOf(w[k + 1]), freeIntegerOf(w[k + 2])};
            for (const int p : partners)
                if (p < 0 || p >= ia) trajectoryRestartDoesNotFit();
            geo.bondPartner(ia) = partners[0];
            geo.anglePartner(ia) = partners[1];
            geo.dihedralPartner(ia) = partners[2];
        }
        s.partnersRestored = true;
    }
    file.close();
}

// Step 2: the net charge of every real atom at this point.
void netCharges() {
    ReporterState& s = state;
    const MolkstRecord& mol = MOLKST;
    Vec<double, MAX_ATOMS> population;
    CHRGE(DENSTY.totalDensity, population);
    for (int ia = 1; ia <= mol.realAtomCount; ++ia)
        s.CHARGES(ia) = CORE.coreCharge(mol.realAtomElement(ia)) - population(ia);
}

// Step 3: bond lengths, angles and dihedrals (degrees) of a connectivity built at the first point
// of the job and kept.
void internalCoordinates(ConstVecView X, int N, MatView internal) {
    GeokstRecord& geo = GEOKST;
    geo.bondPartner(2) = state.partnersRestored ? -2 : -1;
    XYZINT(ConstMatView(X.p, 3, N / 3), N / 3, IntView(geo.bondPartner), IntView(geo.anglePartner),
           IntView(geo.dihedralPartner), DEGREES_PER_RADIAN, internal);
    geo.bondPartner(1) = 99;
}

// Step 4: the new point enters slot 1 (all three slots on the first call).
void shiftWindows(const Mat<double, 3, MAX_ATOMS>& internal, ConstVecView X, ConstVecView V, int N,
                  double potentialEnergy, double E5, double E6, double ETOT) {
    ReporterState& s = state;
    const bool fill = s.nPoints == 1;
    auto enter = [fill](double& slot1, double& slot2, double& slot3, double value) {
        if (fill) {
            slot1 = slot2 = slot3 = value;
        } else {
            slot3 = slot2;
            slot2 = slot1;
            slot1 = value;
        }
    };
    const MatView coordinates = History::coordinates();
    const MatView velocities = History::velocities();
    const MatView internals = History::internals();
    for (int i = 1; i <= N; ++i) {
        enter(coordinates(1, i), coordinates(2, i), coordinates(3, i), X(i));
        enter(velocities(1, i), velocities(2, i), velocities(3, i), V(i));
        enter(internals(1, i), internals(2, i), internals(3, i), internal((i - 1) % 3 + 1, (i - 1) / 3 + 1));
    }
    enter(s.ETOTs(1), s.ETOTs(2), s.ETOTs(3), ETOT);
    enter(s.E5s(1), s.E5s(2), s.E5s(3), E5);
    enter(s.potentials(1), s.potentials(2), s.potentials(3), potentialEnergy);
    enter(s.E6s(1), s.E6s(2), s.E6s(3), E6);
}

// Steps 5 and 6: the parabolas through the window, the path travelled and the distance from
// the start.
void fitAll(int N, ConstVecView referenceCoords) {
    ReporterState& s = state;
    const double X1 = std::max(s.SA, SHORTEST_STEP);
    const double X2 = X1 + std::max(s.SB, SHORTEST_STEP);
    auto fit = [X1, X2](double y3, double y2, double y1, Fit& f) { QUADR(y3, y2, y1, X1, X2, f.C, f.B, f.A); };
    auto fitBlock = [&](MatView window, MatView fits) {
        for (int i = 1; i <= N; ++i) {
            Fit f;
            fit(window(3, i), window(2, i), window(1, i), f);
            fits(1, i) = f.C;
            fits(2, i) = f.B;
            fits(3, i) = f.A;
        }
    };
    fitBlock(History::internals(), History::internalFits());
    fitBlock(History::coordinates(), History::coordinateFits());
    fitBlock(History::velocities(), History::velocityFits());
    fit(s.ETOTs(3), s.ETOTs(2), s.ETOTs(1), s.ETOTfit);
    fit(s.E5s(3), s.E5s(2), s.E5s(1), s.E5fit);
    fit(s.potentials(3), s.potentials(2), s.potentials(1), s.EPOTfit);
    fit(s.E6s(3), s.E6s(2), s.E6s(1), s.E6fit);

    Vec<double, MAX_VARIABLES> slot1, slot2;
    const MatView coordinates = History::coordinates();
    for (int i = 1; i <= N; ++i) {
        slot1(i) = coordinates(1, i);
        slot2(i) = coordinates(2, i);
    }
    s.PATH += s.LA;
    s.LA = s.LB;
    s.LB = atomDistanceSum(slot1, slot2, N);
    s.REFs(3) = s.REFs(2);
    s.REFs(2) = s.REFs(1);
    s.REFs(1) = atomDistanceSum(slot1, referenceCoords, N);
    fit(s.REFs(3), s.REFs(2), s.REFs(1), s.REFfit);
    fit(s.PATH, s.PATH + s.LA, s.PATH + s.LA + s.LB, s.PATHfit);
}

// The sum over the atoms of the distance between two sets of Cartesian coordinates.
double atomDistanceSum(ConstVecView a, ConstVecView b, int N) {
    double sum = 0.0;
    for (int i = 1; i <= N; i += 3) {
        double d2 = 0.0;
        for (int c = 0; c < 3; ++c) d2 += std::pow(a(i + c) - b(i + c), 2);
        sum += std::sqrt(d2);
    }
    return sum;
}

// Step 7: the report times of a priority, relative to the time of point n-2.
std::vector<double> reportTimes() {
    ReporterState& s = state;
    std::vector<double> times;
    if (s.H != 0.0) {
        const double previous = s.potentials(2);
        if (s.target == 0.0) s.target = s.H * truncateToInt(s.potentials(3) / s.H);
        if (std::abs(previous - s.target) > std::abs(s.H)) {
            s.H = std::copysign(s.H, previous - s.target);
            const int n = truncateToInt(std::abs((previous - s.target) / s.H));
            double t = 0.0;
            for (int k = 1; k <= n; ++k)
                if (timeOfLevel(s.EPOTfit, s.target + k * s.H, t)) addTime(times, t);
            s.target += n * s.H;
        }
    } else if (s.T != 0.0) {
        if (std::abs(s.baseTime + s.SA - s.lastT) > s.T) {
            const int k0 = truncateToInt(s.baseTime / s.T);
            const int n = truncateToInt((s.baseTime + s.SA) / s.T) - k0 + s.firstTime;
            s.firstTime = 0;
            for (int k = 1; k <= n; ++k) addTime(times, k0 * s.T - s.baseTime + k * s.T);
            s.lastT += n * s.T;
        }
    } else if (s.PATH + s.LA - s.lastX > s.X) {
        const int n = truncateToInt((s.PATH + s.LA - s.lastX) / s.X);
        double t = 0.0;
        for (int k = 1; k <= n; ++k)
            if (timeOfLevel(s.PATHfit, s.lastX + k * s.X, t)) addTime(times, t);
        s.lastX += n * s.X;
    }
    return times;
}

// Choice: a call that would report more than 100 times (a very small priority step) reports
// the first 100 and says once in the job that points were left out.
void addTime(std::vector<double>& times, double t) {
    ReporterState& s = state;
    if (static_cast<int>(times.size()) < MAX_TIMES) {
        times.push_back(t);
        return;
    }
    if (s.timesCapped) return;
    s.timesCapped = true;
    listing().line(" MORE THAN" + I(MAX_TIMES, 4) + " REPORT TIMES FELL BETWEEN TWO POINTS: ONLY THE FIRST" +
                   I(MAX_TIMES, 4) + " ARE PRINTED");
}

void report(int N, double TIME, double T, std::string_view third, std::string_view second, int atom) {
    ReporterState& s = state;
    DRCOUT(History::coordinateFits(), History::internalFits(), History::velocityFits(), N, TIME, s.EPOTfit,
           s.E5fit, s.E6fit, s.ETOTfit, s.REFfit, s.nPoints, s.CHARGES, T, third, second, atom, s.lineCounter);
}

// Steps 9 and 10: the point n-2, then the turning points between it and point n-1.
void reportEveryPoint(int N, ConstVecView V) {
    ReporterState& s = state;
    const DrccomRecord& d = DRCCOM;
    TextFile& out = listing();
    report(N, s.baseTime, 0.0, "   ", "  ", 0);

    const MatView fits = History::internalFits();
    bool any = false;
    for (int k = 1; k <= d.reportedCoordinateCount; ++k) {
        const int a = d.reportedCoordinate(1, k);
        const int c = d.reportedCoordinate(2, k);
        const int iv = 3 * (a - 1) + c;
        if (c < 1 || c > 3 || iv > N) continue;
        const double B = fits(2, iv);
        const double A = fits(3, iv);
        if (std::abs(A) <= 1.0E-20) continue;
        const double t = -B / (2.0 * A);
        if (!(t > 0.0 && t < s.SA)) continue;
        if (!any) {
            out.line("");
            out.line(std::string(80, '*'));
            any = true;
        }
        static const char* const labels[3] = {"BL", "BA", "DI"};
        report(N, s.baseTime + t, t, A > 0.0 ? "MIN" : "MAX", labels[c - 1], a);
    }
    if (any) {
        out.line("");
        out.line(std::string(80, '*'));
    }
    potentialTurningPoint(N, V);
}

void potentialTurningPoint(int N, ConstVecView V) {
    ReporterState& s = state;
    TextFile& out = listing();
    const Fit& f = s.EPOTfit;
    if (std::abs(f.A) > 1.0E-20) {
        const double t = -f.B / (2.0 * f.A);
        if (DRCCOM.firstFlagOnAtom1 && !s.halfCycleDone && t > 0.0 && t < 1.04 * s.SA) {
            s.halfCycleDone = true;
            const double time = s.baseTime + t;
            const char* label = "MAX";
            if (f.A > 0.0) {
                label = "MIN";
                if (s.MOVING) {
                    const double VV = dot(V, V, N);
                    const double CL = std::pow(dot(V, s.halfCycleVelocities, N), 2) /
                                      (dot(s.halfCycleVelocities, s.halfCycleVelocities, N) * VV + 1.0E-10);
                    const double C0 = std::pow(dot(V, s.V0, N), 2) / (dot(s.V0, s.V0, N) * VV + 1.0E-10);
                    if (C0 > 0.1 && std::abs(C0 - 1.0) > 1.0E-6) {
                        out.line("");
                        out.line(" COEF. OF V(0)=" + F(C0, 8, 5) + "   LAST V(0)" + F(CL, 8, 5) + "   HALF-LIFE =" +
                                 E(-time * LN2_SHORT / std::log(C0), 12, 3) + " FEMTOSECS");
                    }
                }
                out.line("");
                out.line("");
                out.line(" HALF-CYCLE TIME =" + F(time - s.lastHalfCycle, 11, 3) + " FEMTOSECONDS");
                s.lastHalfCycle = time;
                for (int i = 1; i <= N; ++i) s.halfCycleVelocities(i) = V(i);
            }
            report(N, time, t, label, "  ", 0);
            return;
        }
    }
    s.halfCycleDone = false;
}

double dot(ConstVecView a, ConstVecView b, int N) {
    double sum = 0.0;
    for (int i = 1; i <= N; ++i) sum += a(i) * b(i);
    return sum;
}

}  // namespace

}  // namespace quorb
