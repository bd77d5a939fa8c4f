// DELRI: the derivatives of the 22 local two-electron integrals of an atom pair along one
// Cartesian direction, from the distance slopes of the multipole expressions (term by term, the
// same sums of point charges the integrals are made of) and the chain rule from the distance in
// bohr to the coordinate of the pair's first atom. Writes no record.
#include "common/constants.hpp"
#include "common/job.hpp"
#include "electronic/electronic.hpp"
#include "optimize/analytic.hpp"

namespace quorb {

namespace {

// The slopes of the last pair asked for: the analytic derivatives ask for the three directions
// of one pair in turn, and only the chain-rule factor differs between them.
struct DelriState {
    JobMark job;  // the parameters belong to the job
    int NI = 0, NJ = 0;
    double RR = -1.0;
    Vec<double, 22> slopes;  // eV per bohr
};
DelriState state;

}  // namespace

void DELRI(VecView DG, int NI, int NJ, double RR, double axisDelta) {
    // Slopes along the distance in bohr; entries without an integral are 0.
    const bool newJob = state.job.firstInJob();
    if (newJob || NI != state.NI || NJ != state.NJ || RR != state.RR) {
        localIntegralSlopes(NI, NJ, RR, state.slopes);
        state.NI = NI;
        state.NJ = NJ;
        state.RR = RR;
    }
    // d r / d x = (1 / a0) (axisDelta / R) with R = RR a0 (Angstrom).
    const double terms = axisDelta / (RR * BOHR_ANGSTROM * BOHR_ANGSTROM);
    for (int n = 1; n <= 22; ++n) DG(n) = state.slopes(n) * terms;
}

}  // namespace quorb
