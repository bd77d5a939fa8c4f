// FRAME: builds the six rigid-body vectors of the molecule in COORD (translations along x, y, z,
// rotations about the principal axes) and adds large multiples of their projectors to a packed
// Cartesian matrix, so that the trivial modes of a force matrix separate from the vibrations with
// known eigenvalues (500 to 1000) that the callers remove again.
// Writes COORD (centred, through AXIS). Reads ATMASS, EULER.
#include <cmath>

#include "common/arrays.hpp"
#include "common/geometry.hpp"
#include "paths/paths.hpp"
#include "paths/vibrations.hpp"

namespace quorb {

namespace {

constexpr double VANISHING_NORM = 1.0E-5;  // squared length of a rotation that does not exist

}  // namespace

void FRAME(PackedView F, int atomCount, int mode, VecView shifts) {
    const AtmassRecord& masses = ATMASS;
    Mat<double, 3, MAX_ATOMS>& xyz = COORD.vibrationCoordinates;
    const int N = atomCount;
    const int n3 = 3 * N;

    // Centre and principal axes; the constants are not wanted here.
    double unusedA = 0.0, unusedB = 0.0, unusedC = 0.0, weight = 0.0;
    Mat33 R;
    AXIS(xyz, N, unusedA, unusedB, unusedC, weight, mode, R);

    // The six vectors over the 3N coordinates: V(k, r).
    Mat<double, 6, MAX_FORCE_COORDINATES> V;
    for (int a = 1; a <= N; ++a) {
        const double u = mode == 1 ? std::sqrt(masses.atomMass(a)) : 1.0;
        // Principal-frame position of the atom.
        Vec<double, 3> p;
        for (int c = 1; c <= 3; ++c) p(c) = R(1, c) * xyz(1, a) + R(2, c) * xyz(2, a) + R(3, c) * xyz(3, a);
        const int x = 3 * a - 2, y = 3 * a - 1, z = 3 * a;
        V(1, x) = u;
        V(2, y) = u;
        V(3, z) = u;
        const double rotation[3][3] = {{0.0, u * p(3), -u * p(2)}, {u * p(3), 0.0, -u * p(1)}, {u * p(2), -u * p(1), 0.0}};
        // Rotations turned back into the molecular frame.
        for (int k = 0; k < 3; ++k)
            for (int c = 1; c <= 3; ++c)
                V(4 + k, 3 * a - 3 + c) =
                    R(c, 1) * rotation[k][0] + R(c, 2) * rotation[k][1] + R(c, 3) * rotation[k][2];
    }

    // Unit vectors; a vanishing rotation (about the axis of a linear molecule) stays negligible,
    // and a polymer has no rotations.
    for (int k = 1; k <= 6; ++k) {
        double n = 0.0;
        for (int r = 1; r <= n3; ++r) n += V(k, r) * V(k, r);
        double factor = n > VANISHING_NORM ? 1.0 / std::sqrt(n) : n;
        if (k > 3 && EULER.translationCount != 0) factor = 0.0;
        for (int r = 1; r <= n3; ++r) V(k, r) *= factor;
    }

    for (int k = 1; k <= 6; ++k) shifts(k) = 400.0 + 100.0 * k;
    for (int r = 1; r <= n3; ++r)
        for (int c = 1; c <= r; ++c) {
            double sum = 0.0;
            for (int k = 1; k <= 6; ++k) sum += V(k, r) * shifts(k) * V(k, c);
            F(packedIndex(r, c)) += sum;
        }
}

}  // namespace quorb
