// DRCOUT: one reported point of a trajectory on the listing: the line of time, point, energies,
// error and distance from the start (with the movement line at a turning point), and at the
// chosen interval the Cartesian coordinates with the velocities ("LARGE") and the geometry in
// deck form, everything evaluated from the reporter's fits at the requested time.
// Owns nothing shared. Also writes GEOKST (atomCount, bondPartner(1)). Reads KEYWRD, TITLES,
// DRCCOM, GEOVAR, MOLKST, ELEMTS.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/arrays.hpp"
#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "paths/trajectory.hpp"

namespace quorb {

namespace {

constexpr int NO_DECK_FORM = 10000;  // lines between two deck-form geometries without "LARGE"

// The settings of the job.
struct DrcoutState {
    JobMark job;
    int keywordLength = 1;  // printed columns of the keyword line and of the two text lines
    int firstTextLength = 1;
    int secondTextLength = 1;
    bool dynamic = true;    // the headings and the kinetic column
    int I = NO_DECK_FORM;   // print interval of the Cartesian block and the deck-form geometry
    bool cartesianPrint = false;
};
DrcoutState state;

void prepareJob(int& lineCounter);
int measuredLength(std::string_view text);
void heading();
void pointLine(int point, double TIME, double EP, double EK, double TOTAL, double ERROR, int lineCounter,
               std::string_view thirdLabel, std::string_view secondLabel, int turnAtom, double REF);
void cartesianBlock(const Mat<double, 3, MAX_ATOMS>& xyz, const Mat<double, 3, MAX_ATOMS>& velocity, int NA);
void deckForm(ConstMatView fitInternal, int NA, ConstVecView CHARGES, double T, int lineCounter);

}  // namespace

void DRCOUT(ConstMatView fitCoords, ConstMatView fitInternal, ConstMatView fitVelocities, int N, double TIME,
            const Fit& fitPotential, const Fit& fitKinetic, const Fit&, const Fit& fitTotal,
            const Fit& fitReference, int nPoints, ConstVecView CHARGES, double T, std::string_view thirdLabel,
            std::string_view secondLabel, int turnAtom, int& lineCounter) {
    DrcoutState& s = state;
    if (s.job.firstInJob()) prepareJob(lineCounter);

    // 1-2. The heading at the start and at every interval.
    if (lineCounter == 0 || lineCounter % s.I == 0) heading();
    ++lineCounter;

    // 3-4. The energies at T, the error clipped to its field.
    const double EP = fitPotential.at(T);
    const double EK = fitKinetic.at(T);
    const double ET = fitTotal.at(T);
    const double REF = fitReference.at(T);
    const double TOTAL = EP + EK;
    const double ERROR = std::clamp(TOTAL - ET, -999.99999, 9999.99999);
    pointLine(nPoints - 2, TIME, EP, EK, TOTAL, ERROR, lineCounter, thirdLabel, secondLabel, turnAtom, REF);

    // 5. Coordinates and velocities of every atom at T.
    const int NA = N / 3;
    GEOKST.atomCount = NA;
    Mat<double, 3, MAX_ATOMS> xyz, velocity;
    auto at = [T](ConstMatView fits, int i) { return fits(1, i) + fits(2, i) * T + fits(3, i) * T * T; };
    for (int ia = 1; ia <= NA; ++ia) {
        for (int c = 1; c <= 3; ++c) {
            xyz(c, ia) = at(fitCoords, 3 * (ia - 1) + c);
            velocity(c, ia) = at(fitVelocities, 3 * (ia - 1) + c);
        }
    }

    // 6-7. The Cartesian block and the deck-form geometry at the interval.
    if (lineCounter % s.I != 0) return;
    if (s.cartesianPrint) cartesianBlock(xyz, velocity, NA);
    deckForm(fitInternal, NA, CHARGES, T, lineCounter);
}

namespace {

void prepareJob(int& lineCounter) {
    DrcoutState& s = state;
    const JobMark mark = s.job;
    s = DrcoutState{};
    s.job = mark;
    // A resumed trajectory continues the count of the file's reporter records.
    if (!DRCCOM.resumed) lineCounter = 0;
    s.keywordLength = measuredLength(KEYWRD.keywords.view());
    s.firstTextLength = measuredLength(TITLES.firstTextLine.view());
    s.secondTextLength = measuredLength(TITLES.secondTextLine.view());
    // Deliberate: the mode of the print is the mode the trajectory runs in; "DRC=" with a
    // half-life below 0.001 fs runs the intrinsic mode and prints its headings.
    s.dynamic = !DRCCOM.intrinsicMode;
    const int p = keywordAt("LARGE");
    if (p == 0) return;
    const std::string_view text = KEYWRD.keywords.view();
    const char next = p + 5 <= static_cast<int>(text.size()) ? text[static_cast<size_t>(p + 4)] : ' ';
    s.I = 1;
    const char afterEquals = p + 6 <= static_cast<int>(text.size()) ? text[static_cast<size_t>(p + 5)] : ' ';
    s.cartesianPrint = next == ' ' || (next == '=' && afterEquals == '-');
    if (next == '=') {
        // Deliberate: "LARGE=0" asks for every line; an interval of 0 would divide by zero.
        s.I = std::max(1, std::abs(truncateToInt(READA(text, p + 5))));
    }
}

// The last non-blank column within the first 80, at least 1.
int measuredLength(std::string_view text) {
    int n = std::min<int>(80, static_cast<int>(text.size()));
    while (n > 1 && text[static_cast<size_t>(n - 1)] == ' ') --n;
    return std::max(n, 1);
}

void heading() {
    TextFile& out = listing();
    out.line("");
    out.line("");
    if (state.dynamic)
        out.line(std::string(" FEMTOSECONDS  POINT  POTENTIAL +") + " KINETIC  =  TOTAL     ERROR    REF%   MOVEMENT");
    else
        out.line(std::string("     POINT   POTENTIAL  +  ") + "ENERGY LOST   =   TOTAL      ERROR    REF%   MOVEMENT");
}

void pointLine(int point, double TIME, double EP, double EK, double TOTAL, double ERROR, int lineCounter,
               std::string_view thirdLabel, std::string_view secondLabel, int turnAtom, double REF) {
    TextFile& out = listing();
    std::string line;
    if (state.dynamic)
        line = F(TIME, 10, 3) + I(point, 8) + F(EP, 12, 5) + F(EK, 11, 5) + F(TOTAL, 11, 5);
    else
        line = I(point, 8) + F(EP, 14, 5) + F(EK, 13, 5) + F(TOTAL, 17, 5);
    line += F(ERROR, 10, 5) + " " + I(lineCounter, 5) + X(3) + "%";
    const std::string third = padRight(thirdLabel, 3);
    const std::string second = padRight(secondLabel, 2);
    if (turnAtom != 0) {
        out.line(line + third + second + I(turnAtom, 3));
        out.line(X(9) + " MOVEMENT FROM START =" + F(REF, 9, 4) + " ANGSTROMS");
    } else if (trimBoth(third).empty() && trimBoth(second).empty()) {
        out.line(line + F(REF, 8, 4));
    } else {
        out.line(line + third + second);
    }
}

void cartesianBlock(const Mat<double, 3, MAX_ATOMS>& xyz, const Mat<double, 3, MAX_ATOMS>& velocity, int NA) {
    TextFile& out = listing();
    out.line(" " + std::string("                CARTESIAN GEOMETRY           VELOCITY (IN CM/SEC)"));
    out.line(" " + std::string("  ATOM        X          Y          Z                X          Y          Z"));
    for (int ia = 1; ia <= NA; ++ia) {
        std::string line = I(ia, 4) + X(3) + ELEMTS.elementSymbol(MOLKST.realAtomElement(ia)).str();
        for (int c = 1; c <= 3; ++c) line += F(xyz(c, ia), 11, 5);
        line += X(2);
        for (int c = 1; c <= 3; ++c) line += F(velocity(c, ia), 11, 1);
        out.line(line);
    }
}

// The geometry at T in deck form: internal coordinates of the reporter's connectivity, flagged
// where they are variables (in a trajectory all are), the net charges and a tag per atom.
void deckForm(ConstMatView fitInternal, int NA, ConstVecView CHARGES, double T, int lineCounter) {
    GeokstRecord& geo = GEOKST;
    const DrcoutState& s = state;
    TextFile& out = listing();
    geo.bondPartner(1) = 0;
    out.line("");
    out.line("");
    out.line(X(10) + "FINAL GEOMETRY OBTAINED" + X(33) + "CHARGE");
    out.line(KEYWRD.keywords.view().substr(0, static_cast<size_t>(s.keywordLength)));
    out.line(TITLES.firstTextLine.view().substr(0, static_cast<size_t>(s.firstTextLength)));
    out.line(TITLES.secondTextLine.view().substr(0, static_cast<size_t>(s.secondTextLength)));
    for (int i = 1; i <= NA; ++i) {
        const int el = geo.atomElement(i);
        int flag[4] = {0, 0, 0, 0};
        for (int k = 1; k <= GEOVAR.variableCount; ++k)
            if (GEOVAR.variableLocation(1, k) == i) flag[GEOVAR.variableLocation(2, k)] = 1;
        if (i <= 3) flag[3] = 0;
        if (i <= 2) flag[2] = 0;
        if (i == 1) flag[1] = 0;
        std::string tag;
        tag += static_cast<char>(65 + i / 26);
        tag += static_cast<char>(64 + i % 26);
        tag += el >= DUMMY_ATOM ? '%' : '*';
        std::string line = X(2) + ELEMTS.elementSymbol(el).str();
        for (int c = 1; c <= 3; ++c) {
            const int iv = 3 * (i - 1) + c;
            const double value = fitInternal(1, iv) + fitInternal(2, iv) * T + fitInternal(3, iv) * T * T;
            line += F(value, 12, 6) + I(flag[c], 3);
        }
        line += I(geo.bondPartner(i), 4) + I(geo.anglePartner(i), 3) + I(geo.dihedralPartner(i), 3);
        // Deliberate: the geometry holds its real atoms only (dummy atoms were dropped when the
        // trajectory began), so every atom has coordinates and a charge of its own; "%" still
        // tags the capped bonds and sparkles.
        line += F(CHARGES(i), 13, 4) + I(lineCounter, 5) + tag;
        out.line(line);
    }
    geo.bondPartner(1) = 99;
}

}  // namespace

}  // namespace quorb
