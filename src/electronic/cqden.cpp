// CQDEN: the one-centre density components of the molecule for the solvent model: for each atom
// its core charge less the population of its first orbital, then minus every other element of
// its s-p block of the total density (one component for an atom with at most one orbital).
// Writes SOLV (densityComponents). Reads MOLKST, CORE, DENSTY.
#include "common/coretable.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "electronic/solvent_records.hpp"

namespace quorb {

void CQDEN() {
    const MolkstRecord& mol = MOLKST;
    const DenstyRecord& den = DENSTY;
    SolvRecord& solv = SOLV;
    Vec<int, MAX_ATOMS + 1> first;
    componentLayout(mol.realAtomCount, mol.firstOrbital, mol.lastOrbital, first);
    // Deliberate: without electrons no SCF runs and the density records still hold those of an
    // earlier calculation; the components are then the cores alone.
    const bool electrons = mol.electronCount > 0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        int l = first(ia);
        solv.densityComponents(l) = 0.0;  // an atom without orbitals: its core alone
        for (int mu = mol.firstOrbital(ia); mu <= mol.lastOrbital(ia); ++mu)
            for (int nu = mol.firstOrbital(ia); nu <= mu; ++nu)
                solv.densityComponents(l++) = electrons ? -den.totalDensity(packedIndex(mu, nu)) : 0.0;
        solv.densityComponents(first(ia)) += CORE.coreCharge(mol.realAtomElement(ia));
    }
}

}  // namespace quorb
