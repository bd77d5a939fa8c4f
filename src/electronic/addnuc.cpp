// ADDNUC: the solvent term of the core-core repulsion, the screening energy of the atomic cores,
// sum_i Z_i^2 C(l_i, l_i) + 2 sum_{j<i} Z_i Z_j C(l_i, l_j) (eV).
// Writes the energy it is given. Reads MOLKST, CORE, SOLV.
#include "common/coretable.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"

namespace quorb {

void ADDNUC(double& coreRepulsion) {
    const MolkstRecord& mol = MOLKST;
    const SolvRecord& solv = SOLV;
    Vec<int, MAX_ATOMS + 1> first;
    componentLayout(mol.realAtomCount, mol.firstOrbital, mol.lastOrbital, first);
    double screening = 0.0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const double Zi = CORE.coreCharge(mol.realAtomElement(ia));
        screening += Zi * Zi * solv.C(first(ia), first(ia));
        for (int ja = 1; ja < ia; ++ja)
            screening += 2.0 * Zi * CORE.coreCharge(mol.realAtomElement(ja)) * solv.C(first(ia), first(ja));
    }
    coreRepulsion += screening;
}

}  // namespace quorb
