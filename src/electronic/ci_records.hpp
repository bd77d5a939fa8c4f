// Records and routines of the configuration interaction that only this folder uses: the
// spin-coupling partners and loop indices of the C.I. matrix build (SPQR), the C.I. view of
// WORK2, and the off-diagonal element routines of MECIH.
#pragma once

#include "common/arrays.hpp"
#include "common/ci.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"

namespace quorb {

// A configuration has at most 16 partners reached by exchanging an alpha and a beta electron
// between two M.O.s (4 alpha-only times 4 beta-only M.O.s among 8 active ones).
constexpr int MAX_SPIN_PARTNERS = 16;

struct SpqrRecord {
    // Row I: (I, 1) = one more than the partners recorded, (I, 2..) the partners J < I.
    Mat<int, MAX_CI_CONFIGURATIONS, MAX_SPIN_PARTNERS + 1> spinCouplingList;
    int nextCouplingSlot = 0;
    int ciLoopI = 0;  // row and column of the element MECIH is building
    int ciLoopJ = 0;
};
inline SpqrRecord SPQR{};

// The C.I. view of WORK2: the packed C.I. matrix, its eigenvalues, and the diagonal energy of
// every microstate before truncation.
namespace ciwork {
constexpr int MATRIX_LENGTH = MAX_CI_CONFIGURATIONS * (MAX_CI_CONFIGURATIONS + 1) / 2;
constexpr int EIGENVALUES_AT = MATRIX_LENGTH;
constexpr int DIAGONAL_AT = EIGENVALUES_AT + MAX_CI_CONFIGURATIONS;
static_assert(DIAGONAL_AT + MAX_MICROSTATES <= Work2Record::SIZE, "C.I. work does not fit WORK2");
}  // namespace ciwork
inline PackedView ciMatrix() { return PackedView(WORK2.workArea2.data, ciwork::MATRIX_LENGTH); }
inline VecView ciEigenvalues() {
    return VecView(WORK2.workArea2.data + ciwork::EIGENVALUES_AT, MAX_CI_CONFIGURATIONS);
}
inline VecView ciDiagonal() { return VecView(WORK2.workArea2.data + ciwork::DIAGONAL_AT, MAX_MICROSTATES); }

// Elements between microstates I and J (occupations 0/1 per active M.O., n active M.O.s), eV,
// sign included. Integrals from XYIJKL, reference occupancy from BASEOC.
/// one alpha electron different
double AABABC(ConstIntView alphaI, ConstIntView betaI, ConstIntView alphaJ, int n);
/// one beta electron different
double BABBBC(ConstIntView alphaI, ConstIntView betaI, ConstIntView betaJ, int n);
/// one alpha and one beta electron different; records J as a spin-coupling partner of I in SPQR
double AABBCD(ConstIntView alphaI, ConstIntView betaI, ConstIntView alphaJ, ConstIntView betaJ, int n);
/// two alpha electrons different
double AABACD(ConstIntView alphaI, ConstIntView betaI, ConstIntView alphaJ, ConstIntView betaJ, int n);
/// two beta electrons different
double BABBCD(ConstIntView alphaI, ConstIntView betaI, ConstIntView alphaJ, ConstIntView betaJ, int n);

}  // namespace quorb
