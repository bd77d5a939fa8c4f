// FREQCY: vibrational frequencies, normal coordinates, reduced masses and travels of the
// Cartesian force matrix: the matrix is symmetrised over the group (" GROUP"), mass-weighted,
// shifted apart from the rigid-body modes (FRAME) and diagonalised; the modes come back as
// Cartesian displacements or as mass-weighted unit vectors. With " K=" the mass-weighted matrix
// gives the phonon bands of a polymer instead, and the run ends.
// Writes SCRACH (the unweighted matrix in dyn/cm), WORK1 and NLLCOM (the phonon bands of " K=")
// and the caller's arrays. Reads ATMASS, MOLKST, KEYWRD.
#include <cmath>

#include "common/arrays.hpp"
#include "common/constants.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "numeric/numeric.hpp"
#include "common/optimiser_records.hpp"
#include "common/stop.hpp"
#include "paths/vibrations.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr double SQRT_TWO = 1.4142136;  // restores the full second derivative from the stored half
constexpr double WAVENUMBER_FACTOR = 5.308703905653088e-12;  // 1 / (2 pi c), s/cm
constexpr double TRAVEL_FACTOR = 0.0063024;  // Angstrom, classical turning point of a mode

void printSymmetrisedBlocks(ConstPackedView F, MatView work, int N);
[[noreturn]] void phononBands(ConstPackedView F, ConstVecView w, int n3);

}  // namespace

void FREQCY(PackedView F, VecView frequencies, MatView modes, VecView reducedMasses, VecView travels,
            bool cartesian, MatView dipoleDerivatives) {
    const MolkstRecord& mol = MOLKST;
    const AtmassRecord& masses = ATMASS;
    VecView unweighted = SCRACH.view();  // the force matrix in dyn/cm, unweighted
    const int N = mol.realAtomCount;
    const int n3 = 3 * N;
    const int L = n3 * (n3 + 1) / 2;
    const bool group = keyword(" GROUP");

    // 1. Average over the symmetry operations.
    if (group) {
        SYMT(F, dipoleDerivatives);
        if (keyword(" FREQCY")) printSymmetrisedBlocks(F, modes, N);
    }

    // 2. Mass weights and the weighted matrix.
    Vec<double, MAX_FORCE_COORDINATES> w;
    for (int a = 1; a <= N; ++a)
        for (int c = 0; c < 3; ++c) w(3 * a - c) = SQRT_TWO / std::sqrt(masses.atomMass(a));

    // 3. Polymer phonons (" K="): the bands of the mass-weighted matrix, after which the run ends.
    if (keyword(" K=")) phononBands(F, w, n3);

    for (int r = 1; r <= n3; ++r)
        for (int c = 1; c <= r; ++c) {
            const int rc = packedIndex(r, c);
            unweighted(rc) = F(rc) * DYNE_PER_CM_PER_MDYNE_PER_ANGSTROM;
            F(rc) *= w(r) * w(c);
        }

    // 4. The rigid-body modes shifted apart, then all eigenvalues and modes.
    Vec<double, 6> shifts;
    FRAME(F, N, 1, shifts);
    Vec<double, MAX_FORCE_COORDINATES> eigenvalues;
    RSP(F, n3, 1, eigenvalues, modes);

    // 5. The shifts removed: each eigenvalue keeps its residue below 50.
    for (int i = 1; i <= n3; ++i) {
        const double e = eigenvalues(i);
        eigenvalues(i) = (e - 100.0 * truncateToInt((e + 50.0) * 0.01)) * DYNE_PER_CM_PER_MDYNE_PER_ANGSTROM;
    }

    // 6. Frequency, reduced mass and travel of every mode.
    for (int i = 1; i <= n3; ++i) {
        const double e = eigenvalues(i);
        double s = 0.0;
        for (int r = 1; r <= n3; ++r)
            for (int c = 1; c <= n3; ++c) s += modes(r, i) * unweighted(packedIndexAny(r, c)) * modes(c, i);
        double mass = std::abs(s) * 1.0E-20 < std::abs(e) ? s / e : 0.0;
        if (mass < 0.0 || mass > 100.0) mass = 0.0;
        reducedMasses(i) = mass;
        const double frequency = WAVENUMBER_FACTOR * std::sqrt(AVOGADRO_ROUNDED * std::abs(e));
        frequencies(i) = e < 0.0 ? -frequency : frequency;
        double t = 0.0;
        if (std::abs(2.0 * s) * 1.0E20 > std::abs(frequencies(i)))
            t = std::sqrt(std::abs(frequencies(i) / (2.0 * s * 1.0E-5)));
        travels(i) = TRAVEL_FACTOR * t;
        if (travels(i) > 1.0) travels(i) = 0.0;
    }

    // 7. Characters of the modes under the named operations.
    if (group) SYMA(frequencies, modes);

    // 8. Cartesian displacements, or mass-weighted modes; the force matrix as asked.
    if (cartesian) {
        for (int i = 1; i <= n3; ++i) {
            for (int r = 1; r <= n3; ++r) modes(r, i) *= w(r);
            double S = 0.0;
            for (int a = 1; a <= N; ++a) {
                const double x = modes(3 * a - 2, i), y = modes(3 * a - 1, i), z = modes(3 * a, i);
                S += std::sqrt(x * x + y * y + z * z);
            }
            const double scale = 1.0 / std::sqrt(S);
            for (int r = 1; r <= n3; ++r) modes(r, i) *= scale;
        }
        for (int rc = 1; rc <= L; ++rc) F(rc) = unweighted(rc) / DYNE_PER_CM_PER_MDYNE_PER_ANGSTROM;
    } else {
        for (int r = 1; r <= n3; ++r)
            for (int c = 1; c <= r; ++c) {
                const int rc = packedIndex(r, c);
                F(rc) = unweighted(rc) / DYNE_PER_CM_PER_MDYNE_PER_ANGSTROM * w(r) * w(c);
            }
    }
}

namespace {

// " GROUP" with " FREQCY": the norms of the 3 x 3 atom blocks of the symmetrised matrix, printed
// from the work array as a packed N x N matrix with numbered rows.
void printSymmetrisedBlocks(ConstPackedView F, MatView work, int N) {
    listing().line(" SYMMETRIZED HESSIAN MATRIX");
    PackedView norms(work.ptr(), N * (N + 1) / 2);
    atomBlockNorms(F, N, norms);
    VECPRT(norms, -N);
}

// Deliberate: the mass-weighted matrix is built in WORK1 and the force matrix stays unweighted,
// as a Cartesian request leaves it; the bands go to WORK1 after it, the unpacked matrix to
// workMatrix1 of NLLCOM.
void phononBands(ConstPackedView F, ConstVecView w, int n3) {
    const BandRequest request = readBandRequest(true);
    Work1Record& w1 = WORK1;
    PackedView weighted(w1.workArea1.data, BAND_STORE_AT);
    for (int r = 1; r <= n3; ++r)
        for (int c = 1; c <= r; ++c) {
            const int rc = packedIndex(r, c);
            weighted(rc) = F(rc) * w(r) * w(c);
        }
    BRLZON(weighted, VecView(NLLCOM.workMatrix1.data, MAX_VARIABLES * MAX_VARIABLES), n3,
           VecView(w1.workArea1.data + BAND_STORE_AT, BAND_STORE_SIZE), request.cellOrbitals,
           request.step, 1);
    // BRLZON ends the run after the phonon print.
    stopRun(STATUS_NORMAL);
}

}  // namespace

}  // namespace quorb
