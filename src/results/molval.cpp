// MOLVAL: how much each molecular orbital contributes to the bonding between atoms: its two
// coefficients on orbitals of different atoms times the density element between them, summed
// over all such pairs and scaled. Reads MOLKST. Writes no record.
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "results/analyses.hpp"

namespace quorb {

namespace {

struct MolvalState {
    Vec<double, MAX_ORBITALS> value;  // rebuilt on every call
};
MolvalState state;

}  // namespace

void MOLVAL(ConstMatView C, ConstPackedView P, int nMO, double fact) {
    bondingContributions(C, P, nMO, fact, state.value);
    TextFile& out = listing();
    std::string text;
    for (int i = 1; i <= nMO; ++i) {
        text += F(state.value(i), 8, 4);
        if (i % 10 == 0 || i == nMO) {
            out.line(text);
            text.clear();
        }
    }
}

void bondingContributions(ConstMatView C, ConstPackedView P, int nMO, double fact, VecView v) {
    const MolkstRecord& mol = MOLKST;
    const int NA = mol.realAtomCount;
    for (int i = 1; i <= nMO; ++i) {
        double sum = 0.0;
        for (int A = 1; A <= NA; ++A)
            for (int mu = mol.firstOrbital(A); mu <= mol.lastOrbital(A); ++mu)
                for (int B = 1; B <= NA; ++B) {
                    if (B == A) continue;
                    for (int nu = mol.firstOrbital(B); nu <= mol.lastOrbital(B); ++nu)
                        sum += C(mu, i) * C(nu, i) * P(packedIndexAny(mu, nu));
                }
        v(i) = fact * sum;
    }
}

}  // namespace quorb
