// DERIV: the derivatives of the heat of formation with respect to the optimisation variables:
// Cartesian derivatives (DCART, or the relaxed ones of DERNVO for a wavefunction not variational
// in its orbitals), the chain rule through a finite-difference Jacobian (JCARIN), the full-SCF
// correction of non-variational wavefunctions under "NOANCI" (DERITR), the correction by outside
// ("AIDER") derivatives read from the deck, the linear-angle check, and the cosine between
// successive gradients.
// Owns GRAVEC, ERRFN, GENRAL, XYZGRA (filled through DCART or DERNVO). Writes OKMANY ("AIDER"), GEOM
// (through SYMTRY, JCARIN and DERITR), WORK3 (the Jacobian), unit DECK_UNIT ("AIDER" re-opens
// the deck). Reads GEOVAR, GEOKST, GEOSYM, MOLKST, EULER, NUMCAL, KEYWRD, ERRFN_RESTORE.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"
#include "numeric/numeric.hpp"
#include "optimize/gradient_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

constexpr int MAX_AIDER_SEARCH_LINES = 1000;

struct DerivState {
    // per job
    JobMark job;
    bool restart = false;
    bool debug = false;
    bool precise = false;
    bool cartesian = false;
    bool geometryAccepted = false;
    bool configurationInteraction = false;
    bool singleScf = false;
    bool aider = false;
    bool noAnalyticCi = false;
    bool solventOrPolymer = false;
    double fullScfThreshold = 0.01;  // kcal/mol per Angstrom or radian
    bool nonVariational = false;
    double jacobianStep = 1.0e-7;
    Vec<double, MAX_VARIABLES> outsideDerivatives;  // per variable, kcal/mol per unit
    bool aiderFirstCall = true;
    bool relaxedNoticeDone = false;
    // per call
    Mat<double, 3, MAX_ATOMS> geometryCopy;
};
DerivState state;

void prepareJob();
void readOutsideDerivatives();
void printGeometry(ConstMatView geometry);
void checkLinearAngles(ConstVecView gradient, int nvar);
void printValues(ConstVecView values, int count);

}  // namespace

void DERIV(ConstMatView geometry, VecView gradient) {
    const GeovarRecord& var = GEOVAR;
    const GeokstRecord& geo = GEOKST;
    const MolkstRecord& mol = MOLKST;
    GenralRecord& gen = GENRAL;
    ErrfnRecord& err = ERRFN;
    XyzgraRecord& xyz = XYZGRA;
    if (state.job.firstInJob()) prepareJob();
    const int nvar = var.variableCount;
    if (nvar <= 0) return;
    QUORB_BOUNDS(nvar <= MAX_VARIABLES);

    if (state.debug) printGeometry(geometry);

    // The previous gradient and the variables as the geometry holds them.
    double previousSquares = 0.0;
    for (int i = 1; i <= nvar; ++i) {
        gen.previousGradient(i) = gradient(i);
        previousSquares += gradient(i) * gradient(i);
        gen.workVariables(i) = geometry(var.variableLocation(2, i), var.variableLocation(1, i));
    }
    const double previousNorm = std::sqrt(previousSquares);

    // Which route: the relaxed derivatives of a non-variational wavefunction, or the ordinary
    // Cartesian derivatives, with the full-SCF correction near convergence for a non-variational
    // wavefunction under "NOANCI".
    const bool allOccupied = mol.systemOrbitalCount == mol.filledPlusPartlyFilledLevels;
    bool relaxed = state.nonVariational && !(state.noAnalyticCi || allOccupied);
    bool fullScf = state.nonVariational && (state.noAnalyticCi || allOccupied) &&
                   (previousNorm < state.fullScfThreshold || state.singleScf);
    if (relaxed && state.solventOrPolymer) {
        // Choice: the relaxed derivatives know neither the solvent terms nor the image cells; the
        // full-SCF differences give the exact gradient of such a wavefunction at every call.
        relaxed = false;
        fullScf = true;
        if (!state.relaxedNoticeDone) {
            state.relaxedNoticeDone = true;
            listing().line(" RELAXED C.I. DERIVATIVES ARE NOT AVAILABLE WITH THE SOLVENT MODEL OR A POLYMER:"
                           " FULL SCF DERIVATIVES ARE USED INSTEAD");
        }
    }

    // Cartesian coordinates of the geometry, then the Cartesian derivatives.
    if (GEOSYM.dependencyCount != 0) SYMTRY();
    const int atomColumns = std::clamp(geo.atomCount, 0, MAX_ATOMS);
    for (int a = 1; a <= atomColumns; ++a)
        for (int c = 1; c <= 3; ++c) state.geometryCopy(c, a) = geometry(c, a);
    GMETRY(state.geometryCopy, gen.workCoordinates);
    if (relaxed) {
        if (state.debug) listing().line(" DOING ANALYTICAL C.I. DERIVATIVES");
        DERNVO(gen.workCoordinates, xyz.view());
    } else {
        if (state.debug) listing().line(" DOING VARIATIONALLY OPIMIZED DERIVATIVES");
        DCART(gen.workCoordinates, xyz.view());
    }

    // Chain rule: gradient = Jacobian x Cartesian derivatives / step.
    double step = state.jacobianStep;
    int columns = 0;
    JCARIN(gen.workCoordinates, gen.workVariables, step, state.precise, WORK3.view(), columns);
    WORK3.halfIntegralsOfScf = 0;  // the Jacobian has taken the store
    MXM(ConstVecView(WORK3.view().ptr(), nvar * columns), nvar, ConstVecView(xyz.view().ptr(), columns), columns,
        gradient, 1);
    const double factor = (state.precise ? 0.5 : 1.0) / step;
    for (int i = 1; i <= nvar; ++i) gradient(i) *= factor;

    if (EULER.translationCount == 0 && !state.cartesian && !state.geometryAccepted &&
        nvar >= 3 * mol.realAtomCount - 6)
        checkLinearAngles(gradient, nvar);

    if (fullScf) {
        if (state.debug) listing().line("DOING FULL SCF DERIVATIVES");
        DERITR(err.scfDerivatives, GEOM.geometry);
        for (int i = 1; i <= nvar; ++i) err.scfDerivatives(i) -= gradient(i);
    }

    double gg = 0.0, gp = 0.0, pp = 0.0;
    for (int i = 1; i <= nvar; ++i) {
        gg += gradient(i) * gradient(i);
        gp += gradient(i) * gen.previousGradient(i);
        pp += gen.previousGradient(i) * gen.previousGradient(i);
    }
    GRAVEC.gradientCosine = gp / std::sqrt(gg * pp + 1e-20);

    for (int i = 1; i <= nvar; ++i) gradient(i) += err.scfDerivatives(i);

    if (state.aider) {
        if (state.aiderFirstCall && !state.restart) {
            for (int i = 1; i <= nvar; ++i) err.aiderCorrection(i) = -state.outsideDerivatives(i) - gradient(i);
            state.aiderFirstCall = false;
        }
        for (int i = 1; i <= nvar; ++i) gradient(i) += err.aiderCorrection(i);
    }

    if (state.debug) {
        TextFile& out = listing();
        out.line(" GRADIENTS");
        printValues(ConstVecView(gradient.ptr(), nvar), nvar);
        if (fullScf) {
            out.line(" ERROR FUNCTION");
            printValues(err.scfDerivatives, nvar);
        }
        out.line(" COSINE OF SEARCH DIRECTION =" + F(GRAVEC.gradientCosine, 30, 6));
    }
}

namespace {

void prepareJob() {
    const MolkstRecord& mol = MOLKST;
    state.restart = keyword("RESTART");
    state.debug = keyword("DERIV");
    state.precise = keyword("PREC");
    state.cartesian = keyword(" XYZ");
    state.geometryAccepted = keyword("GEO-OK");
    state.configurationInteraction = keyword("C.I.");
    state.singleScf = keyword("1SCF");
    state.aider = keyword("AIDER");
    state.noAnalyticCi = keyword("NOANCI");
    state.solventOrPolymer = keyword("EPS=") || EULER.translationCount != 0;

    // Deliberate: nothing of an earlier job carries over: the outside correction is formed anew,
    // and the full-SCF correction is kept only when a restart reader put it back in this job.
    state.outsideDerivatives.fill(0.0);
    state.aiderFirstCall = true;
    state.relaxedNoticeDone = false;
    ERRFN.aiderCorrection.fill(0.0);
    if (!state.restart || !ERRFN_RESTORE.restored.inThisJob()) ERRFN.scfDerivatives.fill(0.0);

    if (state.aider && !state.restart) readOutsideDerivatives();

    state.fullScfThreshold = state.precise ? 1e-4 : 0.01;
    const double f = mol.partlyFilledOccupancy;
    state.nonVariational = state.configurationInteraction ||
                           (mol.filledPlusPartlyFilledLevels > mol.doublyOccupiedLevels && f != 0.0 && f != 2.0);
    state.jacobianStep = std::pow(10.0, -7);
}

[[noreturn]] void aiderLineMissing() {
    stopWithLines({"", "", " KEYWORD \"AIDER\" SPECIFIED, BUT NOT", " PRESENT AFTER Z-MATRIX.  JOB STOPPED"});
}

// Splits a deck line into the numbers of a free-format read; false at the first item that is not
// a number. A blank field reads as nothing, so it adds no value.
bool takeNumbers(const std::string& line, Vec<double, MAX_VARIABLES>& values, int& have, int count) {
    std::string text = line.substr(0, std::min<size_t>(line.size(), DECK_LINE_LENGTH));
    for (char& ch : text)
        if (ch == ',' || ch == '\t') ch = ' ';
    size_t at = 0;
    while (have < count) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string::npos) return true;
        const size_t end = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, end - at);
        at = end;
        for (char& ch : word)
            if (ch == 'D' || ch == 'd') ch = 'E';
        char* stop = nullptr;
        const double value = std::strtod(word.c_str(), &stop);
        if (stop == word.c_str() || *stop != '\0' || !std::isfinite(value)) return false;
        values(++have) = value;
    }
    return true;
}

// The derivatives of an outside calculation, read from the deck file after the line that holds
// "AIDER", and their share of each variable.
void readOutsideDerivatives() {
    const GeokstRecord& geo = GEOKST;
    const GeovarRecord& var = GEOVAR;
    const GeosymRecord& sym = GEOSYM;
    TextFile& out = listing();

    // The deck file itself replaces the deck copy for all further reading, and ends the run
    // after this job.
    TextFile& deck = unit(DECK_UNIT);
    deck.close();
    const std::string path = pathOf("FOR005");
    if (!deck.open(path, OpenMode::ReadExisting))
        stopWithLines({"", "", " THE DECK FILE CANNOT BE OPENED AGAIN TO READ THE \"AIDER\" DERIVATIVES"});
    OKMANY.moreJobsAllowed = false;

    std::string line;
    for (int k = 1; k <= 3; ++k)
        if (!deck.readLine(line)) aiderLineMissing();
    bool found = false;
    for (int k = 1; k <= MAX_AIDER_SEARCH_LINES && !found; ++k) {
        if (!deck.readLine(line)) aiderLineMissing();
        line = line.substr(0, std::min<size_t>(line.size(), DECK_LINE_LENGTH));
        for (char& ch : line) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        found = line.find("AIDER") != std::string::npos;
    }
    if (!found) aiderLineMissing();

    const int count = geo.atomCount <= 2 ? 1 : 3 * geo.atomCount - 6;
    Vec<double, MAX_VARIABLES> outside;
    int have = 0;
    while (have < count) {
        if (!deck.readLine(line) || !takeNumbers(line, outside, have, count)) {
            out.line("");
            out.line("");
            out.line("  FAULT IN READ OF AB INITIO DERIVATIVES");
            out.line("  DERIVATIVES READ IN ARE AS FOLLOWS");
            std::string text;
            for (int k = 1; k <= count; ++k) {
                text += F(outside(k), 12, 6);
                if (k % 6 == 0 || k == count) {
                    out.line(text);
                    text.clear();
                }
            }
            stopRun(STATUS_ERROR);
        }
    }
    out.line("");
    out.line(" AB-INITIO DERIVATIVES IN KCAL/MOL/(ANGSTROM OR RADIAN)");
    out.line("");
    const auto printFive = [&](ConstVecView values, int n) {
        std::string text;
        for (int k = 1; k <= n; ++k) {
            text += F(values(k), 12, 6);
            if (k % 5 == 0 || k == n) {
                out.line(text);
                text.clear();
            }
        }
    };
    printFive(outside, count);

    // Each variable takes the entry of its coordinate in Z-matrix order.
    const int nvar = var.variableCount;
    for (int i = 1; i <= nvar; ++i) {
        const int a = var.variableLocation(1, i), c = var.variableLocation(2, i);
        const int entry = a > 3 ? 3 * a + c - 9 : a == 3 ? c + 1 : a == 2 ? 1 : 0;
        // Deliberate: a variable of atom 1 (or outside the list) has no outside value.
        state.outsideDerivatives(i) = entry >= 1 && entry <= count ? outside(entry) : 0.0;
    }
    out.line("");
    out.line(" AB-INITIO DERIVATIVES FOR VARIABLES");
    out.line("");
    printFive(state.outsideDerivatives, nvar);

    if (sym.dependencyCount != 0) {
        for (int i = 1; i <= nvar; ++i) {
            const int a = var.variableLocation(1, i), c = var.variableLocation(2, i);
            const double value = state.outsideDerivatives(i);
            for (int k = 1; k <= sym.dependencyCount; ++k)
                if (sym.referenceAtom(k) == a && (sym.symmetryFunction(k) == c || (c == 3 && sym.symmetryFunction(k) == 14)))
                    state.outsideDerivatives(i) += value;
        }
        out.line("");
        out.line(" AB-INITIO DERIVATIVES AFTER SYMMETRY WEIGHTING");
        out.line("");
        printFive(state.outsideDerivatives, nvar);
    }
}

void printGeometry(ConstMatView geometry) {
    TextFile& out = listing();
    out.line(" GEO AT START OF DERIV");
    const int atoms = std::clamp(GEOKST.atomCount, 0, MAX_ATOMS);
    for (int a = 1; a <= atoms; ++a) out.line(F(geometry(1, a), 19, 5) + F(geometry(2, a), 12, 5) + F(geometry(3, a), 12, 5));
}

// A linear bond angle leaves the internal derivatives blind to forces that the Cartesian ones
// show; the run stops with advice when the two disagree that way.
void checkLinearAngles(ConstVecView gradient, int nvar) {
    const GeovarRecord& var = GEOVAR;
    const MolkstRecord& mol = MOLKST;
    const XyzgraRecord& xyz = XYZGRA;
    double S = 0.0;
    for (int i = 1; i <= nvar; ++i) S += gradient(i) * gradient(i);
    double C = 0.0;
    for (int k = 1; k <= 3 * mol.realAtomCount; ++k) C += xyz.cartesianGradient(k) * xyz.cartesianGradient(k);
    if (!(S < 2.0 && std::max(4.0 * S, 4.0) < C)) return;
    for (int i = 1; i <= nvar; ++i) {
        const int atom = var.variableLocation(1, i);
        if (var.variableLocation(2, i) != 2 || atom <= 3) continue;
        const double value = GENRAL.workVariables(i);
        // Deliberate: pi to four digits for the division and to eight for the product.
        const int N = truncateToInt(value / PI_FOUR_DIGITS);
        if (std::fabs(value - N * PI_SHORT) >= 0.005) continue;
        TextFile& out = listing();
        out.line("");
        out.line("");
        out.line(" INTERNAL COORDINATE DERIVATIVES DO NOT REFLECT");
        out.line(" CARTESIAN COORDINATE DERIVATIVES");
        out.line(" TO CORRECT ERROR, INCREASE DIHEDRAL OF ATOM" + I(atom, 3) + " BY 90 DEGREES");
        out.line("");
        out.line("");
        out.line("     CURRENT GEOMETRY");
        GEOUT(LISTING_UNIT);
        stopRun(STATUS_ERROR);
    }
}

void printValues(ConstVecView values, int count) {
    std::string text;
    for (int k = 1; k <= count; ++k) {
        text += F(values(k), 8, 3);
        if (k % 10 == 0 || k == count) {
            listing().line(text);
            text.clear();
        }
    }
}

}  // namespace
}  // namespace quorb
