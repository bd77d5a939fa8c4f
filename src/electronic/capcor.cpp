// CAPCOR: the energy correction for capped bonds (element 102, one orbital): minus twice the
// density-weighted core Hamiltonian between each capping orbital and the other orbitals.
// Reads and writes no record.
#include "electronic/electronic.hpp"

namespace quorb {

namespace {
constexpr int CAPPED_BOND = 102;
}

double CAPCOR(ConstIntView element, ConstIntView first, ConstIntView last, int atomCount,
              ConstPackedView P, ConstPackedView H) {
    double sum = 0.0;
    for (int ia = 1; ia <= atomCount; ++ia) {
        const int a = first(ia), b = last(ia);
        if (b < a) continue;  // no orbitals
        if (element(ia) == CAPPED_BOND) {
            // All elements (c, k), k < c, of the capping orbital's row.
            for (int k = 1; k < a; ++k) sum += P(packedIndex(a, k)) * H(packedIndex(a, k));
        } else {
            // The elements between this atom's orbitals and each earlier capping orbital.
            for (int ja = 1; ja < ia; ++ja) {
                if (element(ja) != CAPPED_BOND || last(ja) < first(ja)) continue;
                const int cap = first(ja);
                for (int t = a; t <= b; ++t) sum += P(packedIndex(t, cap)) * H(packedIndex(t, cap));
            }
        }
    }
    return -2.0 * sum;
}

}  // namespace quorb
