// ADDHCR: the solvent term of the core Hamiltonian: every element of an atom's s-p block gains
// the screening of all atomic cores acting on its density component, g = -sum_j Z_j C(l, l_j),
// once off the diagonal and twice on it.
// Writes the core Hamiltonian it is given. Reads MOLKST, CORE, SOLV.
#include "common/coretable.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"

namespace quorb {

void ADDHCR(PackedView H) {
    const MolkstRecord& mol = MOLKST;
    const SolvRecord& solv = SOLV;
    Vec<int, MAX_ATOMS + 1> first;
    componentLayout(mol.realAtomCount, mol.firstOrbital, mol.lastOrbital, first);
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        int l = first(ia);
        for (int mu = mol.firstOrbital(ia); mu <= mol.lastOrbital(ia); ++mu)
            for (int nu = mol.firstOrbital(ia); nu <= mu; ++nu, ++l) {
                double g = 0.0;
                for (int ja = 1; ja <= mol.realAtomCount; ++ja)
                    g -= CORE.coreCharge(mol.realAtomElement(ja)) * solv.C(l, first(ja));
                H(packedIndex(mu, nu)) += mu == nu ? 2.0 * g : g;
            }
    }
}

}  // namespace quorb
