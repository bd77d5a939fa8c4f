// ADDFCK: the reaction field of the electrons in a Fock matrix. Every element of an atom's s-p
// block gains s = sum_m C(l, m) D(m), twice off the diagonal and four times on it, where D is
// half the total density at each component (the same for both spins, so that the energy of the
// SCF is the energy without the solvent plus the dielectric energy, also for open shells).
// Writes the Fock matrix it is given. Reads SOLV.
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"

namespace quorb {

namespace {

struct AddfckState {
    Vec<double, MAX_DENSITY_COMPONENTS> D;  // per call
};
AddfckState state;

}  // namespace

void ADDFCK(PackedView F, ConstPackedView PT, int atomCount, BasicVecView<const int> first,
            BasicVecView<const int> last) {
    const SolvRecord& solv = SOLV;
    Vec<double, MAX_DENSITY_COMPONENTS>& D = state.D;
    Vec<int, MAX_ATOMS + 1> component;
    componentLayout(atomCount, first, last, component);
    const int nden = component(atomCount + 1) - 1;
    for (int ia = 1; ia <= atomCount; ++ia) {
        int l = component(ia);
        if (last(ia) < first(ia)) D(l) = 0.0;  // a core without orbitals has no density
        for (int mu = first(ia); mu <= last(ia); ++mu)
            for (int nu = first(ia); nu <= mu; ++nu) D(l++) = 0.5 * PT(packedIndex(mu, nu));
    }
    for (int ia = 1; ia <= atomCount; ++ia) {
        int l = component(ia);
        for (int mu = first(ia); mu <= last(ia); ++mu)
            for (int nu = first(ia); nu <= mu; ++nu, ++l) {
                double s = 0.0;
                for (int m = 1; m <= nden; ++m) s += solv.C(l, m) * D(m);
                F(packedIndex(mu, nu)) += mu == nu ? 4.0 * s : 2.0 * s;
            }
    }
}

}  // namespace quorb
