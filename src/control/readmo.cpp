// READMO: reads one job from the deck copy and leaves it ready for the method set-up: keyword and
// text lines (with the optional echo of the deck), the geometry in either input form or the
// previous job's geometry, the job header, the connectivity checks, the keyword echo, symmetry
// relations, optimisation variables, the reaction coordinate with its points or the grid
// coordinates, the text lines on the listing and the log, the printed geometry, the Cartesian
// coordinates and the point group. Ends the run itself at the end of the deck and on refusals.
// Writes GEOKST, GEOM, GEOVAR, GEOSYM, PATH, MESH, MOLKST (realAtomCount, realAtomElement),
// OKMANY, TITLES (leading blank), and through the routines it calls KEYWRD, TIMDMP, ATOMTX,
// ATMASS, SIMBOL, EULER, SYMRES. Reads ISTOPE, ELEMTS, NUMCAL.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/constants.hpp"
#include "common/datetime.hpp"
#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "common/symmetry.hpp"
#include "common/version.hpp"
#include "control/control.hpp"
#include "geometry/geometry.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr int MAX_ECHO_LINES = 1000;
constexpr double IDENTICAL_POINTS = 1.0E-5;        // Angstrom or radians

struct ReadmoState {
    // Kept across jobs (for "OLDGEO"): the flags of the last geometry, 1 optimise, 0 fixed,
    // -1 reaction coordinate, and the form it was read in.
    Mat<int, 3, MAX_ATOMS> optimisationFlags;
    bool internalCoordinates = true;
    // For the job: the Cartesian coordinates of the real atoms, Angstrom.
    Mat<double, 3, MAX_ATOMS> cartesian;
    // Stands in for the vectors of the point-group search, which classifies none here.
    Mat<double, MAX_ORBITALS, MAX_ORBITALS> vectorWork;
};
ReadmoState state;

// The unit constants of the job reader.
struct Units {
    double halfPi, degreesToRadians, radiansToDegrees;
};

bool isRealAtom(int el) { return el != DUMMY_ATOM && el != TRANSLATION_VECTOR; }
void echoDeck();
template <int N>
void insertLeadingBlank(FixedText<N>& text);
bool readGeometry(bool& retry, const Units& u);
void checkPolymerForForce();
void writeHeader();
void checkAtoms();
void makeVariables(bool& pending, double& unitFactor);
void reactionPath(double unitFactor);
void readPathPoints(double unitFactor);
void writeTextLines();
void printCartesian();
void pointGroup();
void coordinateSystem();

}  // namespace

void READMO() {
    const double halfPi = std::asin(1.0);
    const Units u{halfPi, 2.0 * std::asin(1.0) / 180.0, 90.0 / halfPi};
    GeokstRecord& geo = GEOKST;
    GeomRecord& g = GEOM;
    PathRecord& path = PATH;

    // A run starts without kept flags.
    if (NUMCAL.jobNumber <= 1) state.optimisationFlags.fill(0);

    // Keyword and text lines, the echo of the deck, the geometry; the first job reads its lines
    // once more when the geometry turns out to be in the Gaussian form.
    bool retry = false;
    for (;;) {
        GETTXT();
        if (keyword("ECHO")) echoDeck();
        insertLeadingBlank(KEYWRD.keywords);
        insertLeadingBlank(TITLES.firstTextLine);
        insertLeadingBlank(TITLES.secondTextLine);
        path.pathValues.fill(0.0);
        path.pathAtom = 0;
        path.pathCoordinate = 0;
        // The grid coordinates are the job's own too: a grid job without them must see none.
        MESH = MeshRecord{};
        if (readGeometry(retry, u)) break;
    }
    // Only "OLDGEO" without an earlier geometry comes here without atoms.
    if (geo.atomCount == 0) return;

    checkPolymerForForce();
    writeHeader();

    // Angles into radians; atom 1 has no partners (this also removes the Cartesian mark).
    for (int i = 1; i <= geo.atomCount; ++i) {
        g.geometry(2, i) *= u.degreesToRadians;
        g.geometry(3, i) *= u.degreesToRadians;
    }
    geo.bondPartner(1) = geo.anglePartner(1) = geo.dihedralPartner(1) = 0;
    checkAtoms();

    WRTKEY(KEYWRD.keywords);
    listing().line(" " + std::string(71, '*') + I(30, 3, 3) + "BY" + I(30, 3, 3));

    if (!keyword("OLDGEO") && keyword("SYM") && GEOSYM.dependencyCount == 0) GETSYM();
    if (GEOSYM.dependencyCount > 0) SYMTRY();

    bool pending = false;
    double unitFactor = 1.0;
    makeVariables(pending, unitFactor);
    if (pending) reactionPath(unitFactor);

    writeTextLines();
    GEOUT(1);
    GMETRY(g.geometry, state.cartesian);
    if (keyword(" MERS")) {
        MAKPOL(state.cartesian);
        // Choice: the builder leaves every atom of the expanded cell in the array; the real
        // atoms are made again so that the print and the point group see them alone.
        GMETRY(g.geometry, state.cartesian);
    }
    if (!keyword("NOXYZ")) printCartesian();
    pointGroup();
    coordinateSystem();
}

namespace {

// "ECHO": the whole deck (up to 1000 lines) on the listing, then the job's lines read again.
void echoDeck() {
    TextFile& deck = unit(DECK_UNIT);
    TextFile& out = listing();
    deck.rewind();
    OKMANY.moreJobsAllowed = false;
    std::string line;
    for (int n = 1; n <= MAX_ECHO_LINES && deck.readLine(line); ++n) {
        line = padRight(line, DECK_LINE_LENGTH);
        size_t end = line.find_last_not_of(' ');
        end = end == std::string::npos ? 1 : end + 1;
        line.resize(end);
        for (char& c : line)
            if (static_cast<unsigned char>(c) < static_cast<unsigned char>(' ')) c = '*';
        out.line(" " + line);
    }
    deck.rewind();
    GETTXT();
    out.line("1");
}

// A line that does not begin with a blank gets one; the text moves one place to the right up
// to the first pair of blanks (the last place absorbs the shift when there is none).
template <int N>
void insertLeadingBlank(FixedText<N>& text) {
    if (text(1) == ' ') return;
    int pair = N;
    for (int j = 2; j < N; ++j) {
        if (text(j) == ' ' && text(j + 1) == ' ') {
            pair = j;
            break;
        }
    }
    for (int k = pair; k > 1; --k) text(k) = text(k - 1);
    text(1) = ' ';
}

// The geometry of the job: read in one of the two forms, or the previous job's with "OLDGEO".
// False when the first job must read its lines again for the Gaussian form.
bool readGeometry(bool& retry, const Units& u) {
    GeokstRecord& geo = GEOKST;
    GeomRecord& g = GEOM;
    TextFile& out = listing();

    if (keyword("OLDGEO")) {
        if (geo.atomCount <= 0) {
            geo.atomCount = 0;
            return true;
        }
        if (geo.bondPartner(1) == 99) {
            // A geometry left in Cartesian coordinates: every meaningful coordinate is flagged
            // and the job goes on in internal coordinates of a new connectivity.
            state.cartesian = g.geometry;
            Mat<int, 3, MAX_ATOMS>& flag = state.optimisationFlags;
            for (int i = 1; i <= geo.atomCount; ++i)
                for (int j = 1; j <= 3; ++j) flag(j, i) = 1;
            flag(1, 1) = flag(2, 1) = flag(3, 1) = 0;
            if (geo.atomCount >= 2) flag(2, 2) = flag(3, 2) = 0;
            if (geo.atomCount >= 3) flag(3, 3) = 0;
            XYZINT(ConstMatView(state.cartesian), geo.atomCount, IntView(geo.bondPartner),
                   IntView(geo.anglePartner), IntView(geo.dihedralPartner), u.radiansToDegrees,
                   MatView(g.geometry));
            // Deliberate: the variables of the Cartesian job name Cartesian coordinates; they
            // are made again from the flags above rather than laid over internal coordinates.
            GEOVAR.variableCount = 0;
            state.internalCoordinates = true;
        } else {
            for (int i = 1; i <= geo.atomCount; ++i) {
                g.geometry(2, i) *= u.radiansToDegrees;
                g.geometry(3, i) *= u.radiansToDegrees;
            }
        }
        return true;
    }

    GEOSYM.dependencyCount = 0;
    GEOVAR.variableCount = 0;
    bool internal = true;
    const bool gaussian = keyword("AIGIN") || retry;
    if (gaussian) {
        GETGEG(DECK_UNIT, IntView(geo.atomElement), MatView(g.geometry), IntView(geo.bondPartner),
               IntView(geo.anglePartner), IntView(geo.dihedralPartner), ConstVecView(ISTOPE.atomicMass),
               geo.atomCount, internal);
        if (GEOVAR.variableCount == 0) state.optimisationFlags.fill(0);
    } else {
        GETGEO(DECK_UNIT, IntView(geo.atomElement), MatView(g.geometry), IntView(geo.bondPartner),
               IntView(geo.anglePartner), IntView(geo.dihedralPartner), IntMatView(state.optimisationFlags),
               ConstVecView(ISTOPE.atomicMass), geo.atomCount, internal);
    }
    if (geo.atomCount < 0) {
        // The block is in the Gaussian form: only the first job can read the deck again.
        unit(DECK_UNIT).rewind();
        if (NUMCAL.jobNumber <= 1 && !retry) {
            retry = true;
            return false;
        }
        out.line("");
        out.line("");
        out.line("   GAUSSIAN INPUT REQUIRES STAND-ALONE JOB");
        out.line("");
        out.line("   OR KEYWORD \"AIGIN\"");
        stopRun(STATUS_ERROR);
    }
    if (geo.atomCount == 0) stopRun(STATUS_NORMAL);
    state.internalCoordinates = internal;
    return true;
}

// A polymer's force constants need the atoms up to the translation vector's partner real.
void checkPolymerForForce() {
    const GeokstRecord& geo = GEOKST;
    const int last = geo.atomCount;
    if (!keyword("FORCE") || geo.atomElement(last) != TRANSLATION_VECTOR) return;
    const int upTo = std::min(geo.bondPartner(last), last);
    for (int i = 1; i <= upTo; ++i) {
        if (geo.atomElement(i) == DUMMY_ATOM)
            stopWithLines({" NO DUMMY ATOMS ALLOWED BEFORE TRANSLATION", " ATOM IN A FORCE CALCULATION"});
    }
}

void writeHeader() {
    TextFile& out = listing();
    const std::string stars = " " + std::string(79, '*');
    out.line(stars);
    out.line(padRight(" **  QUORB  -  SEMI-EMPIRICAL MOLECULAR-ORBITAL CALCULATIONS", 78) + "**");
    out.line(padRight(" **  VERSION " + F(PROGRAM_VERSION, 4, 2) + "  -  BUILD QUORB-1", 78) + "**");
    out.line(stars);
    std::string method = "   MNDO";
    if (keyword("MINDO")) method = "MINDO/3";
    if (keyword("AM1")) method = "    AM1";
    if (keyword("PM3")) method = "    PM3";
    out.line("");
    out.line(X(29) + A(method, 7) + " CALCULATION RESULTS" + X(28));
    out.line("");
    out.line("");
    out.line(stars);
    out.line(" *" + X(10) + "QUORB:  VERSION " + F(PROGRAM_VERSION, 5, 2) + X(15) + "CALC'D. " + dateText());
}

// Every atom needs an element and earlier, distinct partners (three from the fourth atom on).
void checkAtoms() {
    GeokstRecord& geo = GEOKST;
    TextFile& out = listing();
    for (int i = 1; i <= geo.atomCount; ++i) {
        if (geo.atomElement(i) < 1) {
            out.line(" ATOMIC NUMBER OF " + I(geo.atomElement(i), 3) + " ?");
            if (i == 1) {
                out.line(" THIS WAS THE FIRST ATOM");
                stopRun(STATUS_ERROR);
            }
            out.line("    GEOMETRY UP TO, BUT NOT INCLUDING, THE FAULTY ATOM");
            geo.atomCount = i - 1;
            GEOUT(6);
            stopRun(STATUS_ERROR);
        }
        const int na = geo.bondPartner(i), nb = geo.anglePartner(i), nc = geo.dihedralPartner(i);
        bool ill = false;
        if (i > 3 && (na == 0 || nb == 0 || nc == 0)) ill = true;
        if (i > 2 && (nc == na || nc == nb)) ill = true;
        if (i > 1 && na == nb) ill = true;
        // Deliberate: a negative partner is refused too; it would address outside the atoms.
        for (const int p : {na, nb, nc})
            if (p >= i || p < 0) ill = true;
        // Deliberate: a value too large for the machine ("1E999") or not a number is refused
        // too; every distance, energy and gradient made from it would be NaN.
        for (int j = 1; j <= 3; ++j)
            if (!std::isfinite(GEOM.geometry(j, i))) ill = true;
        if (!ill) continue;
        out.line(" ATOM NUMBER " + I(i, 3) + " IS ILL-DEFINED");
        if (i == 1) stopRun(STATUS_ERROR);
        out.line("");
        out.line("  GEOMETRY READ IN");
        out.line("");
        GEOUT(6);
        stopRun(STATUS_ERROR);
    }
}

// Variables from the flags, and the reaction coordinate or the two grid coordinates.
void makeVariables(bool& pending, double& unitFactor) {
    const GeokstRecord& geo = GEOKST;
    const GeomRecord& g = GEOM;
    GeovarRecord& var = GEOVAR;
    PathRecord& path = PATH;
    MolkstRecord& mol = MOLKST;
    if (var.variableCount != 0) {
        mol.realAtomCount = geo.atomCount;
        return;
    }
    mol.realAtomCount = 0;
    pending = false;
    for (int i = 1; i <= geo.atomCount; ++i) {
        if (isRealAtom(geo.atomElement(i))) ++mol.realAtomCount;
        for (int j = 1; j <= 3; ++j) {
            const int flag = state.optimisationFlags(j, i);
            if (flag == 1) {
                ++var.variableCount;
                var.variableLocation(1, var.variableCount) = i;
                var.variableLocation(2, var.variableCount) = j;
                var.variableValue(var.variableCount) = g.geometry(j, i);
            } else if (flag == -1 && !pending) {
                path.pathAtom = i;
                path.pathCoordinate = j;
                path.pathValues(1) = g.geometry(j, i);
                unitFactor = j == 1 ? 1.0 : RADIANS_PER_DEGREE_SHORT;
                pending = true;
            } else if (flag == -1) {
                if (!keyword("STEP1")) stopWithLines({" ONLY ONE REACTION COORDINATE PERMITTED"});
                MESH.gridAtom1 = path.pathAtom;
                MESH.gridCoordinate1 = path.pathCoordinate;
                MESH.gridAtom2 = i;
                MESH.gridCoordinate2 = j;
                path.pathAtom = 0;
                pending = false;
            }
        }
    }
}

// A reaction coordinate: fixed steps from the keywords, or points read from the deck.
void reactionPath(double unitFactor) {
    TextFile& out = listing();
    if (keyword("NLLSQ")) stopWithLines({" NLLSQ USED WITH REACTION PATH; THIS OPTION IS NOT ALLOWED"});
    if (keyword("SIGMA")) stopWithLines({" SIGMA USED WITH REACTION PATH; THIS OPTION IS NOT ALLOWED"});
    if (!keyword("STEP") && !keyword("POINTS")) {
        readPathPoints(unitFactor);
        return;
    }
    // Deliberate: a path of fixed steps needs both its step and its number of points; with only
    // one of them the path would run over values never read.
    if (!keyword("STEP1") && !(keyword("STEP") && keyword("POINT"))) {
        out.line("");
        out.line("");
        out.line("");
        out.line("    A PATH OF FIXED STEPS NEEDS BOTH \"STEP\" AND \"POINT\"; ONE OF THEM IS MISSING");
        stopRun(STATUS_ERROR);
    }
    const std::string_view kw = KEYWRD.keywords.view();
    const double step = READA(kw, keywordAt("STEP=") + 5);
    const int points = truncateToInt(READA(kw, keywordAt("POINT=") + 6));
    if (points > MAX_PATH_POINTS) {
        out.line("");
        out.line("");
        out.line("");
        out.line("    ONLY TWO HUNDRED POINTS ALLOWED IN REACTION COORDINATE");
        stopRun(STATUS_ERROR);
    }
    if (PATH.pathCoordinate == 1 && step <= 0.0) {
        out.line("");
        out.line("");
        out.line("");
        out.line("    STEP FOR BOND LENGTH SHOULD BE SET POSITIVE TO PREVENT TWO ATOMS COLLAPSE");
        stopRun(STATUS_ERROR);
    }
}

// A word of a path line that is a number throughout (a sign, digits, a point, an exponent).
bool isNumberWord(const std::string& word) {
    if (word.empty()) return false;
    const char first = word[0];
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '+' || first == '-' || first == '.'))
        return false;
    bool digit = false;
    for (const char c : word) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = true;
        } else if (std::string_view("+-.EeDd").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return digit;
}

// Puts the deck copy back by one line, so that the line just read is read again next.
void giveBackLine(TextFile& deck) {
    size_t remaining = 0, total = 0;
    std::string line;
    while (deck.readLine(line)) ++remaining;
    deck.rewind();
    while (deck.readLine(line)) ++total;
    deck.rewind();
    for (size_t k = 0; k + remaining + 1 < total; ++k) deck.readLine(line);
}

// The points of a path, after the geometry's own value, in input units times unitFactor; the
// list ends with PATH_END_MARKER.
void readPathPoints(double unitFactor) {
    TextFile& deck = unit(DECK_UNIT);
    TextFile& out = listing();
    PathRecord& path = PATH;
    int count = 1;  // the geometry's own value
    std::string line;
    while (deck.readLine(line)) {
        line = padRight(line, DECK_LINE_LENGTH);
        Vec<double, 40> values;
        int words = 0;
        NUCHAR(line, VecView(values), words);
        if (words == 0) break;
        // Choice: a line with a word that is not a number ends the points and is left for the
        // next reader, so that a block without its blank line does not take the next job's
        // keyword line.
        bool numbers = true;
        for (size_t at = line.find_first_not_of(' '); at != std::string::npos && numbers;) {
            const size_t end = std::min(line.find(' ', at), line.size());
            numbers = isNumberWord(line.substr(at, end - at));
            at = line.find_first_not_of(' ', end);
        }
        if (!numbers) {
            giveBackLine(deck);
            break;
        }
        for (int k = 1; k <= words; ++k) {
            // Choice: at most 199 points, so that the end marker has its own place.
            if (count + 1 >= MAX_PATH_POINTS) {
                out.line("");
                out.line("");
                out.line("");
                out.line("    ONLY TWO HUNDRED POINTS ALLOWED IN REACTION COORDINATE");
                stopRun(STATUS_ERROR);
            }
            const double value = values(k) * unitFactor;
            if (std::fabs(value - path.pathValues(count)) < IDENTICAL_POINTS) {
                out.line("");
                out.line("");
                out.line("");
                out.line(" TWO ADJACENT POINTS ARE IDENTICAL:  " + F(value / unitFactor, 7, 3) + "  " +
                         F(path.pathValues(count) / unitFactor, 7, 3));
                out.line(" THIS IS NOT ALLOWED IN A PATH CALCULATION");
                stopRun(STATUS_ERROR);
            }
            path.pathValues(++count) = value;
        }
    }
    if (count == 1) {
        out.line("");
        out.line("");
        out.line(X(10) + " NO POINTS SUPPLIED FOR REACTION PATH");
        out.line("");
        out.line("");
        out.line(X(10) + " GEOMETRY AS READ IN IS AS FOLLOWS");
        GEOUT(1);
        stopRun(STATUS_ERROR);
    }
    out.line("");
    out.line("");
    out.line(X(10) + " POINTS ON REACTION COORDINATE");
    for (int first = 1; first <= count; first += 8) {
        std::string text = X(10);
        for (int k = first; k <= std::min(first + 7, count); ++k) text += F(path.pathValues(k) / unitFactor, 8, 2);
        out.line(text);
    }
    path.pathValues(count + 1) = PATH_END_MARKER;
}

// The text lines on the listing and, unless "NOLOG", on the log (opened by the first job that
// writes to it, replacing an earlier file).
void writeTextLines() {
    WRTTXT(LISTING_UNIT);
    if (keyword("NOLOG")) return;
    TextFile& log = unit(LOG_UNIT);
    if (!log.isOpen() && !log.open(pathOf("FOR011"), OpenMode::Replace))
        stopWithLines({" THE LOG FILE CANNOT BE OPENED: " + pathOf("FOR011"), " " + log.error()});
    WRTTXT(LOG_UNIT);
}

// The Cartesian coordinates of the real atoms: in deck form for "0SCF", else as a table.
void printCartesian() {
    const GeokstRecord& geo = GEOKST;
    const Mat<double, 3, MAX_ATOMS>& xyz = state.cartesian;
    TextFile& out = listing();
    const bool deckForm = keyword("0SCF");
    if (deckForm) {
        out.line("   GEOMETRY IN CARTESIAN COORDINATE FORMAT");
        WRTTXT(LISTING_UNIT);
    } else {
        out.line("");
        out.line("");
        out.line(X(10) + "CARTESIAN COORDINATES ");
        out.line("");
        out.line("    NO.       ATOM         X         Y         Z");
        out.line("");
    }
    // Deliberate: translation vectors are not atoms; GMETRY leaves them out of the coordinates.
    int k = 0;
    for (int i = 1; i <= geo.atomCount; ++i) {
        const int el = geo.atomElement(i);
        if (!isRealAtom(el)) continue;
        ++k;
        const std::string symbol = ELEMTS.elementSymbol(el).str();
        if (deckForm) {
            out.line("  " + symbol + F(xyz(1, k), 19, 13) + I(1, 3) + F(xyz(2, k), 19, 13) + I(1, 3) +
                     F(xyz(3, k), 19, 13) + I(1, 3));
        } else {
            out.line(I(k, 6) + X(8) + symbol + X(4) + F(xyz(1, k), 10, 4) + F(xyz(2, k), 10, 4) +
                     F(xyz(3, k), 10, 4));
        }
    }
}

// The point group of this geometry. The search compares atoms by the elements it finds in
// MOLKST, so they are taken from the current geometry first.
void pointGroup() {
    const GeokstRecord& geo = GEOKST;
    MolkstRecord& mol = MOLKST;
    mol.realAtomCount = 0;
    for (int i = 1; i <= geo.atomCount; ++i)
        if (isRealAtom(geo.atomElement(i))) mol.realAtomElement(++mol.realAtomCount) = geo.atomElement(i);
    SYMTRZ(MatView(state.cartesian), MatView(state.vectorWork), mol.systemOrbitalCount, mol.systemOrbitalCount,
           false, false);
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line("     MOLECULAR POINT GROUP   :   " + SYMRES.pointGroupName.str());
}

// Lines of a refused choice of coordinate system, each after ten blanks.
void tenBlanks(TextFile& out, std::initializer_list<const char*> lines) {
    for (const char* text : lines) out.line(X(10) + text);
}

// " XYZ" turns the job into centred Cartesian variables; a choice the flags or relations make
// absurd stops the run.
void coordinateSystem() {
    GeokstRecord& geo = GEOKST;
    GeomRecord& g = GEOM;
    GeovarRecord& var = GEOVAR;
    TextFile& out = listing();
    const int n = MOLKST.realAtomCount;
    const bool relations = GEOSYM.dependencyCount > 0;
    const bool partial = var.variableCount < 3 * n - 6;
    const bool cartesianJob = keyword(" XYZ");
    const bool formsDisagree = cartesianJob ? state.internalCoordinates : !state.internalCoordinates;
    if (var.variableCount > 0 && (relations || partial) && formsDisagree) {
        if (cartesianJob) {
            if (relations) {
                out.line("");
                out.line("");
                tenBlanks(out, {" INTERNAL COORDINATES READ IN, AND SYMMETRY",
                                " SPECIFIED, BUT CALCULATION TO BE RUN IN CARTESIAN COORDINATES"});
            }
            if (partial) {
                out.line("");
                out.line("");
                tenBlanks(out, {" INTERNAL COORDINATES READ IN, AND CALCULATION ", "TO BE RUN IN CARTESIAN COORDINATES, ",
                                "BUT NOT ALL COORDINATES MARKED FOR OPTIMISATION"});
            }
            out.line("");
            out.line("");
            tenBlanks(out, {" THIS INVOLVES A LOGICALLLY ABSURD CHOICE", " SO THE CALCULATION IS TERMINATED AT THIS POINT"});
        } else {
            if (relations) {
                out.line("");
                out.line("");
                tenBlanks(out, {" CARTESIAN COORDINATES READ IN, AND SYMMETRY",
                                " SPECIFIED, BUT CALCULATION TO BE RUN IN INTERNAL COORDINATES"});
            }
            if (partial) {
                out.line("");
                out.line("");
                tenBlanks(out, {" CARTESIAN COORDINATES READ IN, AND CALCULATION ", "TO BE RUN IN INTERNAL COORDINATES, ",
                                "BUT NOT ALL COORDINATES MARKED FOR OPTIMISATION"});
            }
            out.line("");
            out.line("");
            tenBlanks(out, {"QUORB, BY DEFAULT, USES INTERNAL COORDINATES", "TO SPECIFY CARTESIAN COORDINATES USE KEY-WORD :XYZ:",
                            "YOUR CURRENT CHOICE OF KEY-WORDS INVOLVES A LOGICALLLY",
                            "ABSURD CHOICE SO THE CALCULATION IS TERMINATED AT THIS POINT"});
        }
        stopRun(STATUS_ERROR);
    }
    if (!cartesianJob) return;

    // Centred Cartesian coordinates of the real atoms become the geometry and the variables.
    double centre[3] = {0.0, 0.0, 0.0};
    for (int k = 1; k <= n; ++k)
        for (int c = 0; c < 3; ++c) centre[c] += state.cartesian(c + 1, k);
    if (n > 0)
        for (double& x : centre) x /= n;
    for (int k = 1; k <= n; ++k)
        for (int c = 1; c <= 3; ++c) g.geometry(c, k) = state.cartesian(c, k) - centre[c - 1];
    geo.bondPartner(1) = 99;
    var.variableCount = 0;
    // Deliberate: the loop takes the real atoms only; a translation vector has no Cartesian
    // coordinates of its own in the array.
    int k = 0;
    for (int i = 1; i <= geo.atomCount; ++i) {
        const int el = geo.atomElement(i);
        if (!isRealAtom(el)) continue;
        ++k;
        const int m = k == 1 ? 0 : (k >= 4 ? 3 : std::min(3, i - 1));
        for (int c = 1; c <= m; ++c) {
            ++var.variableCount;
            var.variableLocation(1, var.variableCount) = k;
            var.variableLocation(2, var.variableCount) = c;
            var.variableValue(var.variableCount) = g.geometry(c, k);
        }
        geo.atomElement(k) = el;
        // The starting velocities belong to the geometry atoms and move up with them.
        if (keyword("VELO"))
            for (int c = 1; c <= 3; ++c) PATH.pathValues(3 * (k - 1) + c) = PATH.pathValues(3 * (i - 1) + c);
    }
    geo.atomCount = n;
}

}  // namespace

}  // namespace quorb
