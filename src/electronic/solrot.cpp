// SOLROT: the periodic form of ROTATE for one atom pair of a polymer: ROTATE for every image of
// atom j in the cells of UCELL, giving the integrals summed over the images (the Coulomb terms),
// those of the nearest image alone (the exchange terms), and the attraction blocks and core-core
// repulsion summed over the images (the repulsion halved for an atom with its own images).
// Writes UCELL (once per job, through prepareCellRanges). Reads EULER, MOLMEC, NATORB.
#include "common/geometry.hpp"
#include "common/integrals.hpp"
#include "common/molecule.hpp"
#include "electronic/cell_images.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"
#include "electronic/partab.hpp"

namespace quorb {

namespace {

constexpr int MAX_PAIR_BLOCK = 100;

struct SolrotState {
    // per call
    Vec<double, MAX_PAIR_BLOCK> image, sum, nearest;
    Vec<double, 10> imageE1, imageE2;
};
SolrotState state;

}  // namespace

int pairIntegralCount(int ni, int nj) {
    if (MOLMEC.methodCode == METHOD_MINDO3) return 1;
    if (NATORB.orbitalCount(ni) == 0 || NATORB.orbitalCount(nj) == 0) return 0;
    return (hasPOrbitals(ni) ? 10 : 1) * (hasPOrbitals(nj) ? 10 : 1);
}

void SOLROT(int ni, int nj, ConstVecView xi, ConstVecView xj, VecView wj, VecView wk, int& kr,
            VecView e1b, VecView e2b, double& enuc, double cutoff) {
    SolrotState& s = state;
    prepareCellRanges();

    // An atom paired with its own images: every image-image pair of it lies in two cells.
    const bool selfImages = xi(1) == xj(1) && xi(2) == xj(2) && xi(3) == xj(3);
    const double w = selfImages ? 0.5 : 1.0;
    const int size = pairIntegralCount(ni, nj);

    for (int k = 1; k <= size; ++k) {
        s.sum(k) = 0.0;
        s.nearest(k) = 0.0;
    }
    for (int k = 1; k <= 10; ++k) {
        e1b(k) = 0.0;
        e2b(k) = 0.0;
    }
    enuc = 0.0;

    forEachCellImage(xj.ptr(), [&](const double* image) {
        int stored = 1;
        double imageRepulsion = 0.0;
        ROTATE(ni, nj, xi, ConstVecView(image, 3), s.image, stored, s.imageE1, s.imageE2, imageRepulsion, cutoff);
        const int n = stored - 1;  // 0 for an image in the place of atom i
        QUORB_BOUNDS(n == 0 || n == size);
        if (n > 0) {
            for (int k = 1; k <= n; ++k) s.sum(k) += s.image(k);
            // The nearest image has the largest (ss|ss); on equal values the earlier stays.
            if (s.image(1) > s.nearest(1))
                for (int k = 1; k <= n; ++k) s.nearest(k) = s.image(k);
        }
        for (int k = 1; k <= 10; ++k) {
            e1b(k) += s.imageE1(k);
            e2b(k) += s.imageE2(k);
        }
        enuc += w * imageRepulsion;
    });

    // The nearest image of an atom's own images gives no exchange term.
    if (selfImages)
        for (int k = 1; k <= size; ++k) s.nearest(k) = 0.0;

    // Deliberate: the lists advance by the pair's block size, also when the last image stored
    // nothing (it lay on atom i), so every later pair stays at the position the Fock matrix
    // expects.
    for (int k = 1; k <= size; ++k) {
        wj(k) = s.sum(k);
        wk(k) = s.nearest(k);
    }
    kr += size;
}

}  // namespace quorb
