// DELRI: the derivatives of the 22 local two-electron integrals of an atom pair along one
// Cartesian direction, from the distance slopes of the multipole expressions (term by term, the
// same sums of point charges the integrals are made of) and the chain rule from the distance in
// bohr to the coordinate of the pair's first atom. Writes no record.
#include "common/constants.hpp"
#include "electronic/electronic.hpp"
#include "optimize/analytic.hpp"

namespace quorb {

void DELRI(VecView DG, int NI, int NJ, double RR, double axisDelta) {
    // Slopes along the distance in bohr (eV per bohr); entries without an integral are 0.
    localIntegralSlopes(NI, NJ, RR, DG);
    // d r / d x = (1 / a0) (axisDelta / R) with R = RR a0 (Angstrom).
    const double terms = axisDelta / (RR * BOHR_ANGSTROM * BOHR_ANGSTROM);
    for (int n = 1; n <= 22; ++n) DG(n) *= terms;
}

}  // namespace quorb
