// WRITMO: the final results of a calculation: closing lines, energies, gradient, ionisation
// potential, electron counts, weight and time, the final geometry and its derivatives,
// interatomic distances, orbital energies or vectors, charges and dipole, Cartesian coordinates,
// the keyword sections and analyses, then the density file, the Mulliken analysis and graphics
// file, the archive and the log summary. The analyses leave the SCF records as they found them
// (the spin print's rebuild of alphaDensity apart). After a failed SCF it prints the heading, the
// advice and the geometry and stops the run.
// Writes MESAGE (codes 0 and below 1 raised), GEOVAR (values refreshed from the geometry),
// GRADNT (gradientNorm), VECTOR (orbital energies outside the window cleared), DENSTY
// (alphaDensity holds the spin density during the spin print, then totalDensity - betaDensity),
// NUMSCF (scfCount cleared), SCRACH (the distances, the sigma-pi matrix), WORK1 (the bands of " K="),
// DROHF, LAST (3 before the C.I. print). Reads
// KEYWRD, TITLES, GEOKST, GEOM, GEOSYM, PATH, XYZGRA, EULER, ISEPS, MOLKST, ATMASS, CORE, ELEMTS,
// ELECT, ENUCLR, FOKMAT, HMATRX, RJKS, SYMRES, NUMCAL.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/ci.hpp"
#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/datetime.hpp"
#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/pending.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "common/symmetry.hpp"
#include "common/version.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "numeric/numeric.hpp"
#include "optimize/optimize.hpp"
#include "properties/properties.hpp"
#include "results/analyses.hpp"
#include "results/archive.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr int MESSAGE_LENGTH = 58;

const char* const SCF_MESSAGES[2] = {
    " SCF FIELD WAS ACHIEVED",
    "  ++++----**** FAILED TO ACHIEVE SCF. ****----++++",
};
const char* const OPTIMISER_MESSAGES[16] = {
    " 1SCF WAS SPECIFIED, SO BFGS WAS NOT USED",
    " GRADIENTS WERE INITIALLY ACCEPTABLY SMALL",
    " HERBERTS TEST WAS SATISFIED IN BFGS",
    " THE LINE MINIMIZATION FAILED TWICE IN A ROW.   TAKE CARE!",
    " BFGS FAILED DUE TO COUNTS EXCEEDED. TAKE CARE!",
    " PETERS TEST WAS SATISFIED IN BFGS OPTIMIZATION",
    " THIS MESSAGE SHOULD NEVER APPEAR, CONSULT A PROGRAMMER!!",
    " GRADIENT TEST NOT PASSED, BUT FURTHER WORK NOT JUSTIFIED",
    " A FAILURE HAS OCCURRED, TREAT RESULTS WITH CAUTION!!",
    " GEOMETRY OPTIMIZED USING NLLSQ. GRADIENT NORM MINIMIZED",
    " GEOMETRY OPTIMIZED USING POWSQ. GRADIENT NORM MINIMIZED",
    " CYCLES EXCEEDED, GRADIENT NOT FULLY MINIMIZED IN NLLSQ",
    " 1SCF RUN AFTER RESTART.  GEOMETRY MIGHT NOT BE OPTIMIZED",
    " HEAT OF FORMATION MINIMIZED IN ONE LINE SEARCH",
    " GEOMETRY OPTIMISED USING EIGENVECTOR FOLLOWING (EF).",
    " EF-OPTIMIZED GEOMETRY.  NUMBER OF -VE ROOTS INCORRECT",
};

// Kept across calls: the spin values of the last call that computed them (the summary of a
// later restricted call of the run still prints them).
struct ListingState {
    double sz = 0.0;
    double s2 = 0.0;
};
ListingState state;

// The settings and the results of one call, in the order the steps make them.
struct Call {
    SummaryValues summary;
    bool unrestricted = false;
    bool gradientRequested = false;
    bool cartesianInput = false;
    std::string prefix;      // heading prefix: blanks or "ALPHA"
    std::string labels[3];   // type labels of the three coordinates
    Mat<double, 3, MAX_ATOMS> coordinates;  // Cartesian coordinates of the real atoms
    Vec<double, MAX_ATOMS> electronDensity;
    Vec<double, MAX_ATOMS> netCharge;
};

void prepare(Call& c);
void writeHeader(const Call& c);
[[noreturn]] void stopAfterScfFailure();
void writeEnergies(Call& c);
void writeStationaryOrReaction(Call& c);
double cartesianGradientSquares();
void writeIonizationPotential(Call& c);
void writeElectronCounts(const Call& c);
void writeWeightAndTime(Call& c);
void refreshGeometry(Call& c);
void writeFinalPoint(const Call& c);
int molecularCharge();
void writeDistances(const Call& c);
void clearWildOrbitalEnergies();
void writeOrbitals(Call& c);
void writeChargesAndDipole(Call& c);
void writeCartesianCoordinates(const Call& c);
void writeKeywordSections(Call& c);
void writeSpin();
void writeConfigurationInteraction(const Call& c);
void writeEightPerLine(TextFile& out, ConstVecView values, int count);
std::string symbolOf(int el);

}  // namespace

void WRITMO(double& jobStartTime, double& heat) {
    const MolkstRecord& mol = MOLKST;
    const int N = mol.systemOrbitalCount;
    Call c;
    c.summary.jobStartTime = jobStartTime;
    c.summary.heat = heat;

    prepare(c);
    writeHeader(c);
    if (MESAGE.scfMessage == 2) stopAfterScfFailure();
    // Energies, gradient, ionisation potential, counts, weight and time.
    writeEnergies(c);
    writeStationaryOrReaction(c);
    writeIonizationPotential(c);
    writeElectronCounts(c);
    writeWeightAndTime(c);
    // The final geometry: variables, derivatives, the table, the distances.
    refreshGeometry(c);
    if (c.summary.printGradient) writeFinalPoint(c);
    c.summary.charge = molecularCharge();
    for (int k = 1; k <= 4; ++k) listing().line("");
    GEOUT(1);
    if (!keyword(" NOINTER")) writeDistances(c);
    // Orbitals, charges and dipole, Cartesian coordinates, the keyword sections.
    clearWildOrbitalEnergies();
    if (N > 0) writeOrbitals(c);
    writeChargesAndDipole(c);
    if (!keyword(" NOXYZ")) writeCartesianCoordinates(c);
    if (N > 0) writeKeywordSections(c);
    // What outlives the run: density file, C.I. print, archive, summaries.
    const std::vector<std::string> formula = empiricalFormula();
    if (keyword(" DENOUT")) writeDensityFile(c.unrestricted);
    writeConfigurationInteraction(c);
    if (keyword(" MULLIK") || keyword(" GRAPH")) mullikenSection();
    openArchiveForJob();
    if (keyword("GREENF")) GREENF();
    c.summary.sz = state.sz;
    c.summary.s2 = state.s2;
    writeSummary(ARCHIVE_UNIT, c.summary, formula);
    if (!keyword(" NOLOG")) {
        TextFile& log = unit(LOG_UNIT);
        // Choice: the job reader opens the log; a run that reached the results without it (a
        // caller of its own) opens it here as the reader would for the first job.
        if (!log.isOpen() && !log.open(pathOf("FOR011"), OpenMode::Replace))
            stopWithLines({" THE LOG FILE CANNOT BE OPENED", " " + log.error()});
        writeSummary(LOG_UNIT, c.summary, formula);
    }
    NUMSCF.scfCount = 0;
}

std::string scfMessageText(int scfMessage) {
    if (scfMessage < 1 || scfMessage > 2) return {};
    return padRight(SCF_MESSAGES[scfMessage - 1], MESSAGE_LENGTH);
}

// Choice: a code without an entry (-1, the time-out of an optimiser, reaches here only through a
// driver that does not test it) prints no closing line.
std::string optimiserMessageText(int optimiserMessage) {
    if (optimiserMessage < 1 || optimiserMessage > 16) return {};
    return padRight(OPTIMISER_MESSAGES[optimiserMessage - 1], MESSAGE_LENGTH);
}

namespace {

// Flags, method name, date, coordinate labels and the gradient norm.
void prepare(Call& c) {
    const GeovarRecord& var = GEOVAR;
    GradntRecord& grad = GRADNT;
    SummaryValues& s = c.summary;

    prepareArchiveName();
    if (MESAGE.optimiserMessage == 0) MESAGE.optimiserMessage = 7;
    c.unrestricted = keyword(" UHF");
    c.gradientRequested = keyword(" GRAD") && var.variableCount > 0;
    s.unrestricted = c.unrestricted;
    s.configurationInteraction = keyword(" C.I.");
    if (keyword(" MINDO"))
        s.methodName = "MINDO/3";
    else if (keyword(" AM1"))
        s.methodName = "  AM1  ";
    else if (keyword(" PM3"))
        s.methodName = "  PM3  ";
    else
        s.methodName = " MNDO  ";
    s.date = dateText();
    c.prefix = c.unrestricted ? "ALPHA" : "     ";

    c.cartesianInput = GEOKST.bondPartner(1) == 99;
    if (c.cartesianInput) {
        s.angleFactor = 1.0;
        c.labels[0] = "CARTESIAN X";
        c.labels[1] = "CARTESIAN Y";
        c.labels[2] = "CARTESIAN Z";
    } else {
        s.angleFactor = DEGREES_PER_RADIAN;
        c.labels[0] = "BOND       ";
        c.labels[1] = "ANGLE      ";
        c.labels[2] = "DIHEDRAL   ";
    }
    grad.gradientNorm = 0.0;
    if (var.variableCount > 0)
        grad.gradientNorm = std::sqrt(DOT(grad.gradient, grad.gradient, var.variableCount));
}

// The rule, the job's text lines, the closing lines, the method and the version.
void writeHeader(const Call& c) {
    TextFile& out = listing();
    MesageRecord& msg = MESAGE;
    std::string rule = " ----";
    for (int k = 1; k <= 15; ++k) rule += "-----";
    out.line("");
    out.line(rule);
    WRTTXT(LISTING_UNIT);
    out.line("");
    out.line("");
    const std::string optimiserText = optimiserMessageText(msg.optimiserMessage);
    if (!optimiserText.empty()) out.line(X(4) + A(optimiserText, MESSAGE_LENGTH));
    if (msg.scfMessage < 1) msg.scfMessage = 1;
    const std::string scfText = scfMessageText(msg.scfMessage);
    if (!scfText.empty()) out.line(X(4) + A(scfText, MESSAGE_LENGTH));
    out.line("");
    out.line("");
    out.line(X(30) + A(c.summary.methodName, 7) + "  CALCULATION");
    out.line(X(55) + "VERSION " + F(PROGRAM_VERSION, 5, 2));
    out.line(X(55) + A(c.summary.date, 24));
}

// A failed SCF: no results, only advice and the geometry; nothing goes to the archive, the log
// or the density file.
void stopAfterScfFailure() {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(" FOR SOME REASON THE SCF CALCULATION FAILED.");
    out.line(" THE RESULTS WOULD BE MEANINGLESS, SO WILL NOT BE PRINTED.");
    out.line(" TRY TO FIND THE REASON FOR THE FAILURE BY USING \"PL\".");
    out.line(" CHECK YOUR GEOMETRY AND ALSO TRY USING SHIFT OR PULAY. ");
    GEOUT(1);
    stopRun(STATUS_ERROR);
}

void writeEnergies(Call& c) {
    TextFile& out = listing();
    const bool noPath = PATH.pathAtom == 0;
    const double E = ELECT.electronicEnergy;
    const double C = ENUCLR.coreRepulsion;
    for (int k = 1; k <= 4; ++k) out.line("");
    out.line(X(10) + "FINAL HEAT OF FORMATION =" + F(c.summary.heat, 17, 5) + " KCAL");
    if (noPath) {
        out.line("");
        out.line("");
    }
    out.line(X(10) + "TOTAL ENERGY            =" + F(E + C, 17, 5) + " EV");
    out.line(X(10) + "ELECTRONIC ENERGY       =" + F(E, 17, 5) + " EV");
    out.line(X(10) + "CORE-CORE REPULSION     =" + F(C, 17, 5) + " EV");
    if (ISEPS.solventRequested) {
        double dielectric = 0.0;
        DIELEN(dielectric);
        out.line(X(10) + "DIELECTRIC ENERGY       =" + F(dielectric, 17, 5) + " EV");
    }
    if (noPath) out.line(" ");
    c.summary.printGradient = GRADNT.gradientNorm > 2.0 || c.gradientRequested;
    if (c.summary.printGradient) out.line(X(10) + "GRADIENT NORM           =" + F(GRADNT.gradientNorm, 17, 5));
}

// Without a reaction coordinate: the warning when the Cartesian forces are large although the
// variables' gradient is small. With one: its value and the derivative along it.
void writeStationaryOrReaction(Call& c) {
    TextFile& out = listing();
    const MolkstRecord& mol = MOLKST;
    const PathRecord& path = PATH;
    GeovarRecord& var = GEOVAR;
    SummaryValues& s = c.summary;

    if (path.pathAtom == 0) {
        s.reactionCoordinate = false;
        if (keyword(" AIDER") || (keyword("1SCF") && !keyword("GRAD"))) return;
        const double norm = GRADNT.gradientNorm;
        const double squares = cartesianGradientSquares();
        if (squares > std::max(4.0 * norm * norm, 16.0) && norm < 2.0 &&
            mol.doublyOccupiedLevels == mol.filledPlusPartlyFilledLevels && EULER.translationCount == 0) {
            out.line(" WARNING -- GEOMETRY IS NOT AT A STATIONARY POINT");
            s.stationaryWarning = true;
        }
        return;
    }

    s.reactionCoordinate = true;
    const int savedAtom = var.variableLocation(1, 1);
    const int savedCoordinate = var.variableLocation(2, 1);
    const int savedCount = var.variableCount;
    var.variableLocation(1, 1) = path.pathAtom;
    var.variableLocation(2, 1) = path.pathCoordinate;
    var.variableCount = 1;
    s.reactionValue = GEOM.geometry(path.pathCoordinate, path.pathAtom);
    Vec<double, MAX_VARIABLES> derivative;
    derivative(1) = 0.0;
    DERIV(GEOM.geometry, derivative);
    s.reactionGradient = derivative(1);
    var.variableLocation(1, 1) = savedAtom;
    var.variableLocation(2, 1) = savedCoordinate;
    var.variableCount = savedCount;

    s.reactionInAngstrom = path.pathCoordinate == 1 || c.cartesianInput;
    if (s.reactionInAngstrom) {
        out.line(X(10) + "FOR REACTION COORDINATE =" + F(s.reactionValue, 17, 5) + " ANGSTROMS");
        s.reactionUnit = " KCAL/ANGSTROM";
    } else {
        out.line(X(10) + "FOR REACTION COORDINATE =" + F(s.reactionValue * s.angleFactor, 17, 5) + " DEGREES");
        s.reactionUnit = " KCAL/RADIAN  ";
    }
    out.line(X(10) + "REACTION GRADIENT       =" + F(s.reactionGradient, 17, 5) + A(s.reactionUnit, 14));
}

double cartesianGradientSquares() {
    const int count = 3 * std::min(MOLKST.realAtomCount, MAX_CARTESIAN_SLOTS);
    const XyzgraRecord& xyz = XYZGRA;
    double c = 0.0;
    for (int k = 1; k <= count; ++k) c += xyz.cartesianGradient(k) * xyz.cartesianGradient(k);
    return c;
}

// The ionisation potential from the highest occupied level (Koopmans), half the Coulomb
// integral added for one half-filled level.
void writeIonizationPotential(Call& c) {
    const MolkstRecord& mol = MOLKST;
    const VectorRecord& vec = VECTOR;
    const int N = mol.systemOrbitalCount;
    const auto level = [&](const Vec<double, MAX_ORBITALS>& e, int k) { return k >= 1 && k <= N ? e(k) : 0.0; };
    double ip = 0.0;
    if (mol.alphaElectronCount > 0) {
        double highest = level(vec.alphaEnergies, mol.alphaElectronCount);
        if (mol.betaElectronCount > 0) highest = std::max(highest, level(vec.betaEnergies, mol.betaElectronCount));
        ip = -highest;
    } else if (mol.electronCount == 1) {
        ip = -level(vec.alphaEnergies, 1);
    } else if (mol.electronCount > 1) {
        const int nd = mol.doublyOccupiedLevels;
        const int ns = mol.filledPlusPartlyFilledLevels;
        if (nd >= 1 && ns >= 1)
            ip = -std::max(level(vec.alphaEnergies, nd), level(vec.alphaEnergies, ns));
        else if (nd >= 1 || ns >= 1)
            ip = -level(vec.alphaEnergies, std::max(nd, ns));
    }
    if (mol.filledPlusPartlyFilledLevels - mol.doublyOccupiedLevels == 1) ip += 0.5 * RJKS.activeCoulomb(1, 1);
    c.summary.ionizationPotential = ip;
    if (std::abs(ip) > 1.0e-5) listing().line(X(10) + "IONIZATION POTENTIAL    =" + F(ip, 17, 5));
}

void writeElectronCounts(const Call& c) {
    TextFile& out = listing();
    const MolkstRecord& mol = MOLKST;
    if (c.unrestricted) {
        out.line(X(10) + "NO. OF ALPHA ELECTRONS  =" + I(mol.alphaElectronCount, 11));
        out.line(X(10) + "NO. OF BETA  ELECTRONS  =" + I(mol.betaElectronCount, 11));
        return;
    }
    out.line(X(10) + "NO. OF FILLED LEVELS    =" + I(mol.doublyOccupiedLevels, 11));
    const int open = mol.filledPlusPartlyFilledLevels - mol.doublyOccupiedLevels;
    if (open != 0) out.line(X(10) + "AND NO. OF OPEN LEVELS  =" + I(open, 11));
}

void writeWeightAndTime(Call& c) {
    TextFile& out = listing();
    double weight = 0.0;
    for (int ia = 1; ia <= std::min(MOLKST.realAtomCount, MAX_ATOMS); ++ia) weight += ATMASS.atomMass(ia);
    c.summary.molecularWeight = weight;
    if (weight > 0.1) out.line(X(10) + "MOLECULAR WEIGHT        =" + F(weight, 11, 3));
    if (PATH.pathAtom == 0) {
        out.line("");
        out.line("");
    }
    out.line(X(10) + "SCF CALCULATIONS  =   " + I(NUMSCF.scfCount, 14));
    TIMOUT(LISTING_UNIT, elapsedJobTime(c.summary.jobStartTime));
}

// Symmetry relations applied, the variables taken from the geometry, Cartesian coordinates made.
void refreshGeometry(Call& c) {
    GeovarRecord& var = GEOVAR;
    if (GEOSYM.dependencyCount > 0) SYMTRY();
    for (int i = 1; i <= var.variableCount; ++i)
        var.variableValue(i) = GEOM.geometry(var.variableLocation(2, i), var.variableLocation(1, i));
    GMETRY(GEOM.geometry, c.coordinates);
}

void writeFinalPoint(const Call& c) {
    TextFile& out = listing();
    const GeovarRecord& var = GEOVAR;
    out.line("");
    out.line("");
    out.line("");
    out.line(X(7) + "FINAL  POINT  AND  DERIVATIVES");
    out.line("");
    out.line(std::string("   PARAMETER     ATOM    TYPE  ") + "          VALUE       GRADIENT");
    for (int i = 1; i <= var.variableCount; ++i) {
        const int atom = var.variableLocation(1, i);
        const int j = var.variableLocation(2, i);
        const bool angle = j >= 2;
        const double value = angle ? var.variableValue(i) * c.summary.angleFactor : var.variableValue(i);
        const std::string unitText = angle && !c.cartesianInput ? "KCAL/RADIAN  " : "KCAL/ANGSTROM";
        out.line(I(i, 7) + I(atom, 11) + X(1) + A(symbolOf(GEOKST.atomElement(atom)), 2) + X(4) +
                 A(c.labels[j - 1], 11) + F(value, 13, 6) + F(GRADNT.gradient(i), 13, 6) + X(2) + A(unitText, 13));
    }
}

// Deliberate: the charge is the core charges less the electron count. Counting the occupied
// levels (doubly occupied plus filled-and-partly-filled) is right only when each partly filled
// level holds one electron: a neutral closed shell with "C.I." would show a charge.
int molecularCharge() {
    const MolkstRecord& mol = MOLKST;
    double coreSum = 0.0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) coreSum += CORE.coreCharge(mol.realAtomElement(ia));
    return truncateToInt(0.5 + coreSum) - mol.electronCount;
}

void writeDistances(const Call& c) {
    const int n = std::min(MOLKST.realAtomCount, MAX_ATOMS);
    VecView distances = SCRACH.view();
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            double r2 = 0.0;
            for (int k = 1; k <= 3; ++k) {
                const double d = c.coordinates(k, i) - c.coordinates(k, j);
                r2 += d * d;
            }
            distances(packedIndex(i, j)) = std::sqrt(r2);
        }
    listing().line("");
    listing().line("");
    listing().line(X(10) + "  INTERATOMIC DISTANCES");
    VECPRT(distances, n);
}

// Orbital energies of an unconverged or degenerate diagonalisation are shown as 0.
void clearWildOrbitalEnergies() {
    VectorRecord& vec = VECTOR;
    const int N = std::min(MOLKST.systemOrbitalCount, MAX_ORBITALS);
    for (int k = 1; k <= N; ++k) {
        if (vec.alphaEnergies(k) < -999.0 || vec.alphaEnergies(k) > 1000.0) vec.alphaEnergies(k) = 0.0;
        if (vec.betaEnergies(k) < -999.0 || vec.betaEnergies(k) > 1000.0) vec.betaEnergies(k) = 0.0;
    }
}

// Point group and orbital labels, then the eigenvectors (" VECT") or the eigenvalues.
void writeOrbitals(Call& c) {
    TextFile& out = listing();
    VectorRecord& vec = VECTOR;
    const int N = MOLKST.systemOrbitalCount;
    const MatView alphaVectors = vec.alphaVectors(N);
    const MatView betaVectors = vec.betaVectors(N);
    SYMTRZ(c.coordinates, alphaVectors, N, N, false, true);
    out.line("");
    out.line("");
    out.line("      MOLECULAR POINT GROUP   :   " + A(SYMRES.pointGroupName.str(), 4));
    if (keyword("VECT")) {
        out.line("");
        out.line("");
        out.line(X(10) + A(c.prefix, 5) + " EIGENVECTORS  ");
        MATOU1(alphaVectors, vec.alphaEnergies, N, N, MAX_ORBITALS, 2);
        if (c.unrestricted) {
            out.line("");
            out.line("");
            out.line(X(10) + " BETA EIGENVECTORS  ");
            MATOU1(betaVectors, vec.betaEnergies, N, N, MAX_ORBITALS, 2);
        }
        return;
    }
    out.line("");
    out.line("");
    out.line(X(10) + A(c.prefix, 5) + "   EIGENVALUES");
    out.line("");
    writeEightPerLine(out, vec.alphaEnergies, N);
    if (c.unrestricted) {
        out.line("");
        out.line("");
        out.line(X(10) + " BETA EIGENVALUES ");
        writeEightPerLine(out, vec.betaEnergies, N);
    }
}

void writeChargesAndDipole(Call& c) {
    TextFile& out = listing();
    const MolkstRecord& mol = MOLKST;
    out.line("");
    out.line("");
    out.line(X(13) + " NET ATOMIC CHARGES AND DIPOLE " + "CONTRIBUTIONS");
    out.line("");
    out.line(X(8) + " ATOM NO.   TYPE          CHARGE        ATOM" + "  ELECTRON DENSITY");
    CHRGE(DENSTY.totalDensity, c.electronDensity);
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int el = mol.realAtomElement(ia);
        c.netCharge(ia) = CORE.coreCharge(el) - c.electronDensity(ia);
        out.line(I(ia, 12) + X(9) + A(symbolOf(el), 2) + X(4) + F(c.netCharge(ia), 13, 4) +
                 F(c.electronDensity(ia), 16, 4));
    }
    Vec<double, 3> dipoleVector;
    c.summary.totalDipole = DIPOLE(DENSTY.totalDensity, c.netCharge, c.coordinates, dipoleVector, 1);
}

void writeCartesianCoordinates(const Call& c) {
    TextFile& out = listing();
    const MolkstRecord& mol = MOLKST;
    out.line("");
    out.line("");
    out.line(X(10) + "CARTESIAN COORDINATES ");
    out.line("");
    out.line(X(4) + "NO." + X(7) + "ATOM" + X(15) + "X" + X(9) + "Y" + X(9) + "Z");
    out.line("");
    for (int ia = 1; ia <= mol.realAtomCount; ++ia)
        out.line(I(ia, 6) + X(8) + A(symbolOf(mol.realAtomElement(ia)), 2) + X(14) + F(c.coordinates(1, ia), 10, 4) +
                 F(c.coordinates(2, ia), 10, 4) + F(c.coordinates(3, ia), 10, 4));
}

// " K=": the bands of the Fock matrix (of each spin) and their density of states. The first
// atoms of the number given form one repeat unit; the work areas lie in WORK1: the unpacked
// matrix (at least the 501 values of the density of states) from its start, the bands in all
// that is left.
void bandSection(const Call& c) {
    TextFile& out = listing();
    const int N = MOLKST.systemOrbitalCount;
    const BandRequest request = readBandRequest(false);
    Work1Record& w = WORK1;
    constexpr int WORK1_SIZE = 8 * Work1Record::ARRAY;
    const int matrixSize = std::max(N * N, DOS_VALUES);
    VecView cellWork(w.workArea1.data, matrixSize);
    VecView bands(w.workArea1.data + matrixSize, WORK1_SIZE - matrixSize);
    if (c.unrestricted) out.line("  ALPHA BANDS");
    BRLZON(FOKMAT.alphaFock, cellWork, N, bands, request.cellOrbitals, request.step, 2);
    if (!c.unrestricted) return;
    out.line("  BETA BANDS");
    BRLZON(FOKMAT.betaFock, cellWork, N, bands, request.cellOrbitals, request.step, 2);
}

// The sections the keywords ask for, in their fixed order.
void writeKeywordSections(Call& c) {
    TextFile& out = listing();
    const int N = MOLKST.systemOrbitalCount;
    const DenstyRecord& den = DENSTY;

    if (keyword(" K=")) bandSection(c);
    if (keyword(" FOCK")) {
        out.line(" FOCK MATRIX IS ");
        VECPRT(FOKMAT.alphaFock, N);
    }
    if (keyword(" DENS")) {
        out.line("");
        out.line("");
        out.line(X(20) + " DENSITY MATRIX IS ");
        VECPRT(den.totalDensity, N);
    } else {
        out.line("");
        out.line("");
        out.line(X(10) + "ATOMIC ORBITAL ELECTRON POPULATIONS");
        out.line("");
        Vec<double, MAX_ORBITALS> diagonal;
        for (int i = 1; i <= N; ++i) diagonal(i) = den.totalDensity(packedIndex(i, i));
        writeEightPerLine(out, diagonal, N);
    }
    if (keyword(" PI")) sigmaPiSection();
    if (c.unrestricted) writeSpin();
    if (keyword(" BONDS")) bondsSection();
    if (keyword(" LOCAL")) localSection();
    if (keyword(" 1ELE")) {
        out.line(" FINAL ONE-ELECTRON MATRIX ");
        VECPRT(HMATRX.coreHamiltonian, N);
    }
    if (keyword(" ENPART"))
        ENPART(c.unrestricted, HMATRX.coreHamiltonian, DENSTY.alphaDensity, DENSTY.betaDensity, DENSTY.totalDensity,
               c.electronDensity, c.coordinates);
}

// Unrestricted: Sz and S**2 from the spin density, the spin populations or matrix, the hyperfine
// coefficients, then alphaDensity back to totalDensity - betaDensity.
void writeSpin() {
    TextFile& out = listing();
    const MolkstRecord& mol = MOLKST;
    DenstyRecord& den = DENSTY;
    const int N = mol.systemOrbitalCount;
    const int L = N * (N + 1) / 2;

    const double Sz = std::abs(mol.alphaElectronCount - mol.betaElectronCount) * 0.5;
    double S2 = Sz * Sz;
    for (int i = 1; i <= N; ++i) {
        for (int j = 1; j <= i; ++j) {
            const int ij = packedIndex(i, j);
            const double d = den.alphaDensity(ij) - den.betaDensity(ij);
            den.alphaDensity(ij) = d;
            S2 += d * d;
        }
        const double diagonal = den.alphaDensity(packedIndex(i, i));
        S2 -= 0.5 * diagonal * diagonal;
    }
    state.sz = Sz;
    state.s2 = S2;
    out.line("");
    out.line("");
    out.line(X(20) + "(SZ)    =" + F(Sz, 10, 6));
    out.line(X(20) + "(S**2)  =" + F(S2, 10, 6));

    const PackedView spin(den.alphaDensity.data, L);
    if (keyword(" SPIN")) {
        out.line("");
        out.line("");
        out.line(X(10) + "SPIN DENSITY MATRIX");
        VECPRT(spin, N);
    } else {
        out.line("");
        out.line("");
        out.line(X(10) + "ATOMIC ORBITAL SPIN POPULATIONS");
        out.line("");
        Vec<double, MAX_ORBITALS> diagonal;
        for (int i = 1; i <= N; ++i) diagonal(i) = spin(packedIndex(i, i));
        writeEightPerLine(out, diagonal, N);
    }

    if (keyword(" HYPERFINE")) {
        out.line("");
        out.line("");
        out.line(X(10) + "    HYPERFINE COUPLING COEFFICIENTS");
        out.line("");
        const int homo = mol.alphaElectronCount;
        std::string text;
        int onLine = 0;
        for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
            const int f = mol.firstOrbital(ia);
            double h = 0.0;
            // Deliberate: an atom without orbitals has no s spin density, and without alpha
            // electrons there is no highest occupied orbital: those terms are 0.
            if (f >= 1 && f <= mol.lastOrbital(ia) && f <= N) {
                h = spin(packedIndex(f, f)) * 0.3333333;
                if (homo >= 1 && homo <= N) {
                    const double s = VECTOR.alphaVectors(N)(f, homo);
                    h += 0.66666666 * s * s;
                }
            }
            text += X(2) + A(symbolOf(mol.realAtomElement(ia)), 2) + I(ia, 2) + F(h, 9, 5) + X(1);
            if (++onLine == 5) {
                out.line(text);
                text.clear();
                onLine = 0;
            }
        }
        if (onLine > 0) out.line(text);
    }

    for (int ij = 1; ij <= L; ++ij) den.alphaDensity(ij) = den.totalDensity(ij) - den.betaDensity(ij);
}

// The configuration-interaction print of an open shell or a C.I. job (" MECI", " ESR").
void writeConfigurationInteraction(const Call& c) {
    const MolkstRecord& mol = MOLKST;
    const double f = mol.partlyFilledOccupancy;
    const bool openShell = mol.doublyOccupiedLevels != mol.filledPlusPartlyFilledLevels && f != 2.0 && f != 0.0;
    if (!(c.summary.configurationInteraction || openShell || keyword(" SIZE"))) return;
    if (!(keyword(" MECI") || keyword(" ESR"))) return;
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + "MULTI-ELECTRON CONFIGURATION INTERACTION CALCULATION");
    out.line("");
    out.line("");
    LAST.finalCalculation = 3;
    // The repeated C.I. only prints; its energy was taken by the SCF.
    MECI(VECTOR.alphaEnergies, VECTOR.alphaVectors(MOLKST.systemOrbitalCount));
}

// Eight values to a line, each 10 columns wide with 5 decimals.
void writeEightPerLine(TextFile& out, ConstVecView values, int count) {
    std::string text;
    for (int k = 1; k <= count; ++k) {
        text += F(values(k), 10, 5);
        if (k % 8 == 0 || k == count) {
            out.line(text);
            text.clear();
        }
    }
}

std::string symbolOf(int el) {
    return el >= 1 && el <= ELEMENT_TABLE_SIZE ? ELEMTS.elementSymbol(el).str() : std::string("  ");
}

}  // namespace

}  // namespace quorb
