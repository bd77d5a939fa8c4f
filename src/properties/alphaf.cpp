// ALPHAF: the first-order time-dependent Hartree-Fock (coupled-perturbed) equations of the
// closed-shell SCF for a field along x, y and z at the frequency in OMVAL; prints the
// polarisability tensor and stores the first-order U and G in the response work file. MAKEUF
// and DENSF are its steps: U from the perturbed Fock matrix, and the first-order density.
// Writes the listing, the work file (IODAF). Reads OMVAL, MOLKST, VECTOR, GEOM
// (responseCoordinates), WMATRX, and through the matrix routines MULTIP, TWOELE, MOLMEC.
#include <cmath>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "properties/response.hpp"

namespace quorb {

namespace {

constexpr const char* AXIS_LETTER[4] = {"", "X", "Y", "Z"};

// Kept between calls: the tensor of the last call; the product F1 C of the transformation.
struct AlphafState {
    Mat<double, 3, 3> alpha;  // (dipole component j, field direction i)
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> product;
};
AlphafState state;

void dipoleMatrix(MatView H, int direction);

}  // namespace

bool ALPHAF(int k, double ATOL, int MAXITA, MatView U, MatView F1, MatView G, MatView previousU,
            MatView H, MatView D1, MatView DH) {
    const MolkstRecord& mol = MOLKST;
    const VectorRecord& vec = VECTOR;
    const WmatrxRecord& wm = WMATRX;
    const int N = mol.systemOrbitalCount;
    const int nOccupied = mol.doublyOccupiedLevels;
    const double w = OMVAL.photonEnergy;
    const ConstMatView C = vec.alphaVectors(N);
    const MatView F1C(state.product.data, N, N);
    TextFile& out = listing();

    out.line("");
    out.line(" +++++ ALPHA AT " + F(w, 13, 5) + " EV.");
    double diagonalSum = 0.0;
    for (int i = 1; i <= 3; ++i) {
        const double t0 = SECOND();
        dipoleMatrix(H, i);
        COPYM(H, F1, N);
        ZEROM(previousU, N);
        bool converged = false;
        double previousAlpha = 0.0, difference = 0.0, change = 0.0;
        int n = 0;
        do {
            ++n;
            if (n > MAXITA) converged = true;  // this iteration is the last
            // U needs only the occupied-empty blocks of G; the others follow after the loop.
            transformMixedBlocks(F1, F1C, G, C, N, nOccupied);
            if (!MAKEUF(U, previousU, G, vec.alphaEnergies, converged, N, nOccupied, difference, ATOL, w)) {
                writeResonance(w);
                return false;
            }
            DENSF(U, C, D1, DH, N, nOccupied);
            const double alpha = AVAL(H, D1, N);
            change = std::abs(alpha - previousAlpha);
            previousAlpha = alpha;
            ZEROM(F1, N);
            FFREQ2(F1, D1, wm.twoElectronIntegrals, mol.realAtomCount, mol.firstOrbital, mol.lastSpOrbital,
                   mol.lastOrbital, N);
            FFREQ1(F1, D1, DH, DH, N);
            HPLUSF(F1, H, N);
        } while (!converged);
        transformOtherBlocks(F1C, G, C, N, nOccupied);

        out.line("");
        out.line(" CONVERGED IN" + I(n, 4) + " ITERATIONS IN" + F(SECOND() - t0, 10, 2) + " SECONDS");
        out.line("           DENSITY CONVERG. TO " + PD(difference, 12, 5));
        out.line("             ALPHA CONVERG. TO " + PD(change, 12, 5));
        out.line("");
        state.alpha(i, i) = AVAL(H, D1, N);
        out.line(std::string("      ALPHA(") + AXIS_LETTER[i] + "," + AXIS_LETTER[i] + ") = " +
                 PD(state.alpha(i, i), 14, 7));
        diagonalSum += state.alpha(i, i);

        const int L = N * N;
        DAWRIT(ConstVecView(U.ptr(), L), L, firstOrderU(k, i));
        DAWRIT(ConstVecView(G.ptr(), L), L, firstOrderG(k, i));

        for (int j = 1; j <= 3; ++j) {
            if (j == i) continue;
            dipoleMatrix(H, j);
            state.alpha(j, i) = AVAL(H, D1, N);
            out.line(std::string("      ALPHA(") + AXIS_LETTER[j] + "," + AXIS_LETTER[i] + ") = " +
                     PD(state.alpha(j, i), 14, 7));
        }
    }
    out.line("");
    out.line("  ISOTROPIC AVERAGE ALPHA = " + F(diagonalSum / 3.0, 13, 5) + " A.U.");
    return true;
}

bool MAKEUF(MatView U, MatView previousU, ConstMatView G, ConstVecView e, bool& converged, int N,
            int nOccupied, double& difference, double ATOL, double w) {
    // A photon energy at an excitation energy: no division.
    for (int i = 1; i <= nOccupied; ++i)
        for (int a = nOccupied + 1; a <= N; ++a)
            if (std::abs(e(a) - e(i) - w) < RESONANCE_LIMIT || std::abs(e(i) - e(a) - w) < RESONANCE_LIMIT)
                return false;
    ZEROM(U, N);
    for (int i = 1; i <= nOccupied; ++i)
        for (int a = nOccupied + 1; a <= N; ++a) {
            U(i, a) = EV_PER_HARTREE_RESPONSE * G(i, a) / (e(a) - e(i) - w);
            U(a, i) = EV_PER_HARTREE_RESPONSE * G(a, i) / (e(i) - e(a) - w);
        }
    difference = 0.0;
    for (int q = 1; q <= N; ++q) {
        const double* u = U.column(q);
        double* previous = previousU.column(q);
        for (int p = 0; p < N; ++p) {
            difference = std::max(difference, std::abs(u[p] - previous[p]));
            previous[p] = u[p];
        }
    }
    if (difference < ATOL) converged = true;
    return true;
}

void DENSF(ConstMatView U, ConstMatView C, MatView D1, MatView DH, int N, int nOccupied) {
    // U P - P U keeps U(a, i) and -U(i, a): D1 = 2 [C_v U_vo C_o^T - C_o U_ov C_v^T]. The two
    // half products go to DH, which then takes D1 / 2.
    const Range occupied{1, nOccupied}, empty{nOccupied + 1, N}, all{1, N};
    ZEROM(DH, N);
    addProduct(C, U, DH, all, empty, occupied, 1.0);    // columns i: C_v U_vo
    addProduct(C, U, DH, all, occupied, empty, -1.0);   // columns a: -C_o U_ov
    ZEROM(D1, N);
    addProductTransposed(DH, C, D1, all, all, all, 2.0);
    for (int q = 1; q <= N; ++q) {
        const double* d = D1.column(q);
        double* h = DH.column(q);
        for (int p = 0; p < N; ++p) h[p] = 0.5 * d[p];
    }
}

const Mat<double, 3, 3>& lastAlpha() { return state.alpha; }

namespace {

void dipoleMatrix(MatView H, int direction) {
    const MolkstRecord& mol = MOLKST;
    HMUF(H, direction, GEOM.responseCoordinates, mol.firstOrbital, mol.lastOrbital, mol.realAtomElement,
         mol.systemOrbitalCount, mol.realAtomCount);
}

}  // namespace

}  // namespace quorb
