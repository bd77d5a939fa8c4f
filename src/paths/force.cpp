// FORCE: a force-constant job from start to end: the reference heat and gradient in internal
// coordinates (the geometry optimised first when the gradient is too large), the molecule reduced
// to its real atoms and oriented, the Cartesian force matrix with the dipole derivatives, the
// frequencies, normal coordinates, zero-point energy and transition dipoles, then the hand-off to
// the reaction-coordinate dynamics or the description of the vibrations and the thermochemistry;
// the geometry as it was before the force calculation is put back at the end. A polymer keeps
// its cell throughout; with " K=" its phonon bands end the run.
// Owns VIBRAT, COORD. Also writes GEOKST, GEOM, GEOVAR, GEOSYM (dependencyCount, restored), SIMBOL,
// GRADNT, FMATRX, SCRACH, SCFTYP (rapidScfExit), LAST, the SCF records (through COMPFG). Reads
// KEYWRD, MOLKST, EULER, ATMASS, MESAGE, TIMEC.
#include <cmath>
#include <string>

#include "common/arrays.hpp"
#include "common/elements.hpp"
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
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "numeric/numeric.hpp"
#include "optimize/optimize.hpp"
#include "paths/paths.hpp"
#include "paths/vibrations.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr double GRADIENT_LIMIT = 10.0;          // kcal/mol per unit: optimise first from here on
constexpr double THERMO_GRADIENT_WARNING = 1.0;  // kcal/mol per unit
constexpr double LINEAR_CONSTANT = 1.0E-20;      // cm-1: the third constant of a linear molecule
constexpr double LINEAR_PRODUCT = 1.0E-10;       // the product of the constants, for THERMO
constexpr double ZERO_POINT_FACTOR = 0.0014295718;  // h c N_A / 2, kcal/mol per cm-1

// What the driver keeps for the call: the variable list and the geometry it puts back.
struct ForceState {
    Vec<double, MAX_VARIABLES> forceVariables;
    int savedVariableCount = 0;
    Mat<int, 2, MAX_VARIABLES> savedLocations;
    int savedDependencyCount = 0;
    GeokstRecord savedAtoms;
    Mat<double, 3, MAX_ATOMS> savedGeometry;
    Mat<double, 3, MAX_ATOMS> cellPoints;  // a polymer's atoms and the ends of its cell vectors
};
ForceState state;

struct Flags {
    bool print, dforce, large, nllsq, restart;
};

void makeVariables();
bool referenceAndOptimisation(const Flags& f, double start, double& heat, double& scfTime, double& gradientTime);
void printDerivatives();
void saveGeometry();
void restoreGeometry();
void reduceToRealAtoms();
void printWarnings(double scfTime, double gradientTime);
int countVibrations(int N);
void checkThermoKeywords(int vibrationCount);
void printOrientation(int N);
void largePrints(const Flags& f, PackedView force, int N, int vibrationCount);
void transitionDipoles(int n3);
void printModeBlocks(int n3);
void handOffToDynamics(int N);
void describeAndThermo(PackedView force, int N, int vibrationCount, double heat);
void finish();

}  // namespace

void FORCE() {
    ForceState& s = state;
    GeovarRecord& var = GEOVAR;
    VibratRecord& vib = VIBRAT;
    FmatrxRecord& fm = FMATRX;
    TextFile& out = listing();
    PackedView force = fm.packedMatrix;

    // 1. Cartesian coordinates of the input geometry.
    GMETRY(GEOM.geometry, COORD.vibrationCoordinates);

    // 2. The caller's variable list and symmetry relations are set aside.
    s.savedVariableCount = var.variableCount;
    for (int k = 1; k <= var.variableCount; ++k)
        for (int c = 1; c <= 2; ++c) s.savedLocations(c, k) = var.variableLocation(c, k);
    s.savedDependencyCount = GEOSYM.dependencyCount;
    var.variableCount = 0;
    GEOSYM.dependencyCount = 0;

    // 3. The internal coordinates of the real atoms become the variables.
    makeVariables();

    // 4. Flags, start time.
    const Flags f{!keyword("RC="), keyword("DFORCE"), keyword("LARGE"), keyword("NLLSQ"), keyword("RESTART")};
    const double start = SECOND();
    double heat = 0.0, scfTime = -1.0, gradientTime = -1.0;
    vib.rotationalConstants.fill(0.0);
    vib.molecularWeight = 0.0;

    // 5-8. The reference heat and gradient, the geometry optimised first when needed; a restart
    // goes straight to the force matrix (or back into the interrupted least-squares optimisation).
    if (!f.restart || f.nllsq) {
        if (!referenceAndOptimisation(f, start, heat, scfTime, gradientTime)) return;
    }

    // 8b. The geometry as it stands is put back at the end.
    saveGeometry();

    // 9. The real atoms alone, in Cartesian coordinates.
    reduceToRealAtoms();
    const int N = MOLKST.realAtomCount;
    const int n3 = 3 * N;

    // 10-12. Warnings and timings.
    printWarnings(scfTime, gradientTime);

    // 13. Orientation: centre of mass, molecular weight, rotational constants.
    Mat33 axes;
    AXIS(COORD.vibrationCoordinates, N, vib.rotationalConstants(1), vib.rotationalConstants(2),
         vib.rotationalConstants(3), vib.molecularWeight, 2, axes);

    // 14. Genuine vibrations; the thermochemistry's settings are checked before the long part.
    vib.vibrationCount = countVibrations(N);
    if (keyword("THERMO")) checkThermoKeywords(vib.vibrationCount);
    if (keyword(" K=")) {
        // The phonon bands' numbers are checked before the long part, as the frequencies read them.
        const BandRequest request = readBandRequest(true);
        checkBands(n3, request.cellOrbitals, request.step, BAND_STORE_SIZE, 1);
    }

    // 15. Orientation of the force calculation.
    if (f.print) printOrientation(N);

    // 16. The force matrix and the dipole derivatives.
    FMAT(force, vib.vibrationCount, scfTime, gradientTime, vib.dipoleDerivatives, heat);
    restoreGeometry();
    if (vib.vibrationCount == -1) {
        GEOSYM.dependencyCount = s.savedDependencyCount;
        var.variableCount = 0;
        return;
    }

    // 17-18. Block norms of the atom pairs, the matrix and the heat.
    PackedView norms = SCRACH.view();
    atomBlockNorms(force, N, norms);
    if (f.dforce) {
        out.line("");
        out.line("");
        out.line(X(10) + " FULL FORCE MATRIX, INVOKED BY \"DFORCE\"");
        VECPRT(force, -n3);
    }
    if (f.print) {
        out.line("");
        out.line("");
        out.line(X(10) + " FORCE MATRIX IN MILLIDYNES/ANGSTROM");
        VECPRT(norms, N);
        out.line("");
        out.line("");
        out.line(X(10) + "HEAT OF FORMATION =" + F(heat, 12, 6) + " KCALS/MOLE");
    }

    // 19. Force constants of the unweighted matrix.
    if (f.large) largePrints(f, force, N, vib.vibrationCount);

    // 20-22. Frequencies and Cartesian modes, zero-point energy, transition dipoles.
    MatView modes = vib.modes(n3);
    FREQCY(force, vib.vibrationFrequencies, modes, vib.reducedMasses, vib.vibrationTravels, true, vib.dipoleDerivatives);
    double sum = 0.0;
    for (int i = 1; i <= n3; ++i) sum += vib.vibrationFrequencies(i);
    if (f.print) {
        out.line("");
        out.line("");
        out.line(X(10) + " ZERO POINT ENERGY" + F(ZERO_POINT_FACTOR * sum, 12, 3) + " KILOCALORIES PER MOLE");
    }
    transitionDipoles(n3);

    // 23-25. The trivial modes, the modes in blocks of six, the normal coordinates.
    if (f.print) {
        out.line("");
        out.line("");
        out.line(X(3) + " THE LAST" + I(n3 - vib.vibrationCount, 2) + " VIBRATIONS ARE THE" +
                 " TRANSLATION AND ROTATION MODES");
        out.line(X(3) + " THE FIRST THREE OF THESE BEING TRANSLATIONS" + " IN X, Y, AND Z, RESPECTIVELY");
    }
    if (f.print && f.large) printModeBlocks(n3);
    if (f.print) {
        out.line("");
        out.line("");
        out.line(X(10) + " NORMAL COORDINATE ANALYSIS");
        MATOUT(modes, vib.vibrationFrequencies, n3, -n3, n3);
    }

    // 26-28. The dynamics from the normal modes, or the description and the thermochemistry.
    if (keyword("IRC") || keyword("DRC")) {
        handOffToDynamics(N);
    } else {
        describeAndThermo(force, N, vib.vibrationCount, heat);
    }

    // 29. The geometry as it was before the force calculation.
    finish();
}

namespace {

// Step 3: per real atom its 1, 2 or 3 internal coordinates by its place in the geometry (a
// translation vector has only its length).
void makeVariables() {
    const GeokstRecord& geo = GEOKST;
    GeovarRecord& var = GEOVAR;
    ForceState& s = state;
    for (int i = 2; i <= geo.atomCount; ++i) {
        const int el = geo.atomElement(i);
        if (el == DUMMY_ATOM) continue;
        int count = i == 2 ? 1 : i == 3 ? 2 : 3;
        if (el == TRANSLATION_VECTOR) count = 1;
        for (int j = 1; j <= count; ++j) {
            const int k = ++var.variableCount;
            var.variableLocation(1, k) = i;
            var.variableLocation(2, k) = j;
            s.forceVariables(k) = GEOM.geometry(j, i);
        }
    }
}

// Steps 6 to 8: false when the optimisation ran out of time (its restart dump is written).
bool referenceAndOptimisation(const Flags& f, double start, double& heat, double& scfTime, double& gradientTime) {
    ForceState& s = state;
    GeovarRecord& var = GEOVAR;
    GradntRecord& grad = GRADNT;
    TextFile& out = listing();
    const int count = var.variableCount;
    bool optimise = f.restart && f.nllsq;
    if (!optimise) {
        // 6. Reference heat, then the gradient, each timed.
        COMPFG(s.forceVariables, true, heat, true, grad.gradient, false);
        if (f.print) {
            out.line("");
            out.line("");
            out.line(X(10) + "HEAT OF FORMATION =" + F(heat, 12, 6) + " KCALS/MOLE");
        }
        scfTime = SECOND() - start;
        const double before = SECOND();
        COMPFG(s.forceVariables, true, heat, false, grad.gradient, true);
        gradientTime = SECOND() - before;
        if (f.print) printDerivatives();
        grad.gradientNorm = std::sqrt(DOT(grad.gradient, grad.gradient, count));
        if (f.print) {
            out.line("");
            out.line("");
            out.line(X(10) + "GRADIENT NORM =" + F(grad.gradientNorm, 10, 5));
        }

        // 7. The gradient check.
        if (grad.gradientNorm < GRADIENT_LIMIT) return true;
        out.line("");
        out.line("");
        out.line("");
        if (keyword(" LET ")) {
            out.line(std::string(" ** GRADIENT IS VERY LARGE, BUT SINCE ") + "\"LET\"" +
                     " IS USED, CALCULATION WILL CONTINUE");
            return true;
        }
        out.line(std::string(" ** GRADIENT IS TOO LARGE TO ALLOW ") + "FORCE MATRIX TO BE CALCULATED, (LIMIT=10) **");
        out.line("");
        out.line("");
    }

    // 8. The geometry optimised first.
    for (int k = 1; k <= count; ++k) SIMBOL.variableSymbol(k).assign("---");
    out.line("");
    out.line("");
    out.line(X(10) + " GEOMETRY WILL BE OPTIMIZED FIRST");
    if (f.nllsq) {
        out.line(X(15) + "USING NLLSQ");
        NLLSQ(s.forceVariables, count);
    } else {
        out.line(X(15) + "USING FLEPO");
        FLEPO(s.forceVariables, count, heat);
    }
    // Deliberate: after a time-out of either optimiser its restart dump stands and the job ends.
    if (MESAGE.optimiserMessage == -1) return false;
    SCFTYP.rapidScfExit = false;
    COMPFG(s.forceVariables, true, heat, true, grad.gradient, true);
    double startTime = start;
    WRITMO(startTime, heat);
    out.line("");
    out.line("");
    out.line(X(10) + "GRADIENT NORM =" + F(grad.gradientNorm, 10, 7));
    GMETRY(GEOM.geometry, COORD.vibrationCoordinates);
    return true;
}

// The gradient of each non-dummy atom's internal coordinates.
void printDerivatives() {
    const GeokstRecord& geo = GEOKST;
    const GeovarRecord& var = GEOVAR;
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + "INTERNAL COORDINATE DERIVATIVES");
    out.line("");
    out.line(X(3) + "NUMBER  ATOM" + X(2) + "BOND" + X(9) + "  ANGLE" + X(10) + "DIHEDRAL");
    out.line("");
    int number = 0, k = 0;
    for (int i = 1; i <= geo.atomCount; ++i) {
        const int el = geo.atomElement(i);
        if (el == DUMMY_ATOM) continue;
        std::string line = I(++number, 6) + X(4) + ELEMTS.elementSymbol(el).str();
        while (k < var.variableCount && var.variableLocation(1, k + 1) == i) line += F(GRADNT.gradient(++k), 13, 6);
        out.line(line);
    }
}

void saveGeometry() {
    state.savedAtoms = GEOKST;
    state.savedGeometry = GEOM.geometry;
}

// Deliberate: the whole geometry record (count, elements, connectivity, coordinates) as saved,
// so that a later job reusing the geometry finds it sound also when it had dummy atoms.
void restoreGeometry() {
    GEOKST = state.savedAtoms;
    GEOM.geometry = state.savedGeometry;
}

// Step 9: the dummy atoms dropped, internal coordinates of a new connectivity from the
// Cartesian coordinates, and the Cartesian coordinates rebuilt from them. The translation vectors
// of a polymer stay at the end, each measured from atom 1 (angle to atom 2, dihedral to atom 3),
// so the cell is the one of the calculation.
void reduceToRealAtoms() {
    GeokstRecord& geo = GEOKST;
    const EulerRecord& euler = EULER;
    int n = 0;
    for (int i = 1; i <= geo.atomCount; ++i)
        if (geo.atomElement(i) != DUMMY_ATOM) geo.atomElement(++n) = geo.atomElement(i);
    geo.atomCount = n;
    const int vectors = euler.translationCount;
    const int N = n - vectors;
    XYZINT(COORD.vibrationCoordinates, N, IntView(geo.bondPartner), IntView(geo.anglePartner),
           IntView(geo.dihedralPartner), 1.0, GEOM.geometry);
    if (vectors > 0) {
        Mat<double, 3, MAX_ATOMS>& points = state.cellPoints;
        for (int a = 1; a <= N; ++a)
            for (int c = 1; c <= 3; ++c) points(c, a) = COORD.vibrationCoordinates(c, a);
        for (int t = 1; t <= vectors; ++t) {
            const int i = N + t;
            for (int c = 1; c <= 3; ++c) points(c, i) = points(c, 1) + euler.translationVector(c, t);
            geo.bondPartner(i) = 1;
            geo.anglePartner(i) = i >= 3 ? 2 : 0;
            geo.dihedralPartner(i) = i >= 4 ? 3 : 0;
        }
        if (n >= 2) geo.bondPartner(2) = -2;  // keep the partners just given
        XYZINT(points, n, IntView(geo.bondPartner), IntView(geo.anglePartner), IntView(geo.dihedralPartner), 1.0,
               GEOM.geometry);
    }
    GMETRY(GEOM.geometry, COORD.vibrationCoordinates);
}

// Steps 10 to 12.
void printWarnings(double scfTime, double gradientTime) {
    TextFile& out = listing();
    if (keyword("THERMO") && GRADNT.gradientNorm > THERMO_GRADIENT_WARNING) {
        out.line("");
        out.line("");
        out.line(X(30) + "**** WARNING ****");
        out.line("");
        out.line(X(10) + " GRADIENT IS VERY LARGE FOR A THERMO CALCULATION");
        out.line(X(10) + " RESULTS ARE LIKELY TO BE INACCURATE IF THERE ARE");
        out.line(X(10) + " ANY LOW-LYING VIBRATIONS (LESS THAN ABOUT 400CM-1)");
        out.line(X(10) + " GRADIENT NORM SHOULD BE LESS THAN ABOUT 0.2 FOR THERMO");
        out.line(X(10) + " TO GIVE ACCURATE RESULTS");
    }
    if (scfTime >= 0.0) {
        out.line("");
        out.line("");
        out.line(X(10) + "TIME FOR SCF CALCULATION =" + F(scfTime, 8, 2));
        out.line("");
        out.line("");
        out.line(X(10) + "TIME FOR DERIVATIVES     =" + F(gradientTime, 8, 2));
    }
    if (state.savedDependencyCount > 0) {
        out.line("");
        out.line("");
        out.line(X(10) + "SYMMETRY WAS SPECIFIED, BUT CANNOT BE USED HERE");
    }
}

// Step 14: 3N-6, 3N-5 for a linear molecule (no third rotational constant), 3N-3 for a polymer.
int countVibrations(int N) {
    if (EULER.translationCount != 0) return 3 * N - 3;
    if (std::abs(VIBRAT.rotationalConstants(3)) < LINEAR_CONSTANT) return 3 * N - 5;
    return 3 * N - 6;
}

// Deliberate: the settings of the thermochemistry that cannot work stop the run here, before
// the force matrix is computed: a symmetry number below 1 (its logarithm is taken), a number of
// left-out vibrations below 0 or leaving no vibration, and a range of too many temperatures.
void checkThermoKeywords(int vibrationCount) {
    const std::string_view text = KEYWRD.keywords.view();
    if (keyword(" ROT") && READA(text, keywordAt(" ROT")) < 1.0)
        stopWithLines({"", "", X(10) + "THE SYMMETRY NUMBER GIVEN BY \"ROT\" MUST BE 1 OR MORE"});
    if (keyword(" TRANS=")) {
        const double value = READA(text, keywordAt(" TRANS="));
        if (value < 0.0 || truncateToInt(value + 1.0) > vibrationCount)
            stopWithLines({"", "", X(10) + "THE NUMBER AFTER \"TRANS=\" MUST BE AT LEAST 0 AND LEAVE AT LEAST ONE",
                           X(10) + "OF THE" + I(vibrationCount, 4) + " GENUINE VIBRATIONS FOR THE THERMO CALCULATION"});
    }
    int lowest = 0, highest = 0, step = 0;
    thermoRange(lowest, highest, step);
}

void printOrientation(int N) {
    const Mat<double, 3, MAX_ATOMS>& xyz = COORD.vibrationCoordinates;
    TextFile& out = listing();
    out.line("");
    out.line(X(9) + "ORIENTATION OF MOLECULE IN FORCE CALCULATION");
    out.line("");
    out.line(X(4) + "NO." + X(7) + "ATOM" + X(9) + "X" + X(9) + "Y" + X(9) + "Z");
    out.line("");
    for (int ia = 1; ia <= N; ++ia)
        out.line(I(ia, 6) + X(7) + I(MOLKST.realAtomElement(ia), 3) + X(4) + F(xyz(1, ia), 10, 4) +
                 F(xyz(2, ia), 10, 4) + F(xyz(3, ia), 10, 4));
}

// Step 19: "LARGE": the eigenvalues of the unweighted matrix, the residues of the trivial modes
// and the force constants with their eigenvectors.
void largePrints(const Flags& f, PackedView force, int N, int vibrationCount) {
    VibratRecord& vib = VIBRAT;
    TextFile& out = listing();
    const int n3 = 3 * N;
    PackedView copy = SCRACH.view();
    for (int k = 1; k <= n3 * (n3 + 1) / 2; ++k) copy(k) = force(k);
    Vec<double, 6> shifts;
    FRAME(copy, N, 0, shifts);
    MatView modes = vib.modes(n3);
    RSP(copy, n3, 1, vib.vibrationFrequencies, modes);
    for (int k = vibrationCount + 1; k <= n3; ++k) {
        const double value = vib.vibrationFrequencies(k);
        vib.vibrationFrequencies(k) = value - 100.0 * truncateToInt((value + 50.0) * 0.01);
    }
    if (!f.print) return;
    static const char* const kLabels[6] = {"=TX", "=TY", "=TZ", "=RX", "=RY", "=RZ"};
    out.line("");
    out.line("");
    out.line(X(10) + "TRIVIAL VIBRATIONS, SHOULD BE ZERO");
    out.line("");
    std::string line;
    for (int k = vibrationCount + 1; k <= n3; ++k)
        line += F(vib.vibrationFrequencies(k), 9, 4) + kLabels[std::min(k - vibrationCount, 6) - 1];
    out.line(line);
    out.line("");
    out.line("");
    out.line(X(10) + "FORCE CONSTANTS IN MILLIDYNES/ANGSTROM" + " (= 10**5 DYNES/CM)");
    out.line("");
    for (int first = 1; first <= vibrationCount; first += 8) {
        std::string values;
        for (int k = first; k <= std::min(first + 7, vibrationCount); ++k) values += F(vib.vibrationFrequencies(k), 10, 5);
        out.line(values);
    }
    out.line("");
    out.line("");
    out.line(X(10) + " ASSOCIATED EIGENVECTORS");
    MATOUT(modes, vib.vibrationFrequencies, vibrationCount, -n3, n3);
}

// Step 22: the dipole change along each mode of unit length.
void transitionDipoles(int n3) {
    VibratRecord& vib = VIBRAT;
    const ConstMatView modes = vib.modes(n3);
    for (int i = 1; i <= n3; ++i) {
        double length = 1.0E-20;
        for (int k = 1; k <= n3; ++k) length += modes(k, i) * modes(k, i);
        const double s = 1.0 / std::sqrt(length);
        double total = 0.0;
        for (int c = 1; c <= 3; ++c) {
            double sum = 0.0;
            for (int k = 1; k <= n3; ++k) sum += modes(k, i) * vib.dipoleDerivatives(c, k);
            vib.transitionDipoles(c, i) = s * sum;
            total += vib.transitionDipoles(c, i) * vib.transitionDipoles(c, i);
        }
        vib.transitionDipoleTotals(i) = std::sqrt(total);
    }
}

// Step 24: frequencies, reduced masses and transition dipoles, six modes a block.
void printModeBlocks(int n3) {
    const VibratRecord& vib = VIBRAT;
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + " FREQUENCIES, REDUCED MASSES AND " + "VIBRATIONAL DIPOLES");
    out.line("");
    for (int first = 1; first <= n3; first += 6) {
        const int last = std::min(first + 5, n3);
        const auto row = [&](const char* label, auto value, int decimals) {
            std::string line = label;
            for (int i = first; i <= last; ++i) line += F(value(i), 10, decimals);
            out.line(line);
        };
        out.line("");
        out.line("");
        std::string numbers = X(3) + "I";
        for (int i = first; i <= last; ++i) numbers += I(i, 10);
        out.line(numbers);
        row(" FREQ(I)", [&](int i) { return vib.vibrationFrequencies(i); }, 4);
        out.line("");
        row(" MASS(I)", [&](int i) { return vib.reducedMasses(i); }, 5);
        out.line("");
        row(" DIPX(I)", [&](int i) { return vib.transitionDipoles(1, i); }, 5);
        row(" DIPY(I)", [&](int i) { return vib.transitionDipoles(2, i); }, 5);
        row(" DIPZ(I)", [&](int i) { return vib.transitionDipoles(3, i); }, 5);
        out.line("");
        row(" DIPT(I)", [&](int i) { return vib.transitionDipoleTotals(i); }, 5);
    }
}

// Step 26: the reaction coordinate runs from the normal modes, with the variable list of the job
// and the internal coordinates of the force calculation's geometry.
void handOffToDynamics(int N) {
    ForceState& s = state;
    GeovarRecord& var = GEOVAR;
    GeokstRecord& geo = GEOKST;
    VibratRecord& vib = VIBRAT;
    for (int k = 1; k <= var.variableCount; ++k) var.variableLocation(1, k) = var.variableLocation(2, k) = 0;
    // The geometry record holds the atoms as read again (step 16); the dynamics gets its real
    // atoms, as the Cartesian coordinates of the force calculation are, and the variables
    // renumbered to them (those of dummy atoms dropped).
    Vec<int, MAX_ATOMS> realNumber;
    int n = 0;
    for (int i = 1; i <= geo.atomCount; ++i) {
        if (geo.atomElement(i) == DUMMY_ATOM) continue;
        realNumber(i) = ++n;
        geo.atomElement(n) = geo.atomElement(i);
    }
    geo.atomCount = n;
    var.variableCount = 0;
    for (int k = 1; k <= s.savedVariableCount; ++k) {
        const int atom = s.savedLocations(1, k);
        if (atom < 1 || atom > MAX_ATOMS || realNumber(atom) == 0) continue;
        ++var.variableCount;
        var.variableLocation(1, var.variableCount) = realNumber(atom);
        var.variableLocation(2, var.variableCount) = s.savedLocations(2, k);
    }
    XYZINT(COORD.vibrationCoordinates, N, IntView(geo.bondPartner), IntView(geo.anglePartner),
           IntView(geo.dihedralPartner), 1.0, GEOM.geometry);
    LAST.finalCalculation = 1;
    DRC(VecView(vib.normalCoordinates), VecView(vib.vibrationFrequencies));
}

// Steps 27 and 28: the mass-weighted modes described, then the thermochemistry.
void describeAndThermo(PackedView force, int N, int vibrationCount, double heat) {
    VibratRecord& vib = VIBRAT;
    TextFile& out = listing();
    const int n3 = 3 * N;
    MatView modes = vib.modes(n3);
    Vec<double, MAX_FORCE_COORDINATES> unusedMasses, unusedTravels;
    FREQCY(force, vib.vibrationFrequencies, modes, unusedMasses, unusedTravels, false, vib.dipoleDerivatives);
    out.line("");
    out.line("");
    out.line(X(10) + " MASS-WEIGHTED COORDINATE ANALYSIS");
    MATOUT(modes, vib.vibrationFrequencies, n3, -n3, n3);
    int count = n3;
    ANAVIB(COORD.vibrationCoordinates, vib.vibrationFrequencies, vib.transitionDipoleTotals, count, modes,
           SCRACH.view(), force, vib.vibrationTravels, vib.reducedMasses);
    if (!keyword("THERMO")) return;

    // The symmetry number, the linear test and the vibrations that count.
    const std::string_view text = KEYWRD.keywords.view();
    const double sigma = keyword(" ROT") ? READA(text, keywordAt(" ROT")) : 1.0;
    const Vec<double, 3>& B = vib.rotationalConstants;
    const bool linear = std::abs(B(1) * B(2) * B(3)) < LINEAR_PRODUCT;
    int firstMode = 1;
    if (keyword(" TRANS=")) {
        firstMode = truncateToInt(READA(text, keywordAt(" TRANS=")) + 1.0);
        out.line("");
        out.line("");
        out.line(" THE LOWEST" + I(firstMode - 1, 3) + " VIBRATIONS ARE NOT");
        out.line(" TO BE USED IN THE THERMO CALCULATION");
    } else if (keyword(" TRANS")) {
        out.line("");
        out.line("");
        out.line(X(10) + "SYSTEM IS A TRANSITION STATE");
        firstMode = 2;
    } else {
        out.line("");
        out.line("");
        out.line(X(10) + "SYSTEM IS A GROUND STATE");
    }
    THERMO(B(1), B(2), B(3), linear, sigma, vib.molecularWeight, VecView(vib.vibrationFrequencies).from(firstMode),
           vibrationCount - firstMode + 1, heat);
}

// Step 29.
void finish() {
    GEOSYM.dependencyCount = state.savedDependencyCount;
    GEOVAR.variableCount = 0;
    restoreGeometry();
    GEOKST.bondPartner(1) = 0;
}

}  // namespace

// The norm of each 3 x 3 atom-pair block (a diagonal block counts its off-diagonal
// elements twice), packed over the atoms.
void atomBlockNorms(ConstPackedView F, int N, PackedView norms) {
    for (int ia = 1; ia <= N; ++ia)
        for (int ja = 1; ja <= ia; ++ja) {
            double sum = 0.0;
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) {
                    const double x = F(packedIndexAny(3 * (ia - 1) + a, 3 * (ja - 1) + b));
                    sum += x * x;
                }
            norms(packedIndex(ia, ja)) = std::sqrt(sum);
        }
}

}  // namespace quorb
