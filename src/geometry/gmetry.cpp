// GMETRY: Cartesian coordinates of the real atoms from the geometry of the job (internal
// coordinates built atom by atom, or Cartesian ones copied), after the saddle-search pull towards
// the other end point; derives the translation vectors of a polymer and prints them once per job.
// Writes EULER, REACTN.pullDirection (and the caller's geometry through the pull). Reads GEOKST,
// GEOOK, NUMCAL, REACTN.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"

namespace quorb {

namespace {

// Per job: whether the system-type lines have been printed.
struct GmetryState {
    JobMark systemPrinted;
};
GmetryState state;

void pullTowardsOtherEnd(MatView geometry, int atomCount);
void gmetryWith(MatView geometry, MatView coordinates, GeometryReuse* reuse);
void placeInternalAtoms(ConstMatView geometry, MatView position, int atomCount, GeometryReuse* reuse);
void placeAtom(ConstMatView geometry, MatView position, int i, const double local[3]);
bool partnerMoved(int i, const std::array<bool, MAX_ATOMS + 1>& moved);
void localPlacement(ConstMatView geometry, int i, double local[3]);
void placeFurtherAtom(MatView position, int i, const double local[3]);
bool sameColumn(ConstMatView geometry, const GeometryReuse& reuse, int i);
void checkPartner(int i, int partner);
[[noreturn]] void stopNearlyCollinear(ConstMatView position, int i, int A, int B, int C, double yza);
void takeTranslationVectors(ConstMatView position, int atomCount);
void printTranslationVectors();
void compressRealAtoms(MatView position, int atomCount);
ConstMatView readOnly(MatView m) { return ConstMatView(m.p, m.ld, m.cols); }

}  // namespace

void GMETRY(MatView geometry, MatView coordinates) { gmetryWith(geometry, coordinates, nullptr); }

void GMETRY(MatView geometry, MatView coordinates, GeometryReuse& reuse) {
    gmetryWith(geometry, coordinates, &reuse);
}

namespace {

void gmetryWith(MatView geometry, MatView coordinates, GeometryReuse* reuse) {
    const GeokstRecord& geo = GEOKST;
    const int atomCount = geo.atomCount;
    QUORB_BOUNDS(atomCount <= MAX_ATOMS);
    EULER.translationCount = 0;
    if (atomCount <= 0) return;

    if (std::fabs(REACTN.barStep) > 1.0E-4) pullTowardsOtherEnd(geometry, atomCount);

    // Positions of every geometry atom go into coordinates first; the real atoms are then moved
    // to the front.
    if (geo.bondPartner(1) == 99) {
        for (int i = 1; i <= atomCount; ++i)
            for (int j = 1; j <= 3; ++j) coordinates(j, i) = geometry(j, i);
    } else {
        placeInternalAtoms(readOnly(geometry), coordinates, atomCount, reuse);
    }
    takeTranslationVectors(readOnly(coordinates), atomCount);
    if (EULER.translationCount > 0 && state.systemPrinted.firstInJob()) {
        printTranslationVectors();
    }
    compressRealAtoms(coordinates, atomCount);
}

// Moves the geometry along the straight line to the other end point so that it lies barStep
// from it; the distance runs over all input values (Angstrom and radians alike).
void pullTowardsOtherEnd(MatView geometry, int atomCount) {
    ReactnRecord& reactn = REACTN;
    double sum = 0.0;
    for (int i = 1; i <= atomCount; ++i) {
        for (int j = 1; j <= 3; ++j) {
            const double d = geometry(j, i) - reactn.otherGeometry(j, i);
            reactn.pullDirection(j, i) = d;
            sum += d * d;
        }
    }
    const double R = std::sqrt(sum);
    // Deliberate: when the two end points coincide there is no line to move along, so no pull
    // (the factor below would divide by zero).
    if (R == 0.0) return;
    const double f = (R - reactn.barStep) / R;
    for (int i = 1; i <= atomCount; ++i)
        for (int j = 1; j <= 3; ++j) geometry(j, i) -= f * reactn.pullDirection(j, i);
}

void placeInternalAtoms(ConstMatView geometry, MatView position, int atomCount, GeometryReuse* reuse) {
    if (reuse == nullptr) {
        for (int i = 1; i <= atomCount; ++i) {
            double local[3] = {0.0, 0.0, 0.0};
            if (i >= 4) localPlacement(geometry, i, local);
            placeAtom(geometry, position, i, local);
        }
        return;
    }
    // An atom whose own three values and whose partners' positions are bit for bit those of the
    // build kept has the position it had then.
    std::array<bool, MAX_ATOMS + 1> moved{};
    for (int i = 1; i <= atomCount; ++i) {
        const bool same = i <= reuse->placed && sameColumn(geometry, *reuse, i);
        moved[i] = !same || (i >= 3 && partnerMoved(i, moved));
        if (!moved[i]) {
            for (int j = 1; j <= 3; ++j) position(j, i) = reuse->positions(j, i);
            continue;
        }
        double local[3] = {0.0, 0.0, 0.0};
        if (i >= 4) {
            if (same) {
                // Its place in the frame of its partners is as before.
                for (int j = 1; j <= 3; ++j) local[j - 1] = reuse->local(j, i);
            } else {
                localPlacement(geometry, i, local);
                for (int j = 1; j <= 3; ++j) reuse->local(j, i) = local[j - 1];
            }
        }
        placeAtom(geometry, position, i, local);
        for (int j = 1; j <= 3; ++j) {
            reuse->geometry(j, i) = geometry(j, i);
            reuse->positions(j, i) = position(j, i);
        }
    }
    reuse->placed = atomCount;
}

// Atom 1 at the origin, atom 2 on the x axis, atom 3 in the xy plane, every further atom from its
// place in the frame of its partners.
void placeAtom(ConstMatView geometry, MatView position, int i, const double local[3]) {
    if (i == 1) {
        for (int j = 1; j <= 3; ++j) position(j, 1) = 0.0;
    } else if (i == 2) {
        position(1, 2) = geometry(1, 2);
        position(2, 2) = 0.0;
        position(3, 2) = 0.0;
    } else if (i == 3) {
        const GeokstRecord& geo = GEOKST;
        const double r = geometry(1, 3);
        const double a = geometry(2, 3);
        position(1, 3) = geo.bondPartner(3) == 1 ? r * std::cos(a) : position(1, 2) - r * std::cos(a);
        position(2, 3) = r * std::sin(a);
        position(3, 3) = 0.0;
    } else {
        placeFurtherAtom(position, i, local);
    }
}

// Whether a position atom i is placed from has moved; a partner that is not an earlier atom
// counts as moved, so that the atom is placed and the fault reported there.
bool partnerMoved(int i, const std::array<bool, MAX_ATOMS + 1>& moved) {
    const GeokstRecord& geo = GEOKST;
    if (i == 3) return moved[2];
    for (const int partner : {geo.bondPartner(i), geo.anglePartner(i), geo.dihedralPartner(i)}) {
        if (partner < 1 || partner >= i || moved[partner]) return true;
    }
    return false;
}

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool sameColumn(ConstMatView geometry, const GeometryReuse& reuse, int i) {
    return sameBits(geometry(1, i), reuse.geometry(1, i)) && sameBits(geometry(2, i), reuse.geometry(2, i)) &&
           sameBits(geometry(3, i), reuse.geometry(3, i));
}

// Atom i in the frame of its partners: A at the origin, B along x, C in the xy plane.
void localPlacement(ConstMatView geometry, int i, double local[3]) {
    const double r = geometry(1, i);
    const double a = geometry(2, i);
    const double d = geometry(3, i);
    local[0] = r * std::cos(a);
    local[1] = r * std::sin(a) * std::cos(d);
    local[2] = -r * std::sin(a) * std::sin(d);
}

// Atom i from its place in the frame of A, B, C: the A-B-C frame is turned onto the axes, the atom
// placed there and turned back.
void placeFurtherAtom(MatView position, int i, const double local[3]) {
    const GeokstRecord& geo = GEOKST;
    const int A = geo.bondPartner(i);
    const int B = geo.anglePartner(i);
    const int C = geo.dihedralPartner(i);
    checkPartner(i, A);
    checkPartner(i, B);
    checkPartner(i, C);

    double xb = position(1, B) - position(1, A);
    const double yb = position(2, B) - position(2, A);
    double zb = position(3, B) - position(3, A);
    const double rbc = xb * xb + yb * yb + zb * zb;
    if (rbc < 1.0E-16) {
        stopWithLines({" ATOMS" + I(B, 4) + " AND" + I(A, 4) + " ARE COINCIDENT",
                       " THIS IS A FATAL ERROR, RUN STOPPED IN GMETRY"});
    }
    double xa = position(1, C) - position(1, A);
    const double ya = position(2, C) - position(2, A);
    double za = position(3, C) - position(3, A);

    // A bond axis close to z is first turned by 90 degrees about y.
    double xyb = std::sqrt(xb * xb + yb * yb);
    bool turned = false;
    if (xyb <= 0.1) {
        const double xybTurned = std::sqrt(zb * zb + yb * yb);
        // Deliberate: a short axis along x would have no xy component after the turn (a division
        // by zero); its unturned frame is sound, so it is kept.
        if (xybTurned > 0.0) {
            const double xc = xa;
            xa = za;
            za = -xc;
            const double xbOld = xb;
            xb = zb;
            zb = -xbOld;
            xyb = xybTurned;
            turned = true;
        }
    }
    const double costh = xb / xyb;
    const double sinth = yb / xyb;
    const double xpa = xa * costh + ya * sinth;
    const double ypa = ya * costh - xa * sinth;
    const double sinph = zb / std::sqrt(rbc);
    const double cosph = std::sqrt(std::fabs(1.0 - sinph * sinph));
    const double zqa = za * cosph - xpa * sinph;

    // Distance of C from the A-B line: too small and the dihedral has no plane.
    const double yza = std::sqrt(ypa * ypa + zqa * zqa);
    double coskh = 1.0;
    double sinkh = 0.0;
    if (yza >= 1.0E-4) {
        if (yza < 0.02 && GEOOK.nearLinearAllowed != 99) stopNearlyCollinear(readOnly(position), i, A, B, C, yza);
        coskh = ypa / yza;
        sinkh = zqa / yza;
    }

    const double xd = local[0];
    const double yd = local[1];
    const double zd = local[2];
    const double ypd = yd * coskh - zd * sinkh;
    const double zpd = zd * coskh + yd * sinkh;
    const double xpd = xd * cosph - zpd * sinph;
    double zqd = zpd * cosph + xd * sinph;
    double xqd = xpd * costh - ypd * sinth;
    const double yqd = ypd * costh + xpd * sinth;
    if (turned) {
        const double x = xqd;
        xqd = -zqd;
        zqd = x;
    }
    position(1, i) = xqd + position(1, A);
    position(2, i) = yqd + position(2, A);
    position(3, i) = zqd + position(3, A);
}

// Every partner must be an earlier atom; anything else would read outside the atoms placed.
void checkPartner(int i, int partner) {
    if (partner < 1 || partner >= i) {
        stopWithLines({" ATOM" + I(i, 4) + " REFERS TO ATOM" + I(partner, 4) + ", WHICH IS NOT AN EARLIER ATOM",
                       " THIS IS A FATAL ERROR, RUN STOPPED IN GMETRY"});
    }
}

void stopNearlyCollinear(ConstMatView position, int i, int A, int B, int C, double yza) {
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(20) + " CALCULATION ABANDONED AT THIS POINT");
    out.line("");
    out.line("");
    out.line(X(10) + " THREE ATOMS BEING USED TO DEFINE THE");
    out.line(X(10) + " COORDINATES OF A FOURTH ATOM, WHOSE BOND-ANGLE IS");
    out.line(X(10) + " NOT ZERO OR 180 DEGREEES, ARE " + "IN AN ALMOST STRAIGHT");
    out.line(X(10) + " LINE.  THERE IS A HIGH PROBABILITY THAT THE");
    out.line(X(10) + " COORDINATES OF THE ATOM WILL BE INCORRECT.");
    out.line("");
    out.line("");
    out.line(X(20) + "THE FAULTY ATOM IS ATOM NUMBER" + I(i, 4));
    GEOUT(1);
    out.line("");
    out.line("");
    out.line(X(20) + "CARTESIAN COORDINATES UP TO FAULTY ATOM");
    out.line("");
    out.line("");
    out.line(X(5) + "I" + X(12) + "X" + X(12) + "Y" + X(12) + "Z");
    // Choice: the faulty atom has no position yet, so its row is left out.
    for (int k = 1; k <= i - 1; ++k)
        out.line(I(k, 6) + F(position(1, k), 16, 5) + F(position(2, k), 13, 5) + F(position(3, k), 13, 5));
    out.line("");
    out.line("");
    out.line(X(6) + " ATOMS" + I(A, 3) + "," + I(B, 3) + ", AND" + I(C, 3) + " ARE WITHIN" + F(yza, 7, 4) +
             " ANGSTROMS OF A STRAIGHT LINE");
    stopRun(STATUS_ERROR);
}

// The translation vectors are the atoms of element 107 at the end of the geometry; each is its
// position less that of its bond partner, in geometry order.
void takeTranslationVectors(ConstMatView position, int atomCount) {
    const GeokstRecord& geo = GEOKST;
    EulerRecord& euler = EULER;
    int count = 0;
    while (count < atomCount && geo.atomElement(atomCount - count) == TRANSLATION_VECTOR) ++count;
    if (count > 3) {
        stopWithLines({" THE GEOMETRY ENDS WITH" + I(count, 3) + " TRANSLATION VECTORS",
                       " AT MOST THREE ARE ALLOWED: RUN STOPPED IN GMETRY"});
    }
    for (int t = 1; t <= count; ++t) {
        const int i = atomCount - count + t;
        const int partner = geo.bondPartner(i);
        checkPartner(i, partner);
        for (int j = 1; j <= 3; ++j) euler.translationVector(j, t) = position(j, i) - position(j, partner);
    }
    euler.translationCount = count;
}

void printTranslationVectors() {
    const EulerRecord& euler = EULER;
    static const char* const kinds[3] = {" POLYMER       ", "LAYER STRUCTURE", " SOLID         "};
    TextFile& out = listing();
    out.line("");
    out.line(X(10) + "    THE SYSTEM IS A " + kinds[euler.translationCount - 1]);
    out.line("");
    out.line("");
    out.line("                UNIT CELL TRANSLATION VECTORS");
    out.line("");
    out.line("              X              Y              Z");
    for (int t = 1; t <= euler.translationCount; ++t) {
        out.line("    T" + I(t, 1) + " = " + F(euler.translationVector(1, t), 11, 7) + "    " +
                 F(euler.translationVector(2, t), 11, 7) + "    " + F(euler.translationVector(3, t), 11, 7));
    }
}

// Dummy atoms and translation vectors leave the list; the real atoms keep their order.
void compressRealAtoms(MatView position, int atomCount) {
    const GeokstRecord& geo = GEOKST;
    int k = 0;
    for (int i = 1; i <= atomCount; ++i) {
        const int el = geo.atomElement(i);
        if (el == DUMMY_ATOM || el == TRANSLATION_VECTOR) continue;
        ++k;
        if (k != i)
            for (int j = 1; j <= 3; ++j) position(j, k) = position(j, i);
    }
}

}  // namespace

}  // namespace quorb
