// REACT1: the saddle-point search between two structures by the bar method. The second structure
// follows the first in the deck. The two are joined by a bar in the space of the geometry values;
// the bar is shortened step by step and each time the structure on one side is optimised at the
// bar's length from the other (GMETRY pulls every geometry it builds onto the bar). The sides
// change when the optimised one has risen above the other, after too many steps on one side or
// when its gradient turns against the previous one. When the bar is shorter than 0.01 the two lie
// on either side of the saddle: the final results are printed for the last structure and for the
// weighted mean of the two, the best estimate of the transition state.
// Owns REACTN. Also writes GEOM, GEOKST (with " XYZ" the second structure's atoms, then the
// Cartesian form), GEOVAR, GRADNT, GRAVEC (gradientCosine), DENSTY (exchanged at every swap), LAST
// and what FLEPO and WRITMO write. Reads KEYWRD, MOLKST, GEOSYM, ISTOPE, ELEMTS.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/constants.hpp"
#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/gradient.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"
#include "numeric/numeric.hpp"
#include "optimize/optimize.hpp"
#include "paths/paths.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr int MAX_STEPS = 1000;
constexpr double DEFAULT_BAR = 0.15;
constexpr double SHORTEST_BAR = 0.01;
constexpr double IDENTICAL = 1.0E-5;
constexpr double FIRST_OTHER_HEAT = -2000.0;  // kcal/mol: the other side has no heat yet
constexpr double CAP_LIMIT = 2.9;
constexpr double SMALLEST_NORM = 0.001;
constexpr int ROTATION_TRIALS = 10;

using Variables = Vec<double, MAX_VARIABLES>;

// The second structure as the deck gives it, held apart until it has been checked.
struct SecondStructure {
    Vec<int, MAX_ATOMS> element, bondPartner, anglePartner, dihedralPartner;
    Mat<double, 3, MAX_ATOMS> geometry;  // Angstrom and degrees
    Mat<int, 3, MAX_ATOMS> flags;
    int atomCount = 0;
    bool internal = true;
};

// The search (one call).
struct Search {
    bool cartesian = false;  // " XYZ"
    double DIST = 0.0;       // the bar's length
    double BAR = DEFAULT_BAR;
    Variables XB;  // the other structure's variables
    Variables W;   // 1 at the start, then the last unconstrained gradient
    // The other structure's densities, kept in single precision as the search has always held them.
    Vec<float, MAX_PACKED> otherAlpha, otherBeta;
    double otherHeat = FIRST_OTHER_HEAT;
    double otherNorm = 0.0;
    int side = 1;  // 1 the structure read second, 0 the one read first
    double s = 1.0;
    double maxBarStep = 0.1;
    double CAP = 0.0;
    double startTime = 0.0;
    double lastSwapTime = 0.0;
};

bool readSecondStructure(SecondStructure& second);
bool atomCountsAgree(const SecondStructure& second);
void checkElements(const SecondStructure& second, bool cartesian);
void checkConnectivity(const SecondStructure& second);
void takeSecondStructure(const SecondStructure& second, bool cartesian);
void cartesianForm();
void alignOther(int n);
double squaredDistance(int n);
void printCartesian(const char* heading, ConstMatView xyz, int n);
void setUpSearch(Search& s);
bool oneStep(Search& s, int step, double& currentHeat);
void swapSides(Search& s, double currentHeat);
void endOfSearch(Search& s, double& currentHeat);
double length(ConstVecView v, int n);
std::string symbolOf(int el);

}  // namespace

void REACT1(double& currentHeat) {
    ReactnRecord& reactn = REACTN;
    Search s;
    s.cartesian = keyword(" XYZ");
    if (keyword(" BAR")) s.BAR = READA(KEYWRD.keywords.view(), keywordAt(" BAR"));
    reactn.barStep = 0.0;

    // The second structure: read and checked before anything of the job changes.
    SecondStructure second;
    if (!readSecondStructure(second)) return;
    s.startTime = SECOND();
    s.lastSwapTime = s.startTime;
    takeSecondStructure(second, s.cartesian);
    if (s.cartesian) cartesianForm();
    setUpSearch(s);

    // The bar is shortened until the two structures are close.
    for (int step = 1; step <= MAX_STEPS; ++step)
        if (!oneStep(s, step, currentHeat)) break;
    endOfSearch(s, currentHeat);
}

namespace {

// False (after the lines saying so) when the second structure has another number of atoms: the
// job then ends without results. Other faults stop the run.
bool readSecondStructure(SecondStructure& second) {
    GETGEO(DECK_UNIT, IntView(second.element), MatView(second.geometry), IntView(second.bondPartner),
           IntView(second.anglePartner), IntView(second.dihedralPartner), IntMatView(second.flags),
           ConstVecView(ISTOPE.atomicMass), second.atomCount, second.internal);
    if (second.atomCount < 0)
        stopWithLines({"", "", X(10) + "THE SECOND GEOMETRY OF A SADDLE CALCULATION CANNOT BE",
                       X(10) + "IN THE GAUSSIAN Z-MATRIX FORM"});
    // The first structure's atom 1 has no partners; so has the second's.
    second.bondPartner(1) = second.anglePartner(1) = second.dihedralPartner(1) = 0;
    const bool cartesian = keyword(" XYZ");
    if (!atomCountsAgree(second)) return false;
    checkElements(second, cartesian);
    if (!cartesian) checkConnectivity(second);
    return true;
}

bool atomCountsAgree(const SecondStructure& second) {
    int count = 0;
    for (int i = 1; i <= second.atomCount; ++i)
        if (second.element(i) != DUMMY_ATOM) ++count;
    if (count == MOLKST.realAtomCount) return true;
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + " NUMBER OF ATOMS IN SECOND SYSTEM IS " + "INCORRECT");
    out.line("");
    out.line(" NUMBER OF ATOMS IN FIRST  SYSTEM =" + I(MOLKST.realAtomCount, 4));
    out.line(" NUMBER OF ATOMS IN SECOND SYSTEM =" + I(count, 4));
    return false;
}

// Deliberate: a bar between unlike atoms, or geometries exchanged line by line with their dummy
// atoms in other places, would mix the two structures; the elements must agree atom by atom (and
// without " XYZ" line by line, dummy atoms included).
void checkElements(const SecondStructure& second, bool cartesian) {
    const MolkstRecord& mol = MOLKST;
    const GeokstRecord& geo = GEOKST;
    TextFile& out = listing();
    bool faulty = false;
    const auto fault = [&](const std::string& text) {
        if (!faulty) {
            out.line("");
            out.line("");
            out.line(X(10) + "ERRORS DETECTED IN ELEMENTS");
        }
        faulty = true;
        out.line(text);
    };
    if (cartesian) {
        int ia = 0;
        for (int i = 1; i <= second.atomCount; ++i) {
            const int el = second.element(i);
            if (el == DUMMY_ATOM) continue;
            ++ia;
            if (el != mol.realAtomElement(ia))
                fault(" FOR ATOM" + I(ia, 3) + " THE ELEMENTS ARE DIFFERENT:         " + symbolOf(el) + " AND " +
                      symbolOf(mol.realAtomElement(ia)));
        }
    } else {
        if (second.atomCount != geo.atomCount)
            fault(" THE NUMBERS OF ATOM LINES ARE DIFFERENT:" + I(second.atomCount, 4) + " AND" + I(geo.atomCount, 4));
        for (int i = 1; i <= std::min(second.atomCount, geo.atomCount); ++i)
            if (second.element(i) != geo.atomElement(i))
                fault(" FOR ATOM" + I(i, 3) + " THE ELEMENTS ARE DIFFERENT:         " + symbolOf(second.element(i)) +
                      " AND " + symbolOf(geo.atomElement(i)));
    }
    if (faulty) stopWithLines({X(10) + " CORRECT BEFORE RESUBMISSION"});
}

void checkConnectivity(const SecondStructure& second) {
    const GeokstRecord& geo = GEOKST;
    TextFile& out = listing();
    bool faulty = false;
    const auto compare = [&](int i, int secondPartner, int firstPartner, const char* text) {
        if (secondPartner == firstPartner) return;
        if (!faulty) out.line(X(10) + "ERRORS DETECTED IN CONNECTIVITY");
        faulty = true;
        out.line(" FOR ATOM" + I(i, 3) + text + I(secondPartner, 3) + " AND" + I(firstPartner, 3));
    };
    for (int i = 1; i <= second.atomCount; ++i) {
        compare(i, second.bondPartner(i), geo.bondPartner(i), " THE BOND LABELS ARE DIFFERENT:      ");
        compare(i, second.anglePartner(i), geo.anglePartner(i), " THE BOND ANGLE LABELS ARE DIFFERENT:");
        compare(i, second.dihedralPartner(i), geo.dihedralPartner(i), " THE DIHEDRAL LABELS ARE DIFFERENT:  ");
    }
    if (faulty) stopWithLines({X(10) + " CORRECT BEFORE RESUBMISSION"});
}

// The first structure becomes the other end point; the second, its angles in radians, the
// current geometry. With " XYZ" its atoms and connectivity replace the first's.
void takeSecondStructure(const SecondStructure& second, bool cartesian) {
    GeomRecord& geom = GEOM;
    GeokstRecord& geo = GEOKST;
    ReactnRecord& reactn = REACTN;
    const int lines = std::max(geo.atomCount, second.atomCount);
    if (cartesian) {
        geo.atomCount = second.atomCount;
        for (int i = 1; i <= second.atomCount; ++i) {
            geo.atomElement(i) = second.element(i);
            geo.bondPartner(i) = second.bondPartner(i);
            geo.anglePartner(i) = second.anglePartner(i);
            geo.dihedralPartner(i) = second.dihedralPartner(i);
        }
    }
    for (int i = 1; i <= lines; ++i) {
        for (int j = 1; j <= 3; ++j) reactn.otherGeometry(j, i) = geom.geometry(j, i);
        geom.geometry(1, i) = second.geometry(1, i);
        geom.geometry(2, i) = second.geometry(2, i) * RADIANS_PER_DEGREE_SADDLE;
        geom.geometry(3, i) = second.geometry(3, i) * RADIANS_PER_DEGREE_SADDLE;
    }

    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + " GEOMETRY OF SECOND SYSTEM");
    out.line("");
    if (GEOSYM.dependencyCount != 0) SYMTRY();
    GEOUT(1);
}

// " XYZ": both structures as centred Cartesian coordinates of the real atoms, the other turned to
// lie as close as it can to the current one, every coordinate a variable.
void cartesianForm() {
    GeomRecord& geom = GEOM;
    GeokstRecord& geo = GEOKST;
    GeovarRecord& var = GEOVAR;
    ReactnRecord& reactn = REACTN;
    const int n = MOLKST.realAtomCount;

    Mat<double, 3, MAX_ATOMS> xyz;
    GMETRY(geom.geometry, xyz);
    for (int j = 1; j <= 3; ++j) {
        double centre = 0.0, otherCentre = 0.0;
        for (int i = 1; i <= n; ++i) {
            centre += xyz(j, i);
            otherCentre += reactn.otherGeometry(j, i);
        }
        centre /= n;
        otherCentre /= n;
        for (int i = 1; i <= n; ++i) {
            geom.geometry(j, i) = xyz(j, i) - centre;
            reactn.otherGeometry(j, i) -= otherCentre;
        }
    }
    printCartesian("  CARTESIAN GEOMETRY OF FIRST SYSTEM", geom.geometry, n);

    alignOther(n);
    printCartesian("  CARTESIAN GEOMETRY OF SECOND SYSTEM", reactn.otherGeometry, n);
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(3) + "\"DISTANCE\":" + F(squaredDistance(n), 13, 6));
    Mat<double, 3, MAX_ATOMS> vector;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= 3; ++j) vector(j, i) = reactn.otherGeometry(j, i) - geom.geometry(j, i);
    printCartesian("  REACTION COORDINATE VECTOR", vector, n);

    // Every coordinate of every real atom a variable, the dummy atoms dropped.
    geo.bondPartner(1) = 99;
    var.variableCount = 0;
    int k = 0;
    for (int i = 1; i <= geo.atomCount; ++i) {
        if (geo.atomElement(i) == DUMMY_ATOM) continue;
        geo.atomElement(++k) = geo.atomElement(i);
        for (int j = 1; j <= 3; ++j) {
            ++var.variableCount;
            var.variableLocation(1, var.variableCount) = k;
            var.variableLocation(2, var.variableCount) = j;
        }
    }
    geo.atomCount = n;
}

// Turns the other structure in the three coordinate planes by 16, 4 and 1 degrees at a time
// while that brings it closer to the current one.
void alignOther(int n) {
    ReactnRecord& reactn = REACTN;
    double best = squaredDistance(n);
    const int planes[3][2] = {{1, 2}, {1, 3}, {2, 3}};
    for (const double degrees : {16.0, 4.0, 1.0}) {
        const double c = std::cos(degrees * RADIANS_PER_DEGREE_ROTATION);
        double s = std::sqrt(std::abs(1.0 - c * c));
        for (const auto& plane : planes) {
            const int a = plane[0];
            const int b = plane[1];
            const auto rotate = [&](double sine) {
                for (int i = 1; i <= n; ++i) {
                    const double x = reactn.otherGeometry(a, i);
                    const double y = reactn.otherGeometry(b, i);
                    reactn.otherGeometry(a, i) = c * x + sine * y;
                    reactn.otherGeometry(b, i) = c * y - sine * x;
                }
            };
            for (int trial = 1; trial <= ROTATION_TRIALS; ++trial) {
                rotate(s);
                const double u = squaredDistance(n);
                if (u > best) {
                    s = -s;
                    if (trial > 1) {
                        rotate(s);
                        break;
                    }
                }
                // Deliberate: a first trial that went the wrong way still sets best, so that
                // the turn back to the start counts as progress and the search goes on beyond.
                best = u;
            }
        }
    }
}

// The sum of squared distances between the atoms of the two structures.
double squaredDistance(int n) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= 3; ++j) {
            const double d = GEOM.geometry(j, i) - REACTN.otherGeometry(j, i);
            sum += d * d;
        }
    return sum;
}

void printCartesian(const char* heading, ConstMatView xyz, int n) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(heading);
    out.line("");
    out.line("");
    for (int i = 1; i <= n; ++i) out.line(F(xyz(1, i), 14, 5) + F(xyz(2, i), 14, 5) + F(xyz(3, i), 14, 5));
}

// The variables of both structures and the bar's length.
void setUpSearch(Search& s) {
    GeovarRecord& var = GEOVAR;
    const GeomRecord& geom = GEOM;
    const ReactnRecord& reactn = REACTN;
    if (var.variableCount == 0)
        stopWithLines({"", "", "", X(10) + "THERE ARE NO VARIABLES IN THE SADDLE" + " CALCULATION!"});
    double sum = 0.0;
    for (int k = 1; k <= var.variableCount; ++k) {
        const int a = var.variableLocation(1, k);
        const int c = var.variableLocation(2, k);
        s.W(k) = 1.0;
        var.variableValue(k) = geom.geometry(c, a);
        s.XB(k) = reactn.otherGeometry(c, a);
        sum += (var.variableValue(k) - s.XB(k)) * (var.variableValue(k) - s.XB(k));
    }
    s.DIST = std::sqrt(sum);
    if (s.DIST < IDENTICAL)
        stopWithLines({"", "", X(5) + " BOTH GEOMETRIES ARE IDENTICAL",
                       X(5) + " A SADDLE CALCULATION INVOLVES A REACTANT AND A PRODUCT",
                       X(5) + " THESE MUST BE DIFFERENT GEOMETRIES"});
}

// One step of the search; false when the bar has become short enough.
bool oneStep(Search& s, int step, double& currentHeat) {
    GeovarRecord& var = GEOVAR;
    GradntRecord& grad = GRADNT;
    ReactnRecord& reactn = REACTN;
    const GeomRecord& geom = GEOM;
    const int nvar = var.variableCount;
    TextFile& out = listing();
    std::string rule = " ";
    for (int k = 1; k <= 40; ++k) rule += "*+";
    out.line(rule);

    // The bar is shortened, by nothing on the first step and the first after a full swap.
    if (grad.gradientNorm < SMALLEST_NORM) grad.gradientNorm = SMALLEST_NORM;
    double barStep = std::min({s.DIST * s.BAR + 0.005, s.maxBarStep, 6.0 / grad.gradientNorm, 0.5, s.CAP});
    const double r = std::min(barStep / s.DIST, 0.2);
    barStep = r * s.DIST;
    s.CAP += 1.0;
    s.maxBarStep += 0.1;
    reactn.barStep = barStep;
    out.line("  BAR SHORTENED BY" + F(100.0 * barStep / s.DIST, 12, 7) + " PERCENT");
    s.DIST -= barStep;
    if (s.DIST < SHORTEST_BAR) return false;

    // The current side optimised at the bar's length from the other.
    reactn.barStep = s.DIST;
    LAST.finalCalculation = 0;
    FLEPO(var.variableValue, nvar, currentHeat);
    const int L = MOLKST.systemOrbitalCount * (MOLKST.systemOrbitalCount + 1) / 2;
    if (step == 1)
        for (int k = 1; k <= L; ++k) {
            s.otherAlpha(k) = static_cast<float>(DENSTY.alphaDensity(k));
            s.otherBeta(k) = static_cast<float>(DENSTY.betaDensity(k));
        }
    for (int k = 1; k <= nvar; ++k) var.variableValue(k) = geom.geometry(var.variableLocation(2, k), var.variableLocation(1, k));
    out.line("");
    out.line("");
    out.line(X(10) + "FOR POINT" + I(step, 3) + (s.side == 1 ? " SECOND STRUCTURE" : " FIRST  STRUCTURE"));
    out.line(" DISTANCE A - B  " + F(reactn.barStep, 12, 6));

    // The same point without the bar: its own gradient, and the cosine to the previous one.
    reactn.barStep = 0.0;
    for (int k = 1; k <= nvar; ++k) grad.gradient(k) = s.W(k);
    double heat = 0.0;
    optimiserEnergy(var.variableValue, true, heat, true, grad.gradient, true);
    for (int k = 1; k <= nvar; ++k) s.W(k) = grad.gradient(k);
    if (keyword("GRAD")) {
        out.line("  ACTUAL GRADIENTS OF THIS POINT");
        for (int first = 1; first <= nvar; first += 8) {
            std::string text;
            for (int k = first; k <= std::min(nvar, first + 7); ++k) text += F(grad.gradient(k), 10, 4);
            out.line(text);
        }
    }
    grad.gradientNorm = length(grad.gradient, nvar);
    GRAVEC.gradientCosine *= s.s;
    out.line(" HEAT            " + F(heat, 12, 6));
    out.line(" GRADIENT NORM   " + F(grad.gradientNorm, 12, 6));
    out.line(" DIRECTION COSINE" + F(GRAVEC.gradientCosine, 12, 6));
    GEOUT(6);

    if (currentHeat > s.otherHeat || s.CAP > CAP_LIMIT || (step > 3 && GRAVEC.gradientCosine < 0.0))
        swapSides(s, currentHeat);
    else
        s.s = 1.0;
    return true;
}

// The other side becomes the one optimised: geometry, variables, densities and gradient norms.
void swapSides(Search& s, double currentHeat) {
    GeomRecord& geom = GEOM;
    GeovarRecord& var = GEOVAR;
    ReactnRecord& reactn = REACTN;
    DenstyRecord& dens = DENSTY;
    s.CAP = s.CAP > CAP_LIMIT ? 0.0 : 0.5;
    const double now = SECOND();
    listing().line(" TIME=" + F(now - s.lastSwapTime, 9, 2) + "  REACTANTS AND PRODUCTS SWAPPED AROUND");
    s.lastSwapTime = now;
    std::swap(GRADNT.gradientNorm, s.otherNorm);
    s.side = 1 - s.side;
    s.otherHeat = currentHeat;
    s.s = -1.0;
    for (int i = 1; i <= GEOKST.atomCount; ++i)
        for (int j = 1; j <= 3; ++j) std::swap(geom.geometry(j, i), reactn.otherGeometry(j, i));
    for (int k = 1; k <= var.variableCount; ++k) std::swap(var.variableValue(k), s.XB(k));
    const int L = MOLKST.systemOrbitalCount * (MOLKST.systemOrbitalCount + 1) / 2;
    for (int k = 1; k <= L; ++k) {
        const float alpha = static_cast<float>(dens.alphaDensity(k));
        const float beta = static_cast<float>(dens.betaDensity(k));
        dens.alphaDensity(k) = s.otherAlpha(k);
        dens.betaDensity(k) = s.otherBeta(k);
        dens.totalDensity(k) = dens.alphaDensity(k) + dens.betaDensity(k);
        s.otherAlpha(k) = alpha;
        s.otherBeta(k) = beta;
    }
}

// The final results of the last structure, then of the weighted mean of the two.
void endOfSearch(Search& s, double& currentHeat) {
    GeovarRecord& var = GEOVAR;
    GradntRecord& grad = GRADNT;
    ReactnRecord& reactn = REACTN;
    const int nvar = var.variableCount;
    TextFile& out = listing();
    out.line(" AT END OF REACTION");
    const double GA = length(grad.gradient, nvar);
    // Choice: the final evaluations are the job's final ones, as the main program marks them.
    LAST.finalCalculation = 1;
    optimiserEnergy(var.variableValue, true, currentHeat, true, grad.gradient, true);
    grad.gradientNorm = length(grad.gradient, nvar);
    for (int k = 1; k <= nvar; ++k) s.W(k) = var.variableValue(k);
    WRITMO(s.startTime, currentHeat);

    // Deliberate: with no gradient on either side the two weigh the same.
    const double C1 = grad.gradientNorm + GA > 0.0 ? GA / (grad.gradientNorm + GA) : 0.5;
    const double C2 = 1.0 - C1;
    out.line(" BEST ESTIMATE GEOMETRY OF THE TRANSITION STATE");
    out.line("");
    out.line("");
    out.line(X(10) + " C1=" + F(C1, 8, 3) + "C2=" + F(C2, 8, 3));
    for (int k = 1; k <= nvar; ++k) var.variableValue(k) = C1 * s.W(k) + C2 * s.XB(k);
    reactn.barStep = 0.0;
    LAST.finalCalculation = 1;
    optimiserEnergy(var.variableValue, true, currentHeat, true, grad.gradient, true);
    WRITMO(s.startTime, currentHeat);
}

double length(ConstVecView v, int n) { return n > 0 ? std::sqrt(DOT(v, v, n)) : 0.0; }

std::string symbolOf(int el) {
    return el >= 1 && el <= ELEMENT_TABLE_SIZE ? ELEMTS.elementSymbol(el).str() : I(el, 2);
}

}  // namespace

}  // namespace quorb
