// Point group of the molecule: SYMTRZ finds it from the Cartesian coordinates, atomic numbers and
// masses and names it ("C2V ", "D6H ", "C*V ", "????" when no group of the table fits); with the
// classify switch it then labels the vectors (SYMAN2). The search: SYMAN1 and R00001 to R00009,
// R00015, R00016. Owns SYMRES, SYMINF and the private records S00001 to S00004. Reads MOLKST
// (realAtomCount, realAtomElement, systemOrbitalCount) and ATMASS (atomMass). The caller's
// coordinates and the symmetry frame come back exactly as they went in.
//
// The job reader fills realAtomElement and realAtomCount of MOLKST from the current geometry
// before it calls SYMTRZ, so the atoms are compared by the elements of this job.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "results/results.hpp"
#include "results/symmetry_package.hpp"

namespace quorb {
namespace {

// Moments in amu Angstrom squared, positions in Angstrom squared.
constexpr double MOMENT_TOLERANCE = 0.1;
// An image must lie this close (Angstrom, in each frame coordinate) to an atom of its element.
constexpr double IMAGE_TOLERANCE = 0.01;
// Angle between a C2 (or C4) axis and a C3 axis of a cube, and between a C5 and a C3 axis of an
// icosahedron (radians).
constexpr double CUBE_TILT = 0.955316618125;
constexpr double ICOSAHEDRON_TILT = 0.6523581398;
// Two atoms whose xy sum is shorter than this (Angstrom) lie opposite each other about z.
constexpr double OPPOSITE_ATOMS = 1.0e-4;

Mat3 identityMatrix();
void centreAtoms(MatView coordinates, double sign);
void principalAxes();
bool alignSymmetricTop(ConstIntView atomicNumbers, MatView coordinates);
void chooseAsymmetricFrame(ConstIntView atomicNumbers, MatView coordinates);
void turnAboutY(MatView coordinates, double angle);
bool found(int operation) { return S00003.operationFound(operation) != 0; }

}  // namespace

/// coordinates  in/out: Cartesian coordinates of the real atoms (Angstrom, 3 per atom), restored
///              bit for bit on return
/// vectors      in: vectors over the atomic orbitals to classify (leading dimension the orbital count)
/// classify     in: label the vectors after the group is found; the other arguments are not used
void SYMTRZ(MatView coordinates, MatView vectors, int, int, bool, bool classify) {
    const MolkstRecord& mol = MOLKST;
    S00002Record& state = S00002;
    S00004Record& frame = S00004;

    state.symmetryAtomCount = mol.realAtomCount;
    state.symmetryVectorCount = mol.systemOrbitalCount;

    // The search moves and turns the coordinates in place; the originals are put back at the end.
    const int saved = std::min(std::max(mol.realAtomCount, 0), MAX_ATOMS);
    Mat<double, 3, MAX_ATOMS> original;
    for (int ia = 1; ia <= saved; ++ia)
        for (int c = 1; c <= 3; ++c) original(c, ia) = coordinates(c, ia);
    const Mat3 originalFrame = frame.symmetryFrame;

    SYMAN1(mol.realAtomCount, 2, coordinates, ConstIntView(mol.realAtomElement));
    if (classify) {
        const int N = mol.systemOrbitalCount;
        SYMAN2(N, N, vectors, 0);
    }

    frame.symmetryFrame = originalFrame;
    for (int ia = 1; ia <= saved; ++ia)
        for (int c = 1; c <= 3; ++c) coordinates(c, ia) = original(c, ia);
}

/// atomCount      in: atoms to analyse (2 to MAX_ATOMS)
/// secondCount    in: must be 2 or more (SYMTRZ passes 2)
/// coordinates    in/out: Cartesian coordinates (Angstrom); moved and turned during the search and
///                put back to rounding
/// atomicNumbers  in: element of each atom
void SYMAN1(int atomCount, int secondCount, MatView coordinates, ConstIntView atomicNumbers) {
    S00002Record& state = S00002;
    SymresRecord& result = SYMRES;

    // Deliberate: the image table and the mass list hold MAX_ATOMS atoms, so more atoms than that
    // are refused like a count below 2 (the package's own limit of 240 would overrun them).
    if (atomCount < 2 || secondCount < 2 || atomCount > MAX_ATOMS) {
        state.symmetryStatus = 1;
        listing().line(" ILLEGAL SYMA - ARGUMENTS: NUM1 = " + I(atomCount, 10) + " NUM2 = " + I(secondCount, 10));
        return;
    }
    state.symmetryAtomCount = atomCount;
    state.symmetryStatus = 0;
    SYMINF.orbitalEntryCount = 0;
    SYMINF.vibrationEntryCount = 0;
    result.pointGroupName.assign("????");
    result.vectorSymmetryLabel.fill(FixedText<4>("????"));

    R00001(atomicNumbers, coordinates);
    if (state.symmetryStatus == 0) R00009(atomicNumbers, coordinates);
    if (state.symmetryStatus == 0) R00016();
    for (int ia = 1; ia <= atomCount; ++ia) result.vectorSymmetryNumber(ia) = atomicNumbers(ia);
}

// R00001: the search for the group's elements and the group's name.
void R00001(ConstIntView atomicNumbers, MatView coordinates) {
    S00002Record& state = S00002;
    S00003Record& ops = S00003;
    S00004Record& frame = S00004;
    const int n = state.symmetryAtomCount;

    // Every standard operation in its slot, the tilt the identity, nothing found yet.
    ops.operationMatrix(TILT_SLOT) = identityMatrix();
    for (int k = 1; k <= STANDARD_OPERATION_COUNT; ++k) {
        R00006(k, k);
        ops.operationFound(k) = 0;
    }

    // Centre of mass; the atoms are moved to it.
    const AtmassRecord& masses = ATMASS;
    double totalMass = 0.0;
    frame.centreOfMass.fill(0.0);
    for (int ia = 1; ia <= n; ++ia) {
        totalMass += masses.atomMass(ia);
        for (int c = 1; c <= 3; ++c) frame.centreOfMass(c) += masses.atomMass(ia) * coordinates(c, ia);
    }
    // Choice: without a positive total mass the origin stands for the centre (no division by 0).
    for (int c = 1; c <= 3; ++c) frame.centreOfMass(c) = totalMass > 0.0 ? frame.centreOfMass(c) / totalMass : 0.0;
    centreAtoms(coordinates, -1.0);

    // Principal axes of the second moments, and the rotor type.
    Vec<double, 6> moments;
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= a; ++b) {
            double sum = 0.0;
            for (int ia = 1; ia <= n; ++ia) sum += masses.atomMass(ia) * coordinates(a, ia) * coordinates(b, ia);
            moments(packedIndex(a, b)) = sum;
        }
    Vec<double, 3> l;
    R00015(moments, frame.symmetryFrame, l);
    principalAxes();

    const bool linear = l(2) < MOMENT_TOLERANCE;
    const bool spherical = !linear && l(3) - l(1) < MOMENT_TOLERANCE;
    bool symmetric = spherical;
    if (!linear && !spherical) {
        if (l(3) - l(2) <= MOMENT_TOLERANCE) {
            // The unique axis becomes z: x := old z, z := -old x.
            Mat3& f = frame.symmetryFrame;
            for (int r = 1; r <= 3; ++r) {
                const double oldX = f(r, 1);
                f(r, 1) = f(r, 3);
                f(r, 3) = -oldX;
            }
            std::swap(l(1), l(3));
        }
        symmetric = std::abs(l(1) - l(2)) < MOMENT_TOLERANCE;
    }

    // Orient the frame by the rotor type.
    bool oriented = true;
    R00005(coordinates, 1);
    if (linear) {
        ops.operationFound(20) = 1;
    } else {
        if (spherical) R00003(atomicNumbers, coordinates, 1);
        if (symmetric) oriented = alignSymmetricTop(atomicNumbers, coordinates);
        if (oriented && spherical) R00003(atomicNumbers, coordinates, 2);
        if (!symmetric) chooseAsymmetricFrame(atomicNumbers, coordinates);
    }

    int mask = 0;
    if (oriented) {
        for (int k = 1; k <= 7; ++k) R00007(atomicNumbers, coordinates, k);
        for (int k = 1; k <= STANDARD_OPERATION_COUNT; ++k)
            if (found(k)) mask += 1 << (k - 1);
    } else {
        state.symmetryStatus = 1;
    }

    // Choice: the coordinates go back to the input frame also when a symmetric top lacks its
    // second off-axis atom.
    R00005(coordinates, -1);
    centreAtoms(coordinates, 1.0);

    if (state.symmetryStatus != 0) return;
    int groupNumber = 0;
    R00008(groupNumber, mask);
    if (groupNumber == 0) state.symmetryStatus = 2;
}

// R00002: turns the frame by the angle (sine, cosine) from axis i towards axis j; the
// coordinates follow the frame.
void R00002(MatView coordinates, double sine, double cosine, int i, int j) {
    Mat3& f = S00004.symmetryFrame;
    R00005(coordinates, -1);
    for (int r = 1; r <= 3; ++r) {
        const double pi = f(r, i);
        const double pj = f(r, j);
        f(r, i) = cosine * pi + sine * pj;
        f(r, j) = cosine * pj - sine * pi;
    }
    R00005(coordinates, 1);
}

// R00003: the spherical-top stages. Mode 1 puts z on the direction of the nearest atom off the
// centre; mode 2 finds the tilt between that axis and the frame of the group's table, so that C3
// and S6 turn about the tilted axis.
void R00003(ConstIntView atomicNumbers, MatView coordinates, int mode) {
    S00003Record& ops = S00003;
    Mat3& f = S00004.symmetryFrame;
    const int n = S00002.symmetryAtomCount;

    if (mode == 1) {
        ops.operationFound(19) = 1;
        int chosen = 0;
        double nearest = std::numeric_limits<double>::max();
        for (int ia = 1; ia <= n; ++ia) {
            const double d = coordinates(1, ia) * coordinates(1, ia) + coordinates(2, ia) * coordinates(2, ia) +
                             coordinates(3, ia) * coordinates(3, ia);
            if (d >= MOMENT_TOLERANCE && d <= nearest) {
                nearest = d;
                chosen = ia;
            }
        }
        // Choice: when every atom sits within the tolerance of the centre the frame of the
        // moments stays.
        if (chosen == 0) return;
        R00005(coordinates, -1);
        const double r = std::sqrt(nearest);
        const double z1 = coordinates(1, chosen) / r;
        const double z2 = coordinates(2, chosen) / r;
        const double z3 = coordinates(3, chosen) / r;
        // One of a and c is at least 1/sqrt(2): a^2 + c^2 = 1 + z1^2.
        const double a = std::sqrt(z1 * z1 + z2 * z2);
        const double c = std::sqrt(z1 * z1 + z3 * z3);
        double x1, x2, x3;
        if (a > c) {
            x1 = z2 / a;
            x2 = -z1 / a;
            x3 = 0.0;
        } else {
            x1 = z3 / c;
            x2 = 0.0;
            x3 = -z1 / c;
        }
        f(1, 1) = x1;
        f(2, 1) = x2;
        f(3, 1) = x3;
        f(1, 2) = z2 * x3 - z3 * x2;
        f(2, 2) = z3 * x1 - z1 * x3;
        f(3, 2) = z1 * x2 - z2 * x1;
        f(1, 3) = z1;
        f(2, 3) = z2;
        f(3, 3) = z3;
        R00005(coordinates, 1);
        return;
    }

    double t = 0.0;
    if (!found(8)) {
        t = found(10) ? -ICOSAHEDRON_TILT : -CUBE_TILT;
        turnAboutY(coordinates, -t);
        R00007(atomicNumbers, coordinates, 8);
        const bool c3 = found(8);
        turnAboutY(coordinates, t);
        if (!c3) {
            if (!found(9))
                t = -t;
            else
                R00002(coordinates, 0.707106781186, 0.707106781186, 1, 2);
        }
    } else {
        struct Pair {
            double angle;
            int operation;
        };
        constexpr Pair pairs[2] = {{CUBE_TILT, 14}, {ICOSAHEDRON_TILT, 10}};
        for (const Pair& p : pairs) {
            turnAboutY(coordinates, p.angle);
            R00007(atomicNumbers, coordinates, p.operation);
            if (found(p.operation)) {
                t = p.angle;
                break;
            }
            turnAboutY(coordinates, -2.0 * p.angle);
            R00007(atomicNumbers, coordinates, p.operation);
            if (found(p.operation)) {
                t = -p.angle;
                break;
            }
            turnAboutY(coordinates, p.angle);
            t = -p.angle;
        }
        R00007(atomicNumbers, coordinates, 9);
        if (found(10)) R00007(atomicNumbers, coordinates, 17);
    }

    // The tilt: a rotation about y by t, which carries z onto the C3 axis (sin t, 0, cos t).
    Mat3& tilt = ops.operationMatrix(TILT_SLOT);
    tilt = identityMatrix();
    tilt(1, 1) = std::cos(t);
    tilt(3, 3) = std::cos(t);
    tilt(1, 3) = std::sin(t);
    tilt(3, 1) = -std::sin(t);
    R00004(tilt, 8);
    R00004(tilt, 15);
    R00007(atomicNumbers, coordinates, 8);
    R00007(atomicNumbers, coordinates, 15);
}

// R00005: expresses the coordinates in the symmetry frame (direction 1 or more) or back in the
// input frame (direction negative).
void R00005(MatView coordinates, int direction) {
    if (direction == 0) return;
    const Mat3& f = S00004.symmetryFrame;
    const int n = S00002.symmetryAtomCount;
    for (int ia = 1; ia <= n; ++ia) {
        double x[3];
        for (int j = 1; j <= 3; ++j) {
            double sum = 0.0;
            for (int i = 1; i <= 3; ++i)
                sum += direction >= 1 ? coordinates(i, ia) * f(i, j) : f(j, i) * coordinates(i, ia);
            x[j - 1] = sum;
        }
        for (int j = 1; j <= 3; ++j) coordinates(j, ia) = x[j - 1];
    }
}

// R00007: tests the operation of a slot: maps every atom and seeks its image among the atoms of
// the same element. Sets operationFound(slot), atomImage(slot, i) (0 when none) and
// atomsLeftInPlace.
void R00007(ConstIntView atomicNumbers, MatView coordinates, int slot) {
    QUORB_BOUNDS(slot >= 1 && slot <= STANDARD_OPERATION_COUNT);
    S00003Record& ops = S00003;
    const Mat3& m = ops.operationMatrix(slot);
    const int n = S00002.symmetryAtomCount;
    int inPlace = 0;
    bool every = true;
    for (int i = 1; i <= n; ++i) {
        double image[3];
        for (int r = 1; r <= 3; ++r)
            image[r - 1] = m(r, 1) * coordinates(1, i) + m(r, 2) * coordinates(2, i) + m(r, 3) * coordinates(3, i);
        int match = 0;
        for (int j = 1; j <= n && match == 0; ++j) {
            if (atomicNumbers(j) != atomicNumbers(i)) continue;
            if (std::abs(image[0] - coordinates(1, j)) <= IMAGE_TOLERANCE &&
                std::abs(image[1] - coordinates(2, j)) <= IMAGE_TOLERANCE &&
                std::abs(image[2] - coordinates(3, j)) <= IMAGE_TOLERANCE)
                match = j;
        }
        ops.atomImage(slot, i) = match;
        if (match == i) ++inPlace;
        if (match == 0) every = false;
    }
    S00002.atomsLeftInPlace = inPlace;
    ops.operationFound(slot) = every ? 1 : 0;
}

// R00009: rebuilds the operation of every class of the group found in the final frame, tests
// each and keeps the atoms it leaves in place; a class that does not hold sets status 5.
void R00009(ConstIntView atomicNumbers, MatView coordinates) {
    S00001Record& group = S00001;
    S00002Record& state = S00002;
    S00003Record& ops = S00003;
    const int A = group.classCount;

    centreAtoms(coordinates, -1.0);
    R00005(coordinates, 1);
    for (int k = 2; k <= A; ++k) {
        const int code = group.classRecords(k).operationCode;
        if (code <= STANDARD_OPERATION_COUNT) {
            R00006(code, k);
            continue;
        }
        // Slot b times the standard operation of class a; both classes come before k.
        const int a = code / 10;
        const int b = code % 10;
        QUORB_BOUNDS(a >= 2 && a < k && b >= 2 && b < k);
        R00006(group.classRecords(a).operationCode, k);
        const Mat3 left = ops.operationMatrix(b);
        const Mat3 right = ops.operationMatrix(k);
        Mat3& product = ops.operationMatrix(k);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                double sum = 0.0;
                for (int l = 1; l <= 3; ++l) sum += left(i, l) * right(l, j);
                product(i, j) = sum;
            }
    }
    for (int k = 2; k <= A; ++k) {
        R00007(atomicNumbers, coordinates, k);
        group.classRecords(k).atomsLeftInPlace = state.atomsLeftInPlace;
        if (!found(k)) state.symmetryStatus = 5;
    }
    R00005(coordinates, -1);
    centreAtoms(coordinates, 1.0);
}

// R00015: eigenvalues (ascending) and eigenvectors (columns) of a symmetric 3 x 3 matrix given
// as its packed lower triangle, by cyclic Jacobi rotations.
void R00015(const Vec<double, 6>& packed, Mat3& vectors, Vec<double, 3>& values) {
    Mat3 a;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) a(i, j) = packed(packedIndexAny(i, j));
    vectors = identityMatrix();
    // Choice: a cap on the sweeps; a 3 x 3 matrix converges in a few, and a matrix holding a NaN
    // must not loop for ever.
    for (int sweep = 1; sweep <= 50; ++sweep) {
        const double off = std::abs(a(2, 1)) + std::abs(a(3, 1)) + std::abs(a(3, 2));
        if (!(off > 1.0e-6)) break;
        for (int p = 1; p <= 2; ++p)
            for (int q = p + 1; q <= 3; ++q) {
                if (std::abs(a(p, q)) < 1.0e-30) continue;
                const double theta = (a(q, q) - a(p, p)) / (2.0 * a(p, q));
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                // A := J^T A J and V := V J with the rotation J in the (p, q) plane.
                for (int k = 1; k <= 3; ++k) {
                    const double akp = a(k, p);
                    const double akq = a(k, q);
                    a(k, p) = c * akp - s * akq;
                    a(k, q) = s * akp + c * akq;
                }
                for (int k = 1; k <= 3; ++k) {
                    const double apk = a(p, k);
                    const double aqk = a(q, k);
                    a(p, k) = c * apk - s * aqk;
                    a(q, k) = s * apk + c * aqk;
                }
                for (int k = 1; k <= 3; ++k) {
                    const double vkp = vectors(k, p);
                    const double vkq = vectors(k, q);
                    vectors(k, p) = c * vkp - s * vkq;
                    vectors(k, q) = s * vkp + c * vkq;
                }
            }
    }
    for (int i = 1; i <= 3; ++i) values(i) = a(i, i);
    for (int i = 1; i <= 2; ++i)
        for (int j = i + 1; j <= 3; ++j)
            if (values(j) < values(i)) {
                std::swap(values(i), values(j));
                for (int r = 1; r <= 3; ++r) std::swap(vectors(r, i), vectors(r, j));
            }
}

// R00016: the irreducible representations of the vibrations, into the second table of SYMINF.
void R00016() {
    const S00001Record& group = S00001;
    SyminfRecord& summary = SYMINF;
    const int N = S00002.symmetryAtomCount;
    auto add = [&](int count, const FixedText<4>& label) {
        if (summary.vibrationEntryCount >= MAX_GROUP_CLASSES) return;
        ++summary.vibrationEntryCount;
        summary.vibrationCount(summary.vibrationEntryCount) = count;
        summary.vibrationLabel(summary.vibrationEntryCount) = label;
    };
    auto label = [&](int j) { return group.classRecords(j).label; };

    if (group.linearGroupFlag == 1) {
        add(N - 1, label(1));
        if (N > 2) add(N - 2, label(2));
        return;
    }
    if (group.linearGroupFlag == 2) {
        const int c = group.classRecords(3).atomsLeftInPlace;
        add((N - c) / 2, label(1));
        if ((N - c - 2) / 2 > 0) add((N - c - 2) / 2, label(2));
        const int u = (N + c - 2) / 2;
        if (u > 0) {
            add(u, label(4));
            add(u, label(5));
        }
        return;
    }

    // Characters of the 3N - 6 internal motions per class, times the class size.
    const int A = group.classCount;
    Vec<double, MAX_GROUP_CLASSES> character;
    character(1) = 3 * N - 6;
    for (int k = 2; k <= A; ++k) {
        const ClassRecord& record = group.classRecords(k);
        const int order = record.orderPower / 10;
        const int power = record.orderPower % 10;
        const double u = record.atomsLeftInPlace;
        const double twoCos = order > 0 ? 2.0 * std::cos(2.0 * std::numbers::pi * power / order) : 2.0;
        double value;
        switch (record.kind) {
            case KIND_PROPER: value = (twoCos + 1.0) * (u - 2.0); break;
            case KIND_IMPROPER: value = (twoCos - 1.0) * u; break;
            case KIND_REFLECTION: value = u; break;
            default: value = -3.0 * u; break;
        }
        character(k) = value * record.size;
    }
    for (int j = 1; j <= group.irrepCount; ++j) {
        double m = 0.1;
        for (int k = 1; k <= A; ++k) m += character(k) * group.characterTable(j, k) / group.groupOrder;
        if (m < 1.0) continue;
        int count = truncateToInt(m);
        if (group.classCount != group.irrepCount)
            count = truncateToInt(m / truncateToInt(group.characterTable(j, 1) + 0.1));
        add(count, label(j));
    }
}

namespace {

Mat3 identityMatrix() {
    Mat3 m;
    m(1, 1) = m(2, 2) = m(3, 3) = 1.0;
    return m;
}

// Moves the atoms by sign x the centre of mass (-1 onto it, +1 back).
void centreAtoms(MatView coordinates, double sign) {
    const int n = S00002.symmetryAtomCount;
    for (int ia = 1; ia <= n; ++ia)
        for (int c = 1; c <= 3; ++c) coordinates(c, ia) += sign * S00004.centreOfMass(c);
}

// Makes the frame right-handed: its z axis := x cross y.
void principalAxes() {
    Mat3& f = S00004.symmetryFrame;
    f(1, 3) = f(2, 1) * f(3, 2) - f(3, 1) * f(2, 2);
    f(2, 3) = f(3, 1) * f(1, 2) - f(1, 1) * f(3, 2);
    f(3, 3) = f(1, 1) * f(2, 2) - f(2, 1) * f(1, 2);
}

// Symmetric top: tests the rotations about z, then turns x onto the middle of the first off-axis
// atom and its nearest partner at the same distance from the axis, and, when that puts a C2
// rather than a mirror plane on x, half a step further. False when there is no partner.
bool alignSymmetricTop(ConstIntView atomicNumbers, MatView coordinates) {
    const int N = S00002.symmetryAtomCount;
    for (int k = 8; k <= 18; ++k) R00007(atomicNumbers, coordinates, k);
    int highest = 0;
    for (int k = 8; k <= 13; ++k)
        if (found(k)) highest = k;
    const int n = highest > 0 ? highest - 5 : 2;

    auto rho2 = [&](int ia) { return coordinates(1, ia) * coordinates(1, ia) + coordinates(2, ia) * coordinates(2, ia); };
    int a = 0;
    for (int ia = 1; ia <= N && a == 0; ++ia)
        if (rho2(ia) >= MOMENT_TOLERANCE) a = ia;
    if (a == 0) return false;
    int b = 0;
    double nearest = std::numeric_limits<double>::max();
    for (int ja = a + 1; ja <= N; ++ja) {
        if (std::abs(rho2(ja) - rho2(a)) > MOMENT_TOLERANCE) continue;
        const double dx = coordinates(1, ja) - coordinates(1, a);
        const double dy = coordinates(2, ja) - coordinates(2, a);
        if (dx * dx + dy * dy <= nearest) {
            nearest = dx * dx + dy * dy;
            b = ja;
        }
    }
    if (b == 0) return false;

    const double sx = coordinates(1, a) + coordinates(1, b);
    const double sy = coordinates(2, a) + coordinates(2, b);
    const double length = std::sqrt(sx * sx + sy * sy);
    if (length >= OPPOSITE_ATOMS) {
        R00002(coordinates, sy / length, sx / length, 1, 2);
    } else {
        // Choice: for two atoms opposite each other about z, x points at the first of them.
        const double ra = std::sqrt(rho2(a));
        R00002(coordinates, coordinates(2, a) / ra, coordinates(1, a) / ra, 1, 2);
    }

    R00007(atomicNumbers, coordinates, 5);
    R00007(atomicNumbers, coordinates, 1);
    if (!found(5) && found(1)) {
        const double angle = 1.5707963268 / n;
        R00002(coordinates, std::sin(angle), std::cos(angle), 1, 2);
        R00007(atomicNumbers, coordinates, 5);
        if (!found(5)) R00002(coordinates, std::sin(-angle), std::cos(-angle), 1, 2);
    }
    return true;
}

// Asymmetric top: the main axis is a C2 axis (or the normal of a mirror plane), x the normal of
// the mirror plane holding the most atoms among the other two.
void chooseAsymmetricFrame(ConstIntView atomicNumbers, MatView coordinates) {
    Vec<int, 6> w;
    for (int k = 1; k <= 6; ++k) {
        R00007(atomicNumbers, coordinates, k);
        w(k) = (S00002.atomsLeftInPlace + 1) * S00003.operationFound(k);
    }
    // The planes xy, xz, yz (operations 4, 5, 6) have the normals z, y, x: axis = 7 - plane.
    int mainAxis;
    const int c2Count = S00003.operationFound(1) + S00003.operationFound(2) + S00003.operationFound(3);
    if (c2Count >= 2) {
        mainAxis = 1;
        if (w(2) > w(mainAxis)) mainAxis = 2;
        if (w(3) > w(mainAxis)) mainAxis = 3;
    } else if (c2Count == 1) {
        mainAxis = found(1) ? 1 : found(2) ? 2 : 3;
    } else {
        int plane = 4;
        if (w(5) > w(plane)) plane = 5;
        if (w(6) > w(plane)) plane = 6;
        mainAxis = 7 - plane;
    }
    w(7 - mainAxis) = -1;
    int plane = 6;
    if (w(5) > w(plane)) plane = 5;
    if (w(4) > w(plane)) plane = 4;
    const int newX = 7 - plane;
    const int newY = 6 - mainAxis - newX;

    Mat3& f = S00004.symmetryFrame;
    R00005(coordinates, -1);
    const Mat3 old = f;
    for (int r = 1; r <= 3; ++r) {
        f(r, 1) = old(r, newX);
        f(r, 2) = old(r, newY);
    }
    principalAxes();
    R00005(coordinates, 1);
}

// A turn of the frame about y by the angle (from x towards z).
void turnAboutY(MatView coordinates, double angle) {
    R00002(coordinates, std::sin(angle), std::cos(angle), 1, 3);
}

}  // namespace

}  // namespace quorb
