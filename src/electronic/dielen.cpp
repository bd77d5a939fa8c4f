// DIELEN: the dielectric energy of the current total density in the solvent model,
// E = q^T C q over the density components q of CQDEN (eV).
// Writes SOLV (densityComponents, through CQDEN). Reads SOLV.
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"

namespace quorb {

void DIELEN(double& energy) {
    const SolvRecord& solv = SOLV;
    CQDEN();
    const int nden = solv.densityComponentCount;
    energy = 0.0;
    for (int l = 1; l <= nden; ++l) {
        const double ql = solv.densityComponents(l);
        energy += solv.C(l, l) * ql * ql;
        for (int m = 1; m < l; ++m) energy += 2.0 * solv.C(l, m) * ql * solv.densityComponents(m);
    }
}

}  // namespace quorb
