// Cartesian to internal coordinates: XYZINT chooses or keeps the connectivity, XYZGEO measures
// bond lengths, angles and dihedrals for it (replacing dihedral partners that lie on the bond
// axis), BANGLE, DIHED and DANG measure single angles. Writes GEOOK (nearLinearAllowed = 99).
// Reads NUMCAL. Writes no other record; the partner arrays are the caller's.
#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "geometry/geometry.hpp"

namespace quorb {

namespace {

// Per job: whether partners were built with bondPartner(2) = -1 in this job.
struct XyzintState {
    JobMark partnersBuilt;
};
XyzintState state;

// The connectivity used when bondPartner(2) on entry does not ask to keep the given one.
void buildPartners(ConstMatView xyz, int atomCount, IntView na, IntView nb, IntView nc);
void clearMeaninglessPartners(int atomCount, IntView na, IntView nb, IntView nc);
void checkPartner(int i, int partner);
double squaredDistance(ConstMatView xyz, int i, int j);
double newDihedralPartnerSearch(ConstMatView xyz, int i, int A, int B, double tolerance, int& C);

}  // namespace

void XYZINT(ConstMatView xyz, int atomCount, IntView bondPartner, IntView anglePartner,
            IntView dihedralPartner, double angleFactor, MatView internal) {
    GEOOK.nearLinearAllowed = 99;
    // Connectivity mode from the entry value of bondPartner(2): -2 keeps the given partners, and so
    // does -1 in the job that last built them with -1; anything else builds new ones.
    const int mode = atomCount >= 2 ? bondPartner(2) : 0;
    const bool keep = mode == -2 || (mode == -1 && state.partnersBuilt.inThisJob());
    if (keep) {
        bondPartner(2) = 1;
    } else {
        buildPartners(xyz, atomCount, bondPartner, anglePartner, dihedralPartner);
        if (mode == -1) state.partnersBuilt.mark();
    }
    clearMeaninglessPartners(atomCount, bondPartner, anglePartner, dihedralPartner);
    XYZGEO(xyz, atomCount, bondPartner, anglePartner, dihedralPartner, angleFactor, internal);
}

void XYZGEO(ConstMatView xyz, int atomCount, IntView bondPartner, IntView anglePartner,
            IntView dihedralPartner, double angleFactor, MatView internal) {
    QUORB_BOUNDS(atomCount <= MAX_ATOMS);
    for (int i = 2; i <= atomCount; ++i) {
        const int A = bondPartner(i);
        checkPartner(i, A);
        if (i >= 3) {
            const int B = anglePartner(i);
            checkPartner(i, B);
            double angle = 0.0;
            BANGLE(xyz, i, A, B, angle);
            internal(2, i) = angle * angleFactor;
            if (i >= 4) {
                int C = dihedralPartner(i);
                checkPartner(i, C);
                // A dihedral partner within 15 degrees of the bond axis makes no proper plane:
                // take the atom nearest to B that does, and try 5 degrees if none qualifies.
                double axisAngle = 0.0;
                BANGLE(xyz, A, B, C, axisAngle);
                if (axisAngle < 0.2617994 || axisAngle > 2.8797932) {
                    double tolerance = 0.2617994;
                    const double best = newDihedralPartnerSearch(xyz, i, A, B, tolerance, C);
                    if (best > 99.0 && tolerance > 0.1) {
                        tolerance = 0.087266;
                        newDihedralPartnerSearch(xyz, i, A, B, tolerance, C);
                    }
                    dihedralPartner(i) = C;
                }
                double dihedral = 0.0;
                DIHED(xyz, i, A, B, C, dihedral);
                internal(3, i) = dihedral * angleFactor;
            }
        }
        internal(1, i) = std::sqrt(squaredDistance(xyz, i, A));
    }
    // Values without meaning: all of atom 1, angle and dihedral of atom 2, dihedral of atom 3.
    if (atomCount >= 1) {
        internal(1, 1) = 0.0;
        internal(2, 1) = 0.0;
        internal(3, 1) = 0.0;
    }
    if (atomCount >= 2) {
        internal(2, 2) = 0.0;
        internal(3, 2) = 0.0;
    }
    if (atomCount >= 3) internal(3, 3) = 0.0;
}

void BANGLE(ConstMatView xyz, int i, int j, int k, double& angle) {
    const double d2ij = squaredDistance(xyz, i, j);
    const double d2jk = squaredDistance(xyz, j, k);
    const double d2ik = squaredDistance(xyz, i, k);
    const double product = std::sqrt(d2ij * d2jk);
    // Choice: an atom on top of the vertex makes no angle; 0 (a straight line to the callers)
    // rather than a division by zero.
    if (product == 0.0) {
        angle = 0.0;
        return;
    }
    const double cosine = std::clamp(0.5 * (d2ij + d2jk - d2ik) / product, -1.0, 1.0);
    angle = std::acos(cosine);
}

void DIHED(ConstMatView xyz, int i, int j, int k, int l, double& angle) {
    // Origin at k.
    const double xi1 = xyz(1, i) - xyz(1, k), yi1 = xyz(2, i) - xyz(2, k), zi1 = xyz(3, i) - xyz(3, k);
    const double xj1 = xyz(1, j) - xyz(1, k), yj1 = xyz(2, j) - xyz(2, k), zj1 = xyz(3, j) - xyz(3, k);
    const double xl1 = xyz(1, l) - xyz(1, k), yl1 = xyz(2, l) - xyz(2, k), zl1 = xyz(3, l) - xyz(3, k);
    const double dist = std::sqrt(xj1 * xj1 + yj1 * yj1 + zj1 * zj1);
    // Choice: j on top of k leaves no axis; the dihedral is 0 rather than a division by zero.
    if (dist == 0.0) {
        angle = 0.0;
        return;
    }
    const double cosa = std::clamp(zj1 / dist, -1.0, 1.0);
    const double ddd = 1.0 - cosa * cosa;
    const double yxdist = ddd > 0.0 ? dist * std::sqrt(ddd) : 0.0;
    double xi2 = xi1, yi2 = yi1, xl2 = xl1, yl2 = yl1, sinth = 0.0;
    if (ddd > 0.0 && yxdist > 1.0E-6) {
        // Turn about z so that j lies in the yz plane.
        const double cosph = yj1 / yxdist;
        const double sinph = xj1 / yxdist;
        xi2 = xi1 * cosph - yi1 * sinph;
        xl2 = xl1 * cosph - yl1 * sinph;
        yi2 = xi1 * sinph + yi1 * cosph;
        const double yj2 = xj1 * sinph + yj1 * cosph;
        yl2 = xl1 * sinph + yl1 * cosph;
        sinth = yj2 / dist;
    }
    const double costh = cosa;
    // Turn about x so that j lies on the z axis.
    const double yi3 = yi2 * costh - zi1 * sinth;
    const double yl3 = yl2 * costh - zl1 * sinth;
    double a1 = xl2, a2 = yl3, b1 = xi2, b2 = yi3;
    DANG(a1, a2, b1, b2, angle);
    const double twoPi = 4.0 * std::asin(1.0);
    if (angle < 0.0) angle += twoPi;
    if (angle >= 6.2831853) angle = 0.0;
}

void DANG(double& a1, double& a2, double& b1, double& b2, double& angle) {
    const double zero = 1.0E-6;
    if ((std::fabs(a1) < zero && std::fabs(a2) < zero) || (std::fabs(b1) < zero && std::fabs(b2) < zero)) {
        angle = 0.0;
        return;
    }
    const double anorm = 1.0 / std::sqrt(a1 * a1 + a2 * a2);
    const double bnorm = 1.0 / std::sqrt(b1 * b1 + b2 * b2);
    a1 *= anorm;
    a2 *= anorm;
    b1 *= bnorm;
    b2 *= bnorm;
    const double sinth = a1 * b2 - a2 * b1;
    const double costh = std::clamp(a1 * b1 + a2 * b2, -1.0, 1.0);
    angle = std::acos(costh);
    if (std::fabs(angle) < 4.0E-4) {
        angle = 0.0;
        return;
    }
    if (sinth > 0.0) angle = 4.0 * std::asin(1.0) - angle;
    angle = -angle;
}

namespace {

void buildPartners(ConstMatView xyz, int atomCount, IntView na, IntView nb, IntView nc) {
    for (int i = 1; i <= atomCount; ++i) {
        na(i) = 2;
        nb(i) = 3;
        nc(i) = 4;
        if (i == 1) continue;
        // The nearest earlier atom; ties go to the lower number.
        double best = 1.0E30;
        int k = 1;  // Choice: only met when no distance is below 1e30 (unusable coordinates)
        for (int j = 1; j <= i - 1; ++j) {
            const double r = squaredDistance(xyz, i, j);
            if (r < best && na(j) != j && nb(j) != j) {
                best = r;
                k = j;
            }
        }
        na(i) = k;
        if (i > 2) nb(i) = na(k);
        if (i > 3) nc(i) = nb(k);
    }
}

void clearMeaninglessPartners(int atomCount, IntView na, IntView nb, IntView nc) {
    if (atomCount >= 1) {
        na(1) = 0;
        nb(1) = 0;
        nc(1) = 0;
    }
    if (atomCount >= 2) {
        nb(2) = 0;
        nc(2) = 0;
    }
    if (atomCount >= 3) nc(3) = 0;
}

// A partner that is not an earlier atom would send the measurement outside the coordinates.
void checkPartner(int i, int partner) {
    if (partner < 1 || partner >= i) {
        stopWithLines({" ATOM" + I(i, 4) + " REFERS TO ATOM" + I(partner, 4) + ", WHICH IS NOT AN EARLIER ATOM",
                       " THIS IS A FATAL ERROR, RUN STOPPED IN XYZGEO"});
    }
}

double squaredDistance(ConstMatView xyz, int i, int j) {
    const double dx = xyz(1, i) - xyz(1, j);
    const double dy = xyz(2, i) - xyz(2, j);
    const double dz = xyz(3, i) - xyz(3, j);
    return dx * dx + dy * dy + dz * dz;
}

// Among atoms 1..i-1 other than A and B, the one nearest to B whose angle A-B-candidate lies
// strictly inside (tolerance, PI_SHORT - tolerance) becomes C; returns the best squared distance
// (still 100.0 when none qualified, C then unchanged).
double newDihedralPartnerSearch(ConstMatView xyz, int i, int A, int B, double tolerance, int& C) {
    double best = 100.0;
    for (int j = 1; j <= i - 1; ++j) {
        if (j == A || j == B) continue;
        const double r = squaredDistance(xyz, j, B);
        if (r < best) {
            double angle = 0.0;
            BANGLE(xyz, A, B, j, angle);
            if (angle > tolerance && angle < PI_SHORT - tolerance) {
                best = r;
                C = j;
            }
        }
    }
    return best;
}

}  // namespace

}  // namespace quorb
