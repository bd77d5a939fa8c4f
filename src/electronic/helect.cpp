// HELECT: the electronic energy of one density with its core Hamiltonian and Fock matrix.
// Reads and writes no record.
#include "electronic/electronic.hpp"

namespace quorb {

double HELECT(int n, ConstPackedView P, ConstPackedView H, ConstPackedView F) {
    // Half the sum over the full square: the off-diagonal elements once, the diagonal halved.
    double energy = 0.0;
    int ij = 0;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j < i; ++j) {
            ++ij;
            energy += P.p[ij - 1] * (H.p[ij - 1] + F.p[ij - 1]);
        }
        ++ij;
        energy += 0.5 * P.p[ij - 1] * (H.p[ij - 1] + F.p[ij - 1]);
    }
    return energy;
}

}  // namespace quorb
