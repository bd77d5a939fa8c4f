// CONSTS: the surface of the solvent model for the current geometry. Every atom's sphere of radius
// van der Waals + RSOLV is sampled by the 1082 sphere directions in a frame of its own; the
// points no other sphere covers are gathered into segments (seeds, then passes that move each
// segment to the centre of its points), the segments are placed DELSC inside the sphere, and the
// matrix A of their mutual interaction is built and inverted.
// Owns SOLVI, AREAVD. Writes SOLV (segmentCount, packedInverseSize, segmentPosition, atomWork,
// sphereWork, responseArea), DIRVEC (directionTriple). Reads MOLKST, SOLVPS, DIRVEC
// (sphereDirection), CHANEL.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/constants.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"
#include "numeric/blas_lapack.hpp"

namespace quorb {

namespace {

constexpr double EMPTY_PLACE = 1e20;       // Angstrom^2: no atom in this place of the frame
constexpr double PLACE_MARGIN = 0.05;      // Angstrom^2: a nearer atom must be this much nearer
constexpr double COLLINEAR_LIMIT = 0.99;   // cos^2 above which an atom cannot set the second axis
constexpr double PASS_CHANGE = 1e-5;       // convergence of the assignment passes
constexpr double SELF_TERM = 1.05;         // self-interaction of a point, in units of sqrt(1082)
// Deliberate: dot products this close count as equal, so that a point that lies as near to two
// segments (the seeds are sphere points, the grid is symmetric) goes to the later one whatever
// the rounding of the frame's rotation; otherwise the surface, and the heat, jump under any
// displacement, however small.
constexpr double TIE = 1e-10;

struct ConstsState {
    // per call: the free points of the current atom (sphere numbers), the segment of each, and
    // the point sums of the segments
    int freeCount = 0;
    Vec<int, SPHERE_POINTS> freePoint;
    Vec<double, SPHERE_POINTS> freeX, freeY, freeZ;  // their directions in the atom's frame
    Vec<int, SPHERE_POINTS> pointSegment;
    Vec<double, SPHERE_POINTS> pointBest;   // the dot product with that segment
    Vec<int, SPHERE_POINTS> segmentsSeen;   // the segments that existed when it was compared
    // per call: the directions of the current atom's segments and the sums of their points
    Vec<double, MAX_SEGMENTS> segmentX, segmentY, segmentZ;
    Vec<double, MAX_SEGMENTS> sumX, sumY, sumZ;
    Vec<int, MAX_SEGMENTS> pointCount;
    // per call: every assigned point as a position (Angstrom), in the order of segmentPointList
    Vec<double, MAX_ASSIGNED_POINTS> pointX, pointY, pointZ;
    Mat<double, 3, MAX_SEGMENTS> segmentAt;  // segment positions, Angstrom
    Vec<int, MAX_SEGMENTS> pivot;
};
ConstsState state;

void buildFrame(int ia, ConstMatView coordinates);
int findFreePoints(int ia, ConstMatView coordinates);
void gatherSegments(int ia, int firstSegment, int maxSegments, double threshold);
void assignFinally(int ia, int firstSegment, double threshold, ConstMatView coordinates, int& listed);
void buildMatrix(int nps);

}  // namespace

void CONSTS(ConstMatView coordinates) {
    const MolkstRecord& mol = MOLKST;
    const SolvpsRecord& ps = SOLVPS;
    SolvRecord& solv = SOLV;
    SolviRecord& solvi = SOLVI;
    AreavdRecord& area = AREAVD;
    const int nden = solv.densityComponentCount;

    // 1. The segments the shared area leaves room for beside the components.
    const int maxSegments = std::min(MAX_SEGMENTS, truncateToInt(std::sqrt(324000.25) - nden - 0.5));
    if (maxSegments < 3 * mol.realAtomCount)
        stopSolventModel(" PARAMETER LENABC MUST BE INCREASED FOR THIS SYSTEM",
                         " PARAMETER LENABC MUST BE INCREASED FOR THIS SYSTEM");

    // 2. The segments of every atom.
    area.surfaceArea = 0.0;
    solv.segmentCount = 0;
    int listed = 0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const bool hydrogen = mol.realAtomElement(ia) == 1;
        const double ds = std::sqrt(4.0 / solv.pointsPerAtom) * (hydrogen ? 2.0 : 1.0);
        const double threshold = std::cos(2.0 * ds);
        buildFrame(ia, coordinates);
        const int free = findFreePoints(ia, coordinates);
        const double rho = solv.solventRadius(ia) - solv.segmentShift;
        area.surfaceArea += free * rho * rho;
        if (free == 0) continue;

        // Seeds: the fine set for hydrogen, the reduced set for the other elements.
        const int firstSegment = solv.segmentCount + 1;
        const int seeds = hydrogen ? ps.finePointCount : ps.coarsePointCount;
        const double* seed = solv.responseArea.ptr() + (hydrogen ? 0 : COARSE_SEED_START - 1);
        for (int s = 1; s <= seeds; ++s) {
            const double* d = seed + 3 * (s - 1);
            // Deliberate: every new segment is checked against the limit, seeds included.
            if (solv.segmentCount == maxSegments)
                stopSolventModel("NPS IS GREATER THAN MAXNPS-USE SMALLER NSPA", "NPS GREATER THAN MAXNPS");
            const int k = ++solv.segmentCount;
            for (int c = 1; c <= 3; ++c)
                solv.segmentPosition(c, k) = d[0] * solv.frame(1, c, ia) + d[1] * solv.frame(2, c, ia) +
                                             d[2] * solv.frame(3, c, ia);
            solvi.segmentAtom(k) = ia;
        }
        gatherSegments(ia, firstSegment, maxSegments, threshold);
        assignFinally(ia, firstSegment, threshold, coordinates, listed);
    }

    // 3. Each free point stands for 1/1082 of its sphere.
    area.surfaceArea = area.surfaceArea * 4.0 * PI_SIX_DIGITS / SPHERE_POINTS;

    // 4 to 6. The matrix A, its inverse, packed.
    buildMatrix(solv.segmentCount);
    invertSegmentMatrix(solv.segmentCount);
}

void frameOfAtom(int ia, ConstMatView coordinates, const int triple[3], double e[3][3]) {
    const auto unitTowards = [&](int j, double u[3]) {
        double r = 0.0;
        for (int c = 0; c < 3; ++c) {
            u[c] = coordinates(c + 1, j) - coordinates(c + 1, ia);
            r += u[c] * u[c];
        }
        r = std::sqrt(r);
        for (int c = 0; c < 3; ++c) u[c] /= r;
    };
    double* e1 = e[0];
    double* e2 = e[1];
    double* e3 = e[2];
    for (int c = 0; c < 3; ++c) e1[c] = e2[c] = 0.0;
    e1[0] = 1.0;
    if (triple[0] != 0) unitTowards(triple[0], e1);
    bool found = false;
    for (int p = 1; p <= 2 && !found; ++p) {
        if (triple[p] == 0) continue;
        double u[3];
        unitTowards(triple[p], u);
        const double c = e1[0] * u[0] + e1[1] * u[1] + e1[2] * u[2];
        if (c * c > COLLINEAR_LIMIT) continue;
        const double norm = std::sqrt(1.0 - c * c);
        for (int x = 0; x < 3; ++x) e2[x] = (u[x] - c * e1[x]) / norm;
        found = true;
    }
    if (!found) {
        const double r = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1]);
        if (r > 0.0) {
            e2[0] = -e1[1] / r;
            e2[1] = e1[0] / r;
        } else {
            // Choice: with e1 along z the fallback has no direction; x serves as the second axis.
            e2[0] = 1.0;
        }
    }
    e3[0] = e1[1] * e2[2] - e1[2] * e2[1];
    e3[1] = e1[2] * e2[0] - e1[0] * e2[2];
    e3[2] = e1[0] * e2[1] - e1[1] * e2[0];
}

// A inverted in place by LU factors, then its lower triangle packed by rows at the start of the
// area (the inverse is symmetric: row i of the lower triangle is read from column i).
void invertSegmentMatrix(int nps) {
    SolvRecord& solv = SOLV;
    double* A = solv.responseArea.ptr();
    int info = 0;
    if (nps > 0) {
        dgetrf_(&nps, &nps, A, &nps, state.pivot.ptr(), &info);
        if (info != 0) {
            const std::string text = " DGETRF FAILED WITH ERROR CODE " + std::to_string(info);
            std::printf("%s\n", text.c_str());
            stopSolventModel(text, "CONSTS");
        }
        const int lwork = INVERSION_WORK_SIZE;
        dgetri_(&nps, A, &nps, state.pivot.ptr(), A + (INVERSION_WORK_START - 1), &lwork, &info);
        if (info != 0) {
            const std::string text = " DGETRI FAILED WITH ERROR CODE " + std::to_string(info);
            std::printf("%s\n", text.c_str());
            stopSolventModel(text, "CONSTS");
        }
    }
    int ij = 0;
    for (int i = 1; i <= nps; ++i) {
        const double* column = A + static_cast<long>(i - 1) * nps;
        for (int j = 1; j <= i; ++j) A[ij++] = column[j - 1];
    }
    solv.packedInverseSize = nps * (nps + 1) / 2;
}

namespace {

// The frame of atom ia: its three nearest atoms, then e1 towards the nearest, e2 towards the
// next one not in line with it, e3 = e1 x e2.
void buildFrame(int ia, ConstMatView coordinates) {
    const MolkstRecord& mol = MOLKST;
    SolvRecord& solv = SOLV;
    DirvecRecord& dir = DIRVEC;
    double place[4] = {0.0, EMPTY_PLACE, EMPTY_PLACE, EMPTY_PLACE};
    int atom[4] = {0, 0, 0, 0};
    for (int j = 1; j <= mol.realAtomCount; ++j) {
        if (j == ia) continue;
        double r2 = 0.0;
        for (int c = 1; c <= 3; ++c) r2 += (coordinates(c, j) - coordinates(c, ia)) * (coordinates(c, j) - coordinates(c, ia));
        if (r2 + PLACE_MARGIN >= place[3]) continue;
        place[3] = r2;
        atom[3] = j;
        for (int p = 3; p >= 2 && place[p] + PLACE_MARGIN < place[p - 1]; --p) {
            std::swap(place[p], place[p - 1]);
            std::swap(atom[p], atom[p - 1]);
        }
    }
    for (int p = 1; p <= 3; ++p) dir.directionTriple(p, ia) = atom[p];
    double e[3][3];
    frameOfAtom(ia, coordinates, atom + 1, e);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) solv.frame(r, c, ia) = e[r - 1][c - 1];
}

// The sphere directions in the frame of atom ia, and those of its points that lie outside every
// other atom's sphere. Returns their number.
int findFreePoints(int ia, ConstMatView coordinates) {
    const MolkstRecord& mol = MOLKST;
    const DirvecRecord& dir = DIRVEC;
    SolvRecord& solv = SOLV;
    ConstsState& s = state;
    const double R = solv.solventRadius(ia);
    s.freeCount = 0;
    for (int p = 1; p <= SPHERE_POINTS; ++p) {
        const double dx = dir.sphereDirection(1, p), dy = dir.sphereDirection(2, p), dz = dir.sphereDirection(3, p);
        double point[3];
        for (int c = 1; c <= 3; ++c) {
            solv.sphereWork(c, p) = dx * solv.frame(1, c, ia) + dy * solv.frame(2, c, ia) + dz * solv.frame(3, c, ia);
            point[c - 1] = coordinates(c, ia) + R * solv.sphereWork(c, p);
        }
        bool free = true;
        for (int j = 1; j <= mol.realAtomCount && free; ++j) {
            if (j == ia) continue;
            double r2 = 0.0;
            for (int c = 1; c <= 3; ++c) r2 += (point[c - 1] - coordinates(c, j)) * (point[c - 1] - coordinates(c, j));
            free = r2 >= solv.solventRadius(j) * solv.solventRadius(j);
        }
        if (!free) continue;
        const int f = ++s.freeCount;
        s.freePoint(f) = p;
        s.freeX(f) = solv.sphereWork(1, p);
        s.freeY(f) = solv.sphereWork(2, p);
        s.freeZ(f) = solv.sphereWork(3, p);
    }
    return s.freeCount;
}

// The segment of atom ia nearest to free point f among segments from..to (a later one wins a
// tie), when it is nearer than best; best is updated.
inline int nearestSegment(int f, int from, int to, double& best, int nearest) {
    const ConstsState& s = state;
    const double x = s.freeX(f), y = s.freeY(f), z = s.freeZ(f);
    for (int k = from; k <= to; ++k) {
        const double v = x * s.segmentX(k) + y * s.segmentY(k) + z * s.segmentZ(k);
        if (v >= best - TIE) {
            best = v;
            nearest = k;
        }
    }
    return nearest;
}

// The assignment passes of atom ia: each pass gives every free point to its nearest segment and
// opens a new segment at a point farther than 2 ds from all of them; then empty segments go and
// each segment moves to the centre of its points, until the squared point sums settle.
void gatherSegments(int ia, int firstSegment, int maxSegments, double threshold) {
    SolvRecord& solv = SOLV;
    SolviRecord& solvi = SOLVI;
    ConstsState& s = state;
    for (int k = firstSegment; k <= solv.segmentCount; ++k) {
        s.segmentX(k) = solv.segmentPosition(1, k);
        s.segmentY(k) = solv.segmentPosition(2, k);
        s.segmentZ(k) = solv.segmentPosition(3, k);
    }
    double previous = 0.0;
    for (;;) {
        // A point that opens a segment restarts the pass; the points before it, all near a
        // segment already, stay near one, so the pass goes on from there. Each point is then
        // compared with the segments opened after it, which gives the restarted pass's result.
        for (int f = 1; f <= s.freeCount; ++f) {
            double best = -1.0;
            s.pointSegment(f) = nearestSegment(f, firstSegment, solv.segmentCount, best, 0);
            s.pointBest(f) = best;
            s.segmentsSeen(f) = solv.segmentCount;
            if (best >= threshold) continue;
            if (solv.segmentCount == maxSegments)
                stopSolventModel("NPS IS GREATER THAN MAXNPS-USE SMALLER NSPA", "NPS GREATER THAN MAXNPS");
            const int k = ++solv.segmentCount;
            s.segmentX(k) = s.freeX(f);
            s.segmentY(k) = s.freeY(f);
            s.segmentZ(k) = s.freeZ(f);
            s.pointSegment(f) = k;
            s.pointBest(f) = 1.0;
            s.segmentsSeen(f) = k;
        }
        for (int k = firstSegment; k <= solv.segmentCount; ++k) {
            s.sumX(k) = s.sumY(k) = s.sumZ(k) = 0.0;
            s.pointCount(k) = 0;
        }
        for (int f = 1; f <= s.freeCount; ++f) {
            int k = s.pointSegment(f);
            if (s.segmentsSeen(f) < solv.segmentCount) {
                double best = s.pointBest(f);
                k = nearestSegment(f, s.segmentsSeen(f) + 1, solv.segmentCount, best, k);
                s.pointSegment(f) = k;
            }
            ++s.pointCount(k);
            s.sumX(k) += s.freeX(f);
            s.sumY(k) += s.freeY(f);
            s.sumZ(k) += s.freeZ(f);
        }
        // Empty segments go (later ones move down); the others move to the centre of their points.
        int kept = firstSegment - 1;
        double sum = 0.0;
        for (int k = firstSegment; k <= solv.segmentCount; ++k) {
            if (s.pointCount(k) == 0) continue;
            const double length2 = s.sumX(k) * s.sumX(k) + s.sumY(k) * s.sumY(k) + s.sumZ(k) * s.sumZ(k);
            sum += length2;
            const double length = std::sqrt(length2);
            ++kept;
            s.segmentX(kept) = s.sumX(k) / length;
            s.segmentY(kept) = s.sumY(k) / length;
            s.segmentZ(kept) = s.sumZ(k) / length;
        }
        solv.segmentCount = kept;
        if (std::abs(sum - previous) <= PASS_CHANGE) break;
        previous = sum;
    }
    for (int k = firstSegment; k <= solv.segmentCount; ++k) {
        solv.segmentPosition(1, k) = s.segmentX(k);
        solv.segmentPosition(2, k) = s.segmentY(k);
        solv.segmentPosition(3, k) = s.segmentZ(k);
        solvi.segmentAtom(k) = ia;
    }
}

// The final pass of atom ia: each free point goes to its nearest segment when that lies within
// 2 ds; the points of each segment are listed, as positions on the segment sphere too.
void assignFinally(int ia, int firstSegment, double threshold, ConstMatView coordinates, int& listed) {
    SolvRecord& solv = SOLV;
    SolviRecord& solvi = SOLVI;
    ConstsState& s = state;
    const double rho = solv.solventRadius(ia) - solv.segmentShift;
    for (int f = 1; f <= s.freeCount; ++f) {
        double best = -1.0;
        const int k = nearestSegment(f, firstSegment, solv.segmentCount, best, 0);
        s.pointSegment(f) = best >= threshold ? k : 0;
    }
    // Deliberate: a segment left without points by this pass would divide by zero in A; it goes.
    int kept = firstSegment - 1;
    for (int k = firstSegment; k <= solv.segmentCount; ++k) {
        const int start = listed + 1;
        for (int f = 1; f <= s.freeCount; ++f) {
            if (s.pointSegment(f) != k) continue;
            const int p = s.freePoint(f);
            solvi.segmentPointList(++listed) = p;
            s.pointX(listed) = coordinates(1, ia) + rho * solv.sphereWork(1, p);
            s.pointY(listed) = coordinates(2, ia) + rho * solv.sphereWork(2, p);
            s.pointZ(listed) = coordinates(3, ia) + rho * solv.sphereWork(3, p);
        }
        if (listed < start) continue;
        ++kept;
        for (int c = 1; c <= 3; ++c) solv.segmentPosition(c, kept) = solv.segmentPosition(c, k);
        solvi.segmentAtom(kept) = ia;
        solvi.segmentPointStart(kept) = start;
        solvi.segmentPointCount(kept) = listed - start + 1;
        for (int c = 1; c <= 3; ++c) s.segmentAt(c, kept) = coordinates(c, ia) + rho * solv.segmentPosition(c, kept);
    }
    solv.segmentCount = kept;
}

// Sum of 1/|P - Q| of point p over the count points from first on (four partial sums).
double inverseDistanceSum(int p, int first, int count) {
    const ConstsState& s = state;
    const double px = s.pointX(p), py = s.pointY(p), pz = s.pointZ(p);
    const double* x = s.pointX.ptr() + (first - 1);
    const double* y = s.pointY.ptr() + (first - 1);
    const double* z = s.pointZ.ptr() + (first - 1);
    double part[4] = {0.0, 0.0, 0.0, 0.0};
    int q = 0;
    for (; q + 4 <= count; q += 4)
        for (int u = 0; u < 4; ++u) {
            const double ex = px - x[q + u], ey = py - y[q + u], ez = pz - z[q + u];
            part[u] += 1.0 / std::sqrt(ex * ex + ey * ey + ez * ez);
        }
    for (; q < count; ++q) {
        const double ex = px - x[q], ey = py - y[q], ez = pz - z[q];
        part[0] += 1.0 / std::sqrt(ex * ex + ey * ey + ez * ez);
    }
    return (part[0] + part[1]) + (part[2] + part[3]);
}

// A (Angstrom^-1), the full matrix from the start of the area: the self term of each segment
// from its points, 1/r between distant segments, the average of 1/r over the point pairs of
// near ones.
void buildMatrix(int nps) {
    const DirvecRecord& dir = DIRVEC;
    const SolviRecord& solvi = SOLVI;
    SolvRecord& solv = SOLV;
    const ConstsState& s = state;
    double* A = solv.responseArea.ptr();
    const auto at = [&](int k, int m) -> double& { return A[static_cast<long>(m - 1) * nps + (k - 1)]; };
    const double selfTerm = SELF_TERM * std::sqrt(static_cast<double>(SPHERE_POINTS));
    for (int k = 1; k <= nps; ++k) {
        const int n = solvi.segmentPointCount(k), start = solvi.segmentPointStart(k);
        const double rho = solv.solventRadius(solvi.segmentAtom(k)) - solv.segmentShift;
        double pairs = 0.0;
        for (int p = start; p < start + n; ++p) {
            const int a = solvi.segmentPointList(p);
            for (int q = p + 1; q < start + n; ++q) {
                const int b = solvi.segmentPointList(q);
                const double dx = dir.sphereDirection(1, a) - dir.sphereDirection(1, b);
                const double dy = dir.sphereDirection(2, a) - dir.sphereDirection(2, b);
                const double dz = dir.sphereDirection(3, a) - dir.sphereDirection(3, b);
                pairs += 2.0 / std::sqrt(dx * dx + dy * dy + dz * dz);
            }
        }
        at(k, k) = (n * selfTerm + pairs) / rho / (static_cast<double>(n) * n);

        for (int m = 1; m < k; ++m) {
            const double dx = s.segmentAt(1, k) - s.segmentAt(1, m), dy = s.segmentAt(2, k) - s.segmentAt(2, m),
                         dz = s.segmentAt(3, k) - s.segmentAt(3, m);
            const double r2 = dx * dx + dy * dy + dz * dz;
            double value = 0.0;
            if (r2 >= solv.exclusionDistanceSquared) {
                value = 1.0 / std::sqrt(r2);
            } else {
                const int nm = solvi.segmentPointCount(m), startM = solvi.segmentPointStart(m);
                double sum = 0.0;
                for (int p = start; p < start + n; ++p) sum += inverseDistanceSum(p, startM, nm);
                value = sum / (static_cast<double>(n) * nm);
            }
            at(k, m) = value;
            at(m, k) = value;
        }
    }
}

}  // namespace
}  // namespace quorb
