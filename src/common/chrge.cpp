// CHRGE: the electron population of every real atom, the sum of the diagonal of a packed density
// over the atom's orbitals. Reads MOLKST. Writes no record.
#include "common/molecule.hpp"
#include "common/services.hpp"

namespace quorb {

void CHRGE(ConstPackedView density, VecView atomPopulation) {
    const MolkstRecord& mol = MOLKST;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int first = mol.firstOrbital(ia);
        const int last = mol.lastOrbital(ia);
        double population = 0.0;
        for (int k = first; k <= last; ++k) population += density(packedIndex(k, k));
        atomPopulation(ia) = population;
    }
}

}  // namespace quorb
