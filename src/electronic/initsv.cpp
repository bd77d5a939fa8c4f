// INITSV: reads the keywords of the solvent model ("EPS=", "RSOLV=", "DELSC=", "DISEX=", "NSPA=")
// and prepares what the surface of every geometry is built from: the dielectric factor, the
// sphere radius of each atom, the number of density components and the point sets on the unit
// sphere (DVFILL: geodesic points of an icosahedron).
// Owns SOLVPS, DIRVEC (sphereDirection). Writes SOLV (dielectricFactor, segmentShift,
// exclusionDistanceSquared, pointsPerAtom, densityComponentCount, solventRadius, the seed sets in
// responseArea), CHANEL. Reads KEYWRD, MOLKST, EULER.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"

namespace quorb {

namespace {

constexpr int RADIUS_TABLE_SIZE = 53;
constexpr double MISSING_RADIUS = 999.0;
constexpr double LARGEST_RADIUS = 10.0;      // Angstrom; larger entries mean missing
constexpr double SMALLEST_SHIFT = 0.1;       // Angstrom
constexpr int DEFAULT_POINTS_PER_ATOM = 60;
// The fine seed set (elements 1 to 3 x finePointCount of the area) must end before the coarse
// set begins: at most 1082 points, that is M <= 108, which NSPA up to 1441 gives.
constexpr int LARGEST_POINTS_PER_ATOM = 1441;
constexpr double LN4 = 1.3862943611198906;
constexpr double LN3 = 1.0986122886681098;

// Van der Waals radii (Angstrom) by atomic number.
constexpr Vec<double, RADIUS_TABLE_SIZE> makeRadii() {
    Vec<double, RADIUS_TABLE_SIZE> r{};
    for (int el = 1; el <= RADIUS_TABLE_SIZE; ++el) r(el) = MISSING_RADIUS;
    r(1) = 1.08;
    r(2) = 1.0;
    r(3) = 1.8;
    r(6) = 1.53;
    r(7) = 1.48;
    r(8) = 1.36;
    r(9) = 1.3;
    r(11) = 2.3;
    r(13) = 2.05;
    r(14) = 2.1;
    r(15) = 1.75;
    r(16) = 1.7;
    r(17) = 1.65;
    r(19) = 2.8;
    r(20) = 2.75;
    r(35) = 1.8;
    r(53) = 2.05;
    return r;
}
constexpr Vec<double, RADIUS_TABLE_SIZE> vanDerWaalsRadius = makeRadii();

struct InitsvState {
    JobMark job;  // per job: the DELSC warning is written once
};
InitsvState state;

double keywordValue(const char* literal, double absent);
int pointSetScale(int pointsPerAtom);

}  // namespace

void INITSV(int epsPosition) {
    const MolkstRecord& mol = MOLKST;
    SolvRecord& solv = SOLV;
    SolvpsRecord& ps = SOLVPS;
    DirvecRecord& dir = DIRVEC;
    const bool firstInJob = state.job.firstInJob();
    CHANEL.listingUnit = LISTING_UNIT;

    // Deliberate: the surface has no images, so a polymer cannot be screened.
    if (EULER.translationCount != 0)
        stopSolventModel(" THE SOLVENT MODEL (EPS=) CANNOT BE USED WITH TRANSLATION VECTORS",
                         "SOLVENT MODEL WITH TRANSLATION VECTORS");

    // Dielectric factor and the number of density components.
    const double eps = READA(KEYWRD.keywords.view(), epsPosition);
    // Deliberate: below 1 the factor has no meaning, and at -0.5 it divides by zero.
    if (!(eps >= 1.0)) stopSolventModel(" EPS MUST NOT BE LESS THAN 1.0", "EPS MUST NOT BE LESS THAN 1.0");
    solv.dielectricFactor = (eps - 1.0) / (eps + 0.5);
    int nden = 0;
    int unsupported = 0;  // an atom whose orbitals make no component layout
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int orbitals = mol.lastOrbital(ia) - mol.firstOrbital(ia) + 1;
        nden += componentsOfAtom(orbitals);
        if (componentsOfAtom(orbitals) == 0 && unsupported == 0) unsupported = ia;
    }
    solv.densityComponentCount = nden;
    if (static_cast<long>(nden) * (nden + 1) / 2 > RESPONSE_AREA_SIZE)
        stopSolventModel(" PARAMETER LENABC IS TOO SMALL FOR THIS SYSTEM", "PARAMETER LENABC IS TOO SMALL FOR THIS SYSTEM");

    // Solvent radius, segment shift and the exclusion factor.
    const double rsolv = keywordValue("RSOLV=", 1.0);
    if (rsolv < 0.0) stopSolventModel(" RSOLV MUST NOT BE NEGATIVE", "RSOLV MUST NOT BE NEGATIVE");
    const double delsc = keywordValue("DELSC=", rsolv);
    if (delsc < SMALLEST_SHIFT && firstInJob) unit(CHANEL.listingUnit).line(" DELSC TOO SMALL: SET TO 0.1");
    if (rsolv + 0.5 < delsc) stopSolventModel(" DELSC UNREASONABLY LARGE", "DELSC UNREASONABLY LARGE");
    solv.segmentShift = std::max(delsc, SMALLEST_SHIFT);
    const double disex = keywordValue("DISEX=", 2.0);

    // The sphere of every atom.
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int el = mol.realAtomElement(ia);
        if (el < 1 || el > RADIUS_TABLE_SIZE || vanDerWaalsRadius(el) > LARGEST_RADIUS)
            stopSolventModel("MISSING VAN DER WAALS RADIUS", "MISSING VAN DER WAALS RADIUS");
        solv.solventRadius(ia) = vanDerWaalsRadius(el) + rsolv;
    }
    if (unsupported != 0) {
        const int orbitals = mol.lastOrbital(unsupported) - mol.firstOrbital(unsupported) + 1;
        stopSolventModel(" ATOM" + I(unsupported, 3) + " HAS" + I(orbitals, 2) +
                             " ORBITALS: THE SOLVENT MODEL TAKES ATOMS WITH 0, 1 OR 4 ORBITALS ONLY",
                         "SOLVENT MODEL: ORBITAL COUNT NOT ALLOWED");
    }

    // Points per atom and the two seed sets.
    const double requested = keyword("NSPA=") ? READA(KEYWRD.keywords.view(), keywordAt("NSPA")) : DEFAULT_POINTS_PER_ATOM;
    // Deliberate: the count of the seed sets takes a logarithm that needs NSPA >= 2, and a fine
    // set above 1082 points would overrun the coarse set stored after it.
    if (!(requested >= 1.5)) stopSolventModel(" NSPA MUST BE AT LEAST 2", "NSPA MUST BE AT LEAST 2");
    if (requested >= LARGEST_POINTS_PER_ATOM + 0.5)
        stopSolventModel(" NSPA MUST NOT EXCEED" + I(LARGEST_POINTS_PER_ATOM, 5), "NSPA TOO LARGE");
    solv.pointsPerAtom = roundToInt(requested);
    const int M = pointSetScale(solv.pointsPerAtom);
    ps.finePointCount = 10 * M + 2;
    const int coarseScale = M % 3 == 0 ? M / 3 : M / 4;
    ps.coarsePointCount = std::max(10 * coarseScale + 2, 12);
    QUORB_BOUNDS(3 * ps.finePointCount < COARSE_SEED_START);
    DVFILL(ps.finePointCount, MatView(solv.responseArea.ptr(), 3, ps.finePointCount));
    DVFILL(ps.coarsePointCount, MatView(solv.responseArea.ptr() + (COARSE_SEED_START - 1), 3, ps.coarsePointCount));

    const double reach = (rsolv + 1.5 - solv.segmentShift) * 4.0 * disex;
    solv.exclusionDistanceSquared = reach * reach / solv.pointsPerAtom;
    DVFILL(SPHERE_POINTS, dir.sphereDirection);
}

void DVFILL(int count, MatView directions) {
    // count = 10 x 3^k x 4^l + 2.
    int n = (count - 2) / 10;
    int k = 0, l = 0;
    while (k < 11 && n % 3 == 0) {
        n /= 3;
        ++k;
    }
    while (l < 11 && n % 4 == 0) {
        n /= 4;
        ++l;
    }
    long long form = 10;
    for (int i = 0; i < k; ++i) form *= 3;
    for (int i = 0; i < l; ++i) form *= 4;
    if (form + 2 != count)
        stopSolventModel("VALUE OF NPPA NOT ALLOWED:  IT MUST BE 10*3**K*4**L+2",
                         "VALUE OF NPPA NOT ALLOWED:  IT MUST BE 10*3**K*4**L+2");

    // The icosahedron.
    int m = 0;
    const auto put = [&](double x, double y, double z) {
        ++m;
        directions(1, m) = x;
        directions(2, m) = y;
        directions(3, m) = z;
    };
    put(-1.0, 0.0, 0.0);
    const double s = std::sqrt(0.2), c = std::sqrt(0.8);
    for (int i = 1; i <= 5; ++i) {
        const double a = 1.25663706 * i + 1.0;
        put(-s, c * std::cos(a), c * std::sin(a));
    }
    for (int i = 1; i <= 5; ++i) {
        const double a = 1.25663706 * i + 1.0 + 0.6283186;
        put(s, c * std::cos(a), c * std::sin(a));
    }
    put(1.0, 0.0, 0.0);

    // Frequency of the subdivision; the weights below are in units of 1/D.
    int D = 1;
    for (int i = 0; i < l; ++i) D *= 2;
    for (int i = 0; i < k / 2; ++i) D *= 3;
    const auto combine = [&](int a, double wa, int b, double wb, int c3, double wc) {
        put(wa * directions(1, a) + wb * directions(1, b) + wc * directions(1, c3),
            wa * directions(2, a) + wb * directions(2, b) + wc * directions(2, c3),
            wa * directions(3, a) + wb * directions(3, b) + wc * directions(3, c3));
    };
    static constexpr int edges[30][2] = {{1, 2},  {1, 3},  {1, 4}, {1, 5},  {1, 6},  {12, 11}, {12, 10}, {12, 9},
                                         {12, 8}, {12, 7}, {2, 3}, {3, 4},  {4, 5},  {5, 6},   {6, 2},   {7, 8},
                                         {8, 9},  {9, 10}, {10, 11}, {11, 7}, {2, 7}, {7, 3},  {3, 8},   {8, 4},
                                         {4, 9},  {9, 5},  {5, 10}, {10, 6}, {6, 11}, {11, 2}};
    static constexpr int faces[20][3] = {{1, 2, 3},   {1, 3, 4},  {1, 4, 5},  {1, 5, 6},  {1, 6, 2},
                                         {12, 11, 10}, {12, 10, 9}, {12, 9, 8}, {12, 8, 7}, {12, 7, 11},
                                         {2, 3, 7},   {3, 4, 8},  {4, 5, 9},  {5, 6, 10}, {6, 2, 11},
                                         {7, 8, 3},   {8, 9, 4},  {9, 10, 5}, {10, 11, 6}, {11, 7, 2}};
    for (const auto& e : edges)
        for (int j = 1; j <= D - 1; ++j) combine(e[1], j, e[0], D - j, e[0], 0.0);
    for (const auto& f : faces)
        for (int i = 1; i <= D - 2; ++i)
            for (int u = 1; u <= D - 1 - i; ++u) combine(f[2], u, f[1], i, f[0], D - i - u);
    if (k % 2 == 1) {
        for (const auto& f : faces) {
            for (int i = 0; i <= D - 1; ++i)
                for (int u = 0; u <= D - 1 - i; ++u)
                    combine(f[0], D - i - u - 2.0 / 3.0, f[1], i + 1.0 / 3.0, f[2], u + 1.0 / 3.0);
            for (int i = 0; i <= D - 2; ++i)
                for (int u = 0; u <= D - 2 - i; ++u)
                    combine(f[0], D - i - u - 4.0 / 3.0, f[1], i + 2.0 / 3.0, f[2], u + 2.0 / 3.0);
        }
    }
    QUORB_BOUNDS(m == count);

    for (int p = 1; p <= count; ++p) {
        const double r = std::sqrt(directions(1, p) * directions(1, p) + directions(2, p) * directions(2, p) +
                                   directions(3, p) * directions(3, p));
        for (int x = 1; x <= 3; ++x) directions(x, p) /= r;
    }
}

void stopSolventModel(std::string_view listingText, std::string_view consoleText) {
    TextFile& out = unit(CHANEL.listingUnit);
    if (out.isOpen()) out.line(listingText);
    std::printf("%s\n", std::string(consoleText).c_str());
    stopRun(STATUS_ERROR);
}

void componentLayout(int atomCount, BasicVecView<const int> firstOrbital, BasicVecView<const int> lastOrbital,
                     Vec<int, MAX_ATOMS + 1>& first) {
    first(1) = 1;
    for (int ia = 1; ia <= atomCount; ++ia)
        first(ia + 1) = first(ia) + componentsOfAtom(lastOrbital(ia) - firstOrbital(ia) + 1);
}

namespace {

// The number after the literal, or the value given when the literal is absent.
double keywordValue(const char* literal, double absent) {
    const int at = keywordAt(literal);
    return at == 0 ? absent : READA(KEYWRD.keywords.view(), at);
}

// M, the largest 3^i x 4^j not above 0.1 NSPA - 0.2 (0 when there is none).
int pointSetScale(int pointsPerAtom) {
    const double x = 0.1 * pointsPerAtom - 0.199999;
    const double lnx = std::log(x);
    const int jLast = truncateToInt(lnx / LN4);
    int M = 0;
    if (jLast < 0) return M;
    for (int j = 0; j <= jLast; ++j) {
        const int i = truncateToInt((lnx - j * LN4) / LN3);
        if (i < 0) continue;  // 3^i of a negative i counts as 0
        int value = 1;
        for (int t = 0; t < i; ++t) value *= 3;
        for (int t = 0; t < j; ++t) value *= 4;
        M = std::max(M, value);
    }
    return M;
}

}  // namespace
}  // namespace quorb
