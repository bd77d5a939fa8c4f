// DIEGRD: the derivatives of the dielectric energy with respect to the atom coordinates at fixed
// density, with the segments moving rigidly with their atoms: the surface charges sigma = A^-1 Phi
// act on each other (1/r between segments of different atoms) and on the density components of
// every atom other than a segment's owner (the exact derivatives of the elements of B). The
// segments also turn with their atom's frame, which follows the atoms of its triple.
// Writes the derivative array it is given, SOLV (densityComponents through CQDEN,
// segmentPotential). Reads MOLKST, MULTIP, SOLV, SOLVI, DIRVEC (directionTriple).
#include <cmath>

#include "common/constants.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"

namespace quorb {

namespace {

constexpr double FRAME_STEP = 1.0e-5;  // Angstrom, the central differences of a frame

struct DiegrdState {
    // per call
    Mat<double, 3, MAX_SEGMENTS> S;             // segment positions, Angstrom
    Mat<double, 3, MAX_SEGMENTS> force;         // derivative of the energy by each segment's position
    Mat<double, 3, MAX_SEGMENTS> turningForce;  // the same with the owner's own components
    Mat<double, 3, MAX_ATOMS> moved;            // coordinates with one atom displaced
};
DiegrdState state;

void surfaceCharges();
void potentialGradient(int l, bool sp, double dd, double qq2, const double r[3], double G[3]);
void addFrameTurns(ConstMatView coordinates, VecView derivatives);

}  // namespace

void DIEGRD(ConstMatView coordinates, VecView derivatives) {
    const MolkstRecord& mol = MOLKST;
    const MultipRecord& mp = MULTIP;
    const SolviRecord& solvi = SOLVI;
    const SolvRecord& solv = SOLV;
    DiegrdState& s = state;
    const int nps = solv.segmentCount;
    const auto add = [&](int atom, int c, double value) { derivatives(3 * (atom - 1) + c) += value; };

    // 1 and 2: positions, components, surface charges (without the factor of the dielectric).
    segmentPositions(coordinates, s.S);
    CQDEN();
    surfaceCharges();
    const ConstVecView sigma = solv.segmentPotential;
    const double f = -solv.dielectricFactor * SOLVENT_COULOMB_EV_ANGSTROM * KCAL_PER_EV;
    for (int k = 1; k <= nps; ++k)
        for (int c = 1; c <= 3; ++c) s.force(c, k) = s.turningForce(c, k) = 0.0;

    // 4. Segment pairs of different atoms, always as 1/r.
    for (int k = 1; k <= nps; ++k) {
        const int ia = solvi.segmentAtom(k);
        for (int m = k + 1; m <= nps; ++m) {
            if (solvi.segmentAtom(m) == ia) continue;
            double r[3], r2 = 0.0;
            for (int c = 1; c <= 3; ++c) {
                r[c - 1] = s.S(c, m) - s.S(c, k);
                r2 += r[c - 1] * r[c - 1];
            }
            const double g = f * sigma(k) * sigma(m) / (r2 * std::sqrt(r2));
            for (int c = 1; c <= 3; ++c) {
                s.force(c, k) -= g * r[c - 1];
                s.force(c, m) += g * r[c - 1];
            }
        }
    }

    // 5. Segments and the components of the atoms: an atom other than the owner gets the
    // derivative of its components' potential at the segment, the segment (and with it its
    // owner) the opposite. The owner's own components move with the segment, but turn the
    // segment when its frame turns.
    Vec<int, MAX_ATOMS + 1> first;
    componentLayout(mol.realAtomCount, mol.firstOrbital, mol.lastOrbital, first);
    for (int ja = 1; ja <= mol.realAtomCount; ++ja) {
        const int el = mol.realAtomElement(ja);
        const double dd = mp.DD(el) * 2.0 * BOHR_ANGSTROM_FIELD;
        const double qq = mp.QQ(el) * BOHR_ANGSTROM_FIELD;
        const bool sp = first(ja + 1) - first(ja) == 10;
        for (int k = 1; k <= nps; ++k) {
            double r[3], G[3];
            for (int c = 1; c <= 3; ++c) r[c - 1] = s.S(c, k) - coordinates(c, ja);
            potentialGradient(first(ja), sp, dd, qq * qq, r, G);
            const bool owner = solvi.segmentAtom(k) == ja;
            for (int c = 1; c <= 3; ++c) {
                if (owner) {
                    s.turningForce(c, k) += f * sigma(k) * G[c - 1];
                } else {
                    add(ja, c, -f * sigma(k) * G[c - 1]);
                    s.force(c, k) += f * sigma(k) * G[c - 1];
                }
            }
        }
    }
    for (int k = 1; k <= nps; ++k)
        for (int c = 1; c <= 3; ++c) {
            add(solvi.segmentAtom(k), c, s.force(c, k));
            s.turningForce(c, k) += s.force(c, k);
        }

    // 6. Deliberate: the frames turn with the geometry, and without the term of that turn the
    // gradient of water is off by 0.7 kcal/mol/A in the plane of the molecule.
    addFrameTurns(coordinates, derivatives);
}

namespace {

// sigma = A^-1 Phi, Phi(k) = sum_l B(l, k) q_l, into segmentPotential.
void surfaceCharges() {
    SolvRecord& solv = SOLV;
    const int nps = solv.segmentCount;
    const int nden = solv.densityComponentCount;
    Vec<double, MAX_SEGMENTS> phi;
    for (int k = 1; k <= nps; ++k) {
        double sum = 0.0;
        for (int l = 1; l <= nden; ++l) sum += solv.B(l, k) * solv.densityComponents(l);
        phi(k) = sum;
        solv.segmentPotential(k) = 0.0;
    }
    int ij = 0;
    for (int i = 1; i <= nps; ++i) {
        for (int j = 1; j < i; ++j) {
            const double a = solv.responseArea(++ij);
            solv.segmentPotential(i) += a * phi(j);
            solv.segmentPotential(j) += a * phi(i);
        }
        solv.segmentPotential(i) += solv.responseArea(++ij) * phi(i);
    }
}

// G = gradient with respect to r of sum_m q_m B(m) at r = S - X for the components of one atom
// from component l on: a monopole, and for an s-p atom the dipole and quadrupole terms of BTOC.
void potentialGradient(int l, bool sp, double dd, double qq2, const double r[3], double G[3]) {
    const Vec<double, MAX_DENSITY_COMPONENTS>& q = SOLV.densityComponents;
    const double x = r[0], y = r[1], z = r[2];
    const double d = 1.0 / std::sqrt(x * x + y * y + z * z);
    const double d3 = d * d * d, d5 = d3 * d * d, d7 = d5 * d * d;
    double monopole = q(l);
    for (int c = 0; c < 3; ++c) G[c] = 0.0;
    if (sp) {
        const double px = q(l + 1), py = q(l + 3), pz = q(l + 6);
        const double qxx = q(l + 2), qyy = q(l + 5), qzz = q(l + 9);
        const double qxy = q(l + 4), qxz = q(l + 7), qyz = q(l + 8);
        const double diagonalSum = qxx + qyy + qzz;
        monopole += diagonalSum;
        const double pr = px * x + py * y + pz * z;
        const double diagonalR2 = qxx * x * x + qyy * y * y + qzz * z * z;
        const double offDiagonalR2 = qxy * x * y + qxz * x * z + qyz * y * z;
        const double p[3] = {px, py, pz};
        const double diagonal[3] = {qxx, qyy, qzz};
        const double across[3] = {qxy * y + qxz * z, qxy * x + qyz * z, qxz * x + qyz * y};
        for (int c = 0; c < 3; ++c) {
            G[c] += 3.0 * qq2 * diagonalSum * r[c] * d5;                                   // -qq^2 d^3 terms
            G[c] += dd * (p[c] * d3 - 3.0 * pr * r[c] * d5);                                // dipoles
            G[c] += 3.0 * qq2 * (2.0 * diagonal[c] * r[c] * d5 - 5.0 * diagonalR2 * r[c] * d7);  // r_a^2 terms
            G[c] += 6.0 * qq2 * (across[c] * d5 - 5.0 * offDiagonalR2 * r[c] * d7);           // r_a r_b terms
        }
    }
    for (int c = 0; c < 3; ++c) G[c] -= monopole * r[c] * d3;
}

// The segments of an atom keep their places in its frame, which turns with the atom and with
// the atoms of its triple. The energy changes with a turn omega of the frame by omega . tau,
// tau the torque of the segments' forces about the atom; omega per displacement of each atom
// that sets the frame comes from central differences of the frame.
void addFrameTurns(ConstMatView coordinates, VecView derivatives) {
    const MolkstRecord& mol = MOLKST;
    const SolviRecord& solvi = SOLVI;
    const SolvRecord& solv = SOLV;
    const DirvecRecord& dir = DIRVEC;
    DiegrdState& s = state;
    for (int a = 1; a <= mol.realAtomCount; ++a)
        for (int c = 1; c <= 3; ++c) s.moved(c, a) = coordinates(c, a);
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        double tau[3] = {0.0, 0.0, 0.0};
        bool segments = false;
        for (int k = 1; k <= solv.segmentCount; ++k) {
            if (solvi.segmentAtom(k) != ia) continue;
            segments = true;
            double u[3], F[3];
            for (int c = 1; c <= 3; ++c) {
                u[c - 1] = s.S(c, k) - coordinates(c, ia);
                F[c - 1] = s.turningForce(c, k);
            }
            tau[0] += u[1] * F[2] - u[2] * F[1];
            tau[1] += u[2] * F[0] - u[0] * F[2];
            tau[2] += u[0] * F[1] - u[1] * F[0];
        }
        if (!segments) continue;
        const int triple[3] = {dir.directionTriple(1, ia), dir.directionTriple(2, ia), dir.directionTriple(3, ia)};
        double e[3][3];
        frameOfAtom(ia, coordinates, triple, e);
        for (const int ja : {ia, triple[0], triple[1], triple[2]}) {
            if (ja == 0) continue;
            for (int c = 1; c <= 3; ++c) {
                double plus[3][3], minus[3][3];
                s.moved(c, ja) = coordinates(c, ja) + FRAME_STEP;
                frameOfAtom(ia, s.moved, triple, plus);
                s.moved(c, ja) = coordinates(c, ja) - FRAME_STEP;
                frameOfAtom(ia, s.moved, triple, minus);
                s.moved(c, ja) = coordinates(c, ja);
                // omega = 1/2 sum over the axes of e x de
                double omega[3] = {0.0, 0.0, 0.0};
                for (int a = 0; a < 3; ++a) {
                    double de[3];
                    for (int x = 0; x < 3; ++x) de[x] = (plus[a][x] - minus[a][x]) / (2.0 * FRAME_STEP);
                    omega[0] += 0.5 * (e[a][1] * de[2] - e[a][2] * de[1]);
                    omega[1] += 0.5 * (e[a][2] * de[0] - e[a][0] * de[2]);
                    omega[2] += 0.5 * (e[a][0] * de[1] - e[a][1] * de[0]);
                }
                derivatives(3 * (ja - 1) + c) += omega[0] * tau[0] + omega[1] * tau[1] + omega[2] * tau[2];
            }
        }
    }
}

}  // namespace
}  // namespace quorb
