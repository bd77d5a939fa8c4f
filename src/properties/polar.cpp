// POLAR: frequency-dependent polarisabilities and first and second hyperpolarisabilities by
// time-dependent Hartree-Fock theory on the closed-shell SCF. Turns the molecule into its
// principal axes (unless " LET"), rebuilds it as a plain centred Cartesian molecule, repeats the
// SCF there, reads the option line, opens the response work file and runs, for the photon
// energies 0, 0.25 and 0.5 eV, the first-order solver and the beta and gamma routines the options
// select.
// Owns OMVAL. Also writes GEOM (responseCoordinates, geometry), GEOKST (atomCount, atomElement,
// bondPartner(1)), GEOSYM (dependencyCount), GEOVAR (variableCount), MOLKST (realAtomCount), LAST,
// SCFTYP (rapidScfExit), EULER (translationVector), and through COMPFG the electronic records.
// Reads KEYWRD, MOLKST, ELEMTS, ATMASS, the deck copy (the option line).
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "common/constants.hpp"
#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "paths/paths.hpp"
#include "properties/properties.hpp"
#include "properties/response.hpp"

namespace quorb {

namespace {

constexpr int WORK_MATRICES = 13;
constexpr double PHOTON_ENERGIES[3] = {0.0, 0.25, 0.5};  // eV
constexpr double STATIC_LIMIT = 1.0E-8;                  // eV: a photon energy below it is static
constexpr int STATIC_BETA = 0, SECOND_HARMONIC = 1, POCKELS = 2, OPTICAL_RECTIFICATION = 3;

// The seven numbers of the option line, as the user gave them.
struct Options {
    int IWFLB = 0;     // iterative beta process: 0 static, 1 SHG, 2 Pockels, 3 rectification
    int IBET = 0;      // beta method: 1 iterative, -1 / -2 / -3 non-iterative SHG / Pockels / OR, 0 none
    int IGAM = 0;      // gamma process: 0 none, 1 THG, 2 dc-EFISHG, 3 IDRI, 4 Kerr
    double ATOL = 0.0;  // first-order threshold
    int MAXITU = 0;    // second-order iteration limit
    int MAXITA = 0;    // first-order iteration limit
    double BTOL = 0.0;  // second-order threshold
};

struct PolarState {
    // kept across jobs on purpose: a number the next option line does not give keeps its value
    Options options;
    // the work matrices handed to the solvers (contents never outlive one call)
    Vec<double, WORK_MATRICES * MAX_ORBITALS * MAX_ORBITALS> work;
};
PolarState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state.options = Options{}; });

bool openShell();
void reorient();
void rebuildCartesianMolecule();
void readOptionLine();
void writeOptions(const Options& o, int IBET);
void writeEnergyHeading(double E);
bool runResponses(const Options& o, int IBET);

}  // namespace

void POLAR() {
    TextFile& out = listing();
    SCFTYP.rapidScfExit = false;
    // " LET" as the keyword echo tests it, so that SINGLET, DOUBLET and TRIPLET do not count.
    const bool keepOrientation = keyword(" LET");
    out.line("1" + std::string(20, '*') + " TDHF POLARIZABILITIES " + std::string(20, '*'));
    out.line("");
    out.line("");

    if (openShell()) {
        // The option line is still consumed, so the next job's reading starts where it should.
        readOptionLine();
        out.line(" POLARIZABILITIES NEED A CLOSED-SHELL RHF WAVEFUNCTION: UHF, C.I., PARTLY FILLED");
        out.line(" LEVELS AND ATOMS WITH 2 OR 8 ORBITALS ARE NOT ALLOWED. NO RESPONSE IS CALCULATED.");
        return;
    }

    GMETRY(GEOM.geometry, GEOM.responseCoordinates);
    if (!keepOrientation) reorient();
    LAST.finalCalculation = 1;
    rebuildCartesianMolecule();
    double heat = 0.0;
    COMPFG(GEOVAR.variableValue, true, heat, true, GRADNT.gradient, false);
    out.line("");
    out.line("");
    out.line(" ENERGY OF \"REORIENTED\" SYSTEM WITHOUT FIELD:" + F(heat, 20, 10));

    readOptionLine();
    const Options& o = state.options;
    const int IBET = o.IGAM != 0 ? 1 : o.IBET;
    writeOptions(o, IBET);
    OPENDA(0);
    runResponses(o, IBET);
}

namespace {

MatView workMatrix(int k) {
    const int N = MOLKST.systemOrbitalCount;
    return MatView(state.work.data + (k - 1) * N * N, N, N);
}

bool alpha(int k) {
    const Options& o = state.options;
    return ALPHAF(k, o.ATOL, o.MAXITA, workMatrix(1), workMatrix(2), workMatrix(3), workMatrix(4), workMatrix(5),
                  workMatrix(6), workMatrix(7));
}

bool iterativeBeta(bool (*routine)(int, int, double, MatView, MatView, MatView, MatView, MatView, MatView,
                                   MatView, MatView, MatView, MatView, MatView, MatView, MatView),
                   int process) {
    const Options& o = state.options;
    return routine(process, o.MAXITU, o.BTOL, workMatrix(1), workMatrix(2), workMatrix(3), workMatrix(4),
                   workMatrix(5), workMatrix(6), workMatrix(7), workMatrix(8), workMatrix(9), workMatrix(10),
                   workMatrix(11), workMatrix(12), workMatrix(13));
}

void nonIterativeBeta(void (*routine)(MatView, MatView, MatView, MatView, MatView, MatView, MatView, MatView,
                                      MatView, MatView, MatView, MatView)) {
    routine(workMatrix(1), workMatrix(2), workMatrix(3), workMatrix(4), workMatrix(5), workMatrix(6), workMatrix(7),
            workMatrix(8), workMatrix(9), workMatrix(10), workMatrix(11), workMatrix(12));
}

void gamma(void (*routine)(int, MatView, MatView, MatView, MatView, MatView, MatView, MatView, MatView,
                           MatView)) {
    routine(state.options.IGAM, workMatrix(1), workMatrix(2), workMatrix(3), workMatrix(4), workMatrix(5),
            workMatrix(6), workMatrix(7), workMatrix(8), workMatrix(9));
}

// The first-order response at k times the photon energy E, the photon energy then set back.
bool alphaAtMultiple(int k, double E) {
    OMVAL.photonEnergy = k * E;
    const bool done = alpha(k);
    OMVAL.photonEnergy = E;
    return done;
}

// Steps of the selection table; false when a frequency met an excitation energy, which ends the
// calculation (its message is written).
bool runResponses(const Options& o, int IBET) {
    OmvalRecord& om = OMVAL;
    const int IGAM = o.IGAM;
    // Static beta of the iterative process 0: computed once, before the photon energies, as the
    // static beta of the Kerr effect is.
    const bool staticBeta = IGAM == 4 || (IBET == 1 && IGAM == 0 && o.IWFLB == STATIC_BETA);
    // The static first-order response: the Pockels effect, optical rectification, the static beta
    // and the gamma processes 2 and 4 read it.
    if (IBET <= -2 || IGAM == 4 || o.IWFLB == POCKELS || IGAM == 2 || staticBeta) {
        om.photonEnergy = 0.0;
        if (!alpha(0)) return false;
    }
    if (staticBeta) {
        om.photonEnergy = 0.0;
        if (!iterativeBeta(BETAF, STATIC_BETA)) return false;
    }
    for (const double E : PHOTON_ENERGIES) {
        om.photonEnergy = E;
        writeEnergyHeading(E);
        if (!alpha(1)) return false;
        if (IBET == -3) nonIterativeBeta(NONOR);
        if (IBET == -2) nonIterativeBeta(NONOPE);
        if (IBET == -1) {
            if (!alphaAtMultiple(2, E)) return false;
            nonIterativeBeta(NONBET);
        }
        if (IGAM == 0 && IBET == 1 && o.IWFLB == SECOND_HARMONIC && !iterativeBeta(BETAF, SECOND_HARMONIC))
            return false;
        if (IGAM == 0 && IBET == 1 && o.IWFLB >= POCKELS && !iterativeBeta(BEOPOR, o.IWFLB)) return false;
        // Second-harmonic beta for the gamma processes 1 to 3.
        if (IGAM >= 1 && IGAM <= 3 && !iterativeBeta(BETAF, SECOND_HARMONIC)) return false;
        switch (IGAM) {
            case 1:
                if (!alphaAtMultiple(3, E)) return false;
                gamma(NGAMTG);
                break;
            case 2:
                if (!alphaAtMultiple(2, E) || !iterativeBeta(BEOPOR, POCKELS)) return false;
                gamma(NGEFIS);
                break;
            case 3:
                if (!iterativeBeta(BEOPOR, OPTICAL_RECTIFICATION)) return false;
                gamma(NGIDRI);
                break;
            case 4:
                if (!iterativeBeta(BEOPOR, POCKELS)) return false;
                gamma(NGOKE);
                break;
            default:
                break;
        }
    }
    return true;
}

// UHF, partly filled levels, configuration interaction, or an atom of 2 or 8 orbitals.
bool openShell() {
    const MolkstRecord& mol = MOLKST;
    if (keyword("UHF") || mol.alphaElectronCount != 0) return true;
    if (mol.filledPlusPartlyFilledLevels > mol.doublyOccupiedLevels) return true;
    if (keyword("C.I.") || keyword("MICROS")) return true;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int orbitals = mol.lastOrbital(ia) - mol.firstOrbital(ia) + 1;
        if (orbitals == 2 || orbitals == 8) return true;
    }
    return false;
}

// The principal axes of inertia become the coordinate axes; the coordinates of responseCoordinates
// are left centred on the centre of mass and expressed in the axes.
void reorient() {
    GeomRecord& g = GEOM;
    const GeokstRecord& geo = GEOKST;
    EulerRecord& eu = EULER;
    const int n = MOLKST.realAtomCount;
    TextFile& out = listing();
    Mat<double, 3, 3> R;
    double a = 0.0, b = 0.0, c = 0.0, weight = 0.0;
    AXIS(g.responseCoordinates, n, a, b, c, weight, 1, R);
    out.line("");
    out.line(" ROTATION MATRIX FOR ORIENTATION OF MOLECULE:");
    out.line("");
    for (int i = 1; i <= 3; ++i) out.line(X(5) + F(R(i, 1), 12, 6) + F(R(i, 2), 12, 6) + F(R(i, 3), 12, 6));

    const auto rotate = [&R](double* v) {
        const double x = v[0], y = v[1], z = v[2];
        for (int j = 1; j <= 3; ++j) v[j - 1] = x * R(1, j) + y * R(2, j) + z * R(3, j);
    };
    for (int i = 1; i <= n; ++i) {
        rotate(g.responseCoordinates.column(i));
        for (int j = 1; j <= 3; ++j) g.geometry(j, i) = g.responseCoordinates(j, i);
    }

    out.line("");
    out.line("");
    out.line(X(10) + "CARTESIAN COORDINATES ");
    out.line("");
    out.line(X(4) + "NO." + X(7) + "ATOM" + X(9) + "X" + X(9) + "Y" + X(9) + "Z");
    out.line("");
    int count = 0;
    for (int k = 1; k <= geo.atomCount; ++k) {
        const int el = geo.atomElement(k);
        if (el == DUMMY_ATOM || el == TRANSLATION_VECTOR) continue;
        ++count;
        out.line(I(count, 6) + X(8) + ELEMTS.elementSymbol(el).str() + X(4) + F(g.responseCoordinates(1, count), 10, 4) +
                 F(g.responseCoordinates(2, count), 10, 4) + F(g.responseCoordinates(3, count), 10, 4));
    }

    if (eu.translationCount > 0) {
        std::string line = " ";
        for (int t = 1; t <= eu.translationCount; ++t) {
            rotate(eu.translationVector.column(t));
            for (int j = 1; j <= 3; ++j) line += F(eu.translationVector(j, t), 15, 5);
        }
        out.line("");
        out.line(" NEW TRANSLATION VECTOR:");
        out.line(line);
    }
}

// The molecule as plain Cartesian input without dummy atoms, translation vectors, symmetry
// relations or variables, centred on its centroid; responseCoordinates keeps the uncentred copy.
void rebuildCartesianMolecule() {
    GeomRecord& g = GEOM;
    GeokstRecord& geo = GEOKST;
    MolkstRecord& mol = MOLKST;
    mol.realAtomCount = 0;
    geo.bondPartner(1) = 99;
    GEOSYM.dependencyCount = 0;
    for (int k = 1; k <= geo.atomCount; ++k) {
        const int el = geo.atomElement(k);
        if (el == DUMMY_ATOM || el == TRANSLATION_VECTOR) continue;
        const int n = ++mol.realAtomCount;
        geo.atomElement(n) = el;
        for (int j = 1; j <= 3; ++j) g.geometry(j, n) = g.responseCoordinates(j, n);
    }
    const int n = mol.realAtomCount;
    for (int j = 1; j <= 3; ++j) {
        double centroid = 0.0;
        for (int i = 1; i <= n; ++i) centroid += g.geometry(j, i);
        centroid /= n;
        for (int i = 1; i <= n; ++i) g.geometry(j, i) -= centroid;
    }
    geo.atomCount = n;
    GEOVAR.variableCount = 0;
}

// A word of the option line: sign, digits with a decimal point, an exponent with E or D.
bool isNumberWord(std::string_view word) {
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
        return i - from;
    };
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    size_t mantissa = digits();
    if (i < word.size() && word[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < word.size() && (word[i] == 'E' || word[i] == 'e' || word[i] == 'D' || word[i] == 'd')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == word.size();
}

[[noreturn]] void refuseOptionLine(const std::string& problem, const std::string& line) {
    stopWithLines({" " + problem, " THE POLAR OPTION LINE AFTER THE GEOMETRY HOLDS UP TO SEVEN NUMBERS:",
                   " IWFLB IBET IGAM ATOL MAXITU MAXITA BTOL", " LINE READ: " + trimRight(line)});
}

void checkRange(const char* name, int value, int low, int high, const std::string& line) {
    if (value < low || value > high)
        refuseOptionLine("THE POLAR OPTION " + std::string(name) + " =" + I(value, 12) + " IS OUTSIDE " +
                             std::to_string(low) + " TO " + std::to_string(high),
                         line);
}

// The option line: up to seven numbers; a number it does not give keeps its earlier value.
void readOptionLine() {
    std::string line;
    if (!unit(DECK_UNIT).readLine(line))
        stopWithLines({" THE DECK ENDS WHERE THE POLAR OPTION LINE SHOULD FOLLOW THE GEOMETRY:",
                       " IWFLB IBET IGAM ATOL MAXITU MAXITA BTOL"});
    line = padRight(line, DECK_LINE_LENGTH);
    const std::string asRead = line;
    Vec<double, 40> values;
    int count = 0;
    NUCHAR(line, values, count);
    // Every word must be a number, so that a missing option line does not take the next job's
    // keywords for options.
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        const size_t end = std::min(line.find(' ', at), line.size());
        if (!isNumberWord(std::string_view(line).substr(at, end - at)))
            refuseOptionLine("A WORD OF THE POLAR OPTION LINE IS NOT A NUMBER", asRead);
        at = end;
    }
    Options read = state.options;
    for (int k = 1; k <= std::min(count, 7); ++k) {
        const double v = values(k);
        switch (k) {
            case 1: read.IWFLB = truncateToInt(v); break;
            case 2: read.IBET = truncateToInt(v); break;
            case 3: read.IGAM = truncateToInt(v); break;
            case 4: read.ATOL = v; break;
            case 5: read.MAXITU = truncateToInt(v); break;
            case 6: read.MAXITA = truncateToInt(v); break;
            case 7: read.BTOL = v; break;
        }
    }
    checkRange("IWFLB", read.IWFLB, 0, 3, asRead);
    checkRange("IBET", read.IBET, -3, 1, asRead);
    checkRange("IGAM", read.IGAM, 0, 4, asRead);
    state.options = read;
}

void writeOptions(const Options& o, int IBET) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line("  NFREQ=" + I(3, 3) + "  IWFLB=" + I(o.IWFLB, 3) + "  IBET=" + I(IBET, 3) + "  IGAM=" + I(o.IGAM, 3));
    out.line("  ATOL=" + D(o.ATOL, 12, 5) + "  BTOL=" + D(o.BTOL, 12, 5) + "    MAXITU=" + I(o.MAXITU, 5) +
             "    MAXITA=" + I(o.MAXITA, 5));
}

void writeEnergyHeading(double E) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    if (E < STATIC_LIMIT) {
        out.line(" " + std::string(65, '*'));
        out.line(" CALCULATION OF STATIC FIELD QUANTITIES");
        out.line(" " + std::string(65, '*'));
        return;
    }
    out.line(" " + std::string(70, '*'));
    out.line(" CALCULATION FOR A FREQUENCY OF " + F(E, 10, 5) + " EV  =" + F(E / EV_PER_HARTREE_RESPONSE, 14, 5) +
             " A.U. ");
    out.line(X(18) + "WAVELENGTH OF " + F(EV_NANOMETRE / E, 10, 2) + " NM  =" + F(E * WAVENUMBER_PER_EV, 14, 5) +
             " CM(-1)");
    out.line(" " + std::string(70, '*'));
}

}  // namespace

}  // namespace quorb
