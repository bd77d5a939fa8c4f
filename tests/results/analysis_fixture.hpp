// Molecules and helpers of the analysis tests: a converged SCF of a molecule at a fixed geometry
// (as the single-SCF job reaches it), the full symmetric elements of packed matrices, and the
// overlaps of the integral code for the atoms of the job.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "electronic/scf_job_fixture.hpp"

namespace quorb::analysistest {

using test::Atom;

// Water in the xy plane (O-H 0.96 Angstrom, about 104.5 degrees).
inline std::vector<Atom> water() { return {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.2404, 0.9294, 0}}; }
// Formaldehyde in the xy plane.
inline std::vector<Atom> formaldehyde() {
    return {{6, 0, 0, 0}, {8, 1.22, 0, 0}, {1, -0.55, 0.94, 0}, {1, -0.55, -0.94, 0}};
}
// Formamide, planar.
inline std::vector<Atom> formamide() {
    return {{6, 0, 0, 0}, {8, 1.22, 0, 0}, {7, -0.68, 1.17, 0}, {1, -0.55, -0.95, 0}, {1, -1.68, 1.17, 0},
            {1, -0.18, 2.04, 0}};
}
// The planar methyl radical: seven electrons.
inline std::vector<Atom> methyl() {
    return {{6, 0, 0, 0}, {1, 1.08, 0, 0}, {1, -0.54, 0.9353, 0}, {1, -0.54, -0.9353, 0}};
}
inline std::vector<Atom> hydrogen() { return {{1, 0, 0, 0}, {1, 0.74, 0, 0}}; }

// A converged SCF of the molecule; the records hold its final state. No peptide correction is
// asked for (formamide would need the choice).
inline void scf(const std::vector<Atom>& atoms, const std::string& keywords) { test::evaluate(atoms, keywords + " NOMM"); }

// Element (i, j) of a packed symmetric matrix, either order.
inline double at(ConstPackedView m, int i, int j) { return m(packedIndexAny(i, j)); }

// The overlap S(k, l) of the Slater basis between orbitals k and l of different atoms, from the
// integral code's pair overlaps at the coordinates of the job's geometry (Cartesian input).
inline double overlapBetween(int k, int l) {
    const MolkstRecord& mol = MOLKST;
    int A = 0, B = 0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        if (k >= mol.firstOrbital(ia) && k <= mol.lastOrbital(ia)) A = ia;
        if (l >= mol.firstOrbital(ia) && l <= mol.lastOrbital(ia)) B = ia;
    }
    if (A == B) return k == l ? 1.0 : 0.0;
    Mat<double, 9, 9> block;
    pairOverlaps(mol.realAtomElement(A), mol.realAtomElement(B), ConstVecView(GEOM.geometry.column(A), 3),
                 ConstVecView(GEOM.geometry.column(B), 3), block);
    return block(k - mol.firstOrbital(A) + 1, l - mol.firstOrbital(B) + 1);
}

}  // namespace quorb::analysistest
