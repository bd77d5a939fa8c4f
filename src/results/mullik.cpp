// MULLIK: the Mulliken population analysis of the final wavefunction and the graphics file. The
// orbitals of the SCF are taken as expanded in the Loewdin-orthogonalised Slater basis: the
// overlaps of that basis come from the integral code, S^-1/2 de-orthogonalises the orbitals, and
// the density of those orbitals times S is the population matrix. The section of the final
// results runs it on copies, so the SCF records keep their values.
// Owns the graphics file "FOR013". Reads KEYWRD, MOLKST, EXPONT, GEOKST, GEOM (through GMETRY on a
// copy), VECTOR and HMATRX (copied). Writes EULER and REACTN through GMETRY.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "geometry/geometry.hpp"
#include "numeric/numeric.hpp"
#include "results/analyses.hpp"

namespace quorb {

namespace {

constexpr int SQUARE = MAX_ORBITALS * MAX_ORBITALS;

struct MullikState {
    JobMark graphicsFile;  // per job: the graphics file was started in this job
    // Rebuilt on every call.
    Mat<double, 3, MAX_ATOMS> coordinates;
    Mat<double, 9, 9> pairBlock;
    Vec<double, MAX_ORBITALS> overlapRoots;
    // Copies handed to MULLIK by the section of the final results.
    Vec<double, SQUARE> coefficients, inverseRoot, vectors;
    Vec<double, MAX_PACKED> hamiltonian, overlap;
    Mat<double, 3, MAX_ATOMS> geometryCopy;
};
MullikState state;

void buildOverlaps(PackedView H, PackedView S, int N);
void writeGraphicsFile(ConstMatView C, ConstMatView W, int N);

}  // namespace

void analysisCoordinates(MatView coordinates) {
    state.geometryCopy = GEOM.geometry;
    GMETRY(state.geometryCopy, coordinates);
}

void mullikenSection() {
    TextFile& out = listing();
    const int N = MOLKST.systemOrbitalCount;
    const int L = N * (N + 1) / 2;
    if (keyword(" MULLIK")) {
        out.line("");
        out.line(X(10) + " MULLIKEN POPULATION ANALYSIS");
    }
    const ConstMatView C = VECTOR.alphaVectors(N);
    MatView copyC(state.coefficients.data, N, N);
    for (int j = 1; j <= N; ++j)
        for (int i = 1; i <= N; ++i) copyC(i, j) = C(i, j);
    for (int ij = 1; ij <= L; ++ij) state.hamiltonian(ij) = HMATRX.coreHamiltonian(ij);
    MULLIK(copyC, state.hamiltonian, MatView(state.inverseRoot.data, N, N), N, MatView(state.vectors.data, N, N),
           state.overlap);
    if (keyword(" GRAPH")) {
        out.line("");
        out.line(X(10) + " DATA FOR GRAPH WRITTEN TO DISK");
    }
}

void MULLIK(MatView C, PackedView H, MatView W, int N, MatView Z, PackedView S) {
    const MolkstRecord& mol = MOLKST;
    const bool graph = keyword("GRAPH");
    const bool analysis = keyword("MULLIK") || !graph;

    analysisCoordinates(state.coordinates);
    buildOverlaps(H, S, N);

    // S^-1/2 from the eigenvectors of S.
    VecView e = state.overlapRoots;
    RSP(H, N, N, e, Z);
    for (int k = 1; k <= N; ++k) e(k) = 1.0 / std::sqrt(std::abs(e(k)));
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= i; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= N; ++k) sum += Z(i, k) * e(k) * Z(j, k);
            W(i, j) = sum;
            W(j, i) = sum;
        }

    if (graph) writeGraphicsFile(C, W, N);
    if (!analysis) return;

    // De-orthogonalised orbitals and their density over the occupied levels.
    MULT(ConstVecView(C.ptr(), N * N), ConstVecView(W.ptr(), N * N), VecView(Z.ptr(), N * N), N);
    const PackedView Q(C.ptr(), N * (N + 1) / 2);
    // The density routine may raise its count of partly filled levels: a copy keeps MOLKST.
    int lastPartly = mol.filledPlusPartlyFilledLevels;
    DENSIT(Z, N, mol.doublyOccupiedLevels, lastPartly, mol.partlyFilledOccupancy, Q, 2);

    // Population matrix, then the gross populations on its diagonal (row sums of the full
    // matrix; a row reads only its own diagonal, never one already replaced).
    for (int ij = 1; ij <= N * (N + 1) / 2; ++ij) Q(ij) *= S(ij);
    for (int i = 1; i <= N; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= i; ++j) sum += Q(packedIndex(i, j));
        for (int j = i + 1; j <= N; ++j) sum += Q(packedIndex(j, i));
        Q(packedIndex(i, i)) = sum;
    }
    VECPRT(Q, N);
}

namespace {

// The packed overlap matrix into H and S: unit diagonal, zero between orbitals of one atom, the
// pair overlaps of the integral code between atoms. A polymer adds the overlaps with the images
// of every atom, its own images included.
void buildOverlaps(PackedView H, PackedView S, int N) {
    const MolkstRecord& mol = MOLKST;
    const bool polymer = EULER.translationCount > 0;
    for (int ij = 1; ij <= N * (N + 1) / 2; ++ij) S(ij) = 0.0;
    for (int I = 1; I <= mol.realAtomCount; ++I) {
        const int fI = mol.firstOrbital(I), lI = mol.lastOrbital(I);
        if (lI < fI) continue;
        const ConstVecView xI(state.coordinates.column(I), 3);
        const int lastPartner = polymer ? I : I - 1;
        for (int J = 1; J <= lastPartner; ++J) {
            const int fJ = mol.firstOrbital(J), lJ = mol.lastOrbital(J);
            if (lJ < fJ) continue;
            pairOverlaps(mol.realAtomElement(I), mol.realAtomElement(J), xI,
                         ConstVecView(state.coordinates.column(J), 3), state.pairBlock);
            for (int k = fI; k <= lI; ++k)
                for (int l = fJ; l <= lJ && l <= k; ++l) S(packedIndex(k, l)) += state.pairBlock(k - fI + 1, l - fJ + 1);
        }
    }
    for (int i = 1; i <= N; ++i) S(packedIndex(i, i)) += 1.0;
    for (int ij = 1; ij <= N * (N + 1) / 2; ++ij) H(ij) = S(ij);
}

// Five records: counts and coordinates, orbital ranges, exponents and elements, the orbitals,
// S^-1/2. The first call of a job starts the file; a later call of the same job (a path point)
// adds its records after the earlier ones.
void writeGraphicsFile(ConstMatView C, ConstMatView W, int N) {
    const MolkstRecord& mol = MOLKST;
    const ExpontRecord& ex = EXPONT;
    const int NA = mol.realAtomCount;
    RecordFile file;
    const std::string path = pathOf("FOR013");
    const bool fresh = state.graphicsFile.firstInJob();
    if (!file.open(path, fresh ? OpenMode::Replace : OpenMode::ReadOrCreate))
        stopWithLines({" THE GRAPHICS FILE CANNOT BE OPENED", " " + file.error()});
    if (!fresh) {
        Record skipped;
        while (file.read(skipped) == ReadStatus::Ok) {
        }
    }
    Record r;
    r.put(static_cast<std::int32_t>(NA)).put(static_cast<std::int32_t>(N)).put(static_cast<std::int32_t>(mol.electronCount));
    for (int k = 1; k <= 3; ++k)
        for (int ia = 1; ia <= NA; ++ia) r.put(state.coordinates(k, ia));
    file.write(r);
    r.clear();
    for (int ia = 1; ia <= NA; ++ia)
        r.put(static_cast<std::int32_t>(mol.lastOrbital(ia))).put(static_cast<std::int32_t>(mol.firstOrbital(ia)));
    file.write(r);
    r.clear();
    for (const ElementTable* exponents : {&ex.ZS, &ex.ZP, &ex.ZD})
        for (int ia = 1; ia <= NA; ++ia) r.put((*exponents)(mol.realAtomElement(ia)));
    for (int ia = 1; ia <= NA; ++ia) r.put(static_cast<std::int32_t>(mol.realAtomElement(ia)));
    file.write(r);
    for (const ConstMatView* m : {&C, &W}) {
        r.clear();
        for (int j = 1; j <= N; ++j)
            for (int i = 1; i <= N; ++i) r.put((*m)(i, j));
        file.write(r);
    }
    file.close();
}

}  // namespace

}  // namespace quorb
