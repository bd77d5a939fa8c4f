// DERNVO: the Cartesian derivatives of the heat of formation of a wavefunction whose energy is not
// stationary in its orbitals (C.I. over active M.O.s, partly filled levels of fractional
// occupancy): per component the frozen-orbital part (DERI1) and the part from the response of the
// orbitals (DERI2), with the rotation gaps and scale factors of the point (DERI0). The relaxation
// part is computed on one call and reused on the next unless "FORC" or "PREC" asks for it at
// every call; the convergence threshold of the relaxation follows the quality of the gradients.
// Owns NVOMAT (through DERI0). Writes the class counts of CIBITS, betaFock of FOKMAT (the scale
// factors), the beta members of DENSTY and VECTOR (scratch, left equal to the alpha ones),
// WORK1, WORK2, WORK3 (the half-transformed integrals, when they must be formed again), XYIJKL,
// ciEigenvectors of CIVECT, SPQR. Reads KEYWRD, NUMCAL, MOLKST, MOLMEC, VECTOR, DENSTY, CIBITS,
// CIVECT, MICROS, BASEOC, NUMSCF, GRADNT.gradientNorm.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/ci.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "electronic/electronic.hpp"
#include "optimize/optimize.hpp"
#include "optimize/relaxed_gradient.hpp"

namespace quorb {

namespace {

constexpr int MAX_COMPONENTS = 3 * MAX_ATOMS;

struct DernvoState {
    // per job
    JobMark job;
    bool debug = false;           // "DERNVO"
    bool large = false;           // "LARGE"
    bool force = false;           // "FORC"
    bool forceOrPrecise = false;  // "FORC" or "PREC"
    int rotationCount = 0;
    int activeBlockLength = 0;
    double relaxationThreshold = 0.08;
    // kept from one gradient to the next within the job
    Vec<double, MAX_COMPONENTS> relaxationGradient;  // kcal/mol per Angstrom
    // work of one call
    Vec<double, MAX_ROTATIONS> rotationGradient;
    Vec<double, MAX_ACTIVE_LIST> activeFockDerivative;
    Vec<double, MAX_ACTIVE_LIST * MAX_SUBSPACE> activeResponses;
    Vec<double, MAX_SUBSPACE> projections;
    Vec<int, 3> counts;
};
DernvoState state;

void prepareJob();
void formHalfTransformedIntegrals();
void printFirstComponent(const RelaxedSpace& s);
void printTable(const std::string& title, ConstVecView values, int atoms);
void residual(ConstVecView values, int atoms, double& sx, double& sy, double& sz);
void restoreBetaMembers(int n);

}  // namespace

void DERNVO(ConstMatView coordinates, VecView derivatives) {
    const MolkstRecord& mol = MOLKST;
    VectorRecord& vectors = VECTOR;
    if (state.job.firstInJob()) prepareJob();
    const RelaxedSpace& s = relaxedSpace();
    const int n = s.n;
    const ConstMatView C = std::as_const(vectors).alphaVectors(n);
    const MatView scratch = vectors.betaVectors(n);

    // The half-transformed integrals of these orbitals: left by the C.I. of the SCF, unless the
    // store has been used for something else since.
    if (s.nActive > 0 && WORK3.halfIntegralsOfScf != NUMSCF.scfSerial) formHalfTransformedIntegrals();

    // 2. Gaps and scale factors of the point.
    DERI0(vectors.alphaEnergies, n, FOKMAT.betaFock, NVOMAT.rotationEnergyGap, mol.partlyFilledOccupancy,
          state.counts);

    // 3.-4. A relaxation computed on the previous call is added once more, unchanged.
    const int N3 = 3 * mol.realAtomCount;
    if (state.forceOrPrecise)
        for (int k = 1; k <= N3; ++k) state.relaxationGradient(k) = 0.0;
    double held = 0.0;
    for (int k = 1; k <= N3; ++k) held += std::fabs(state.relaxationGradient(k));
    const bool reuse = held > 1e-7;
    const double threshold = fixedRelaxationThreshold > 0.0 ? fixedRelaxationThreshold : state.relaxationThreshold;

    // 5. Component by component: the frozen-orbital part, then the relaxation.
    const int rc = state.rotationCount;
    for (int k = 1; k <= N3; ++k) {
        DERI1(C, n, coordinates, k, scratch, derivatives, state.rotationGradient, rc, state.activeFockDerivative,
              relaxwork::derivativeIntegrals(), relaxwork::derivativeCore(), relaxwork::derivativeFock());
        if (state.debug && state.large && k == 1) printFirstComponent(s);
        if (reuse) continue;
        state.relaxationGradient(k) = 0.0;
        // A component that moves no Fock element between the classes has no relaxation.
        bool anyRotation = false;
        for (int r = 1; r <= rc && !anyRotation; ++r) anyRotation = state.rotationGradient(r) != 0.0;
        if (!anyRotation) continue;
        DERI2(C, vectors.alphaEnergies, n, rc, VecView(state.rotationGradient.data, rc), state.activeFockDerivative,
              state.activeResponses, state.activeBlockLength, 1, scratch, relaxwork::expansionVectors(),
              relaxwork::SUBSPACE_STORE, VecView(state.relaxationGradient).from(k), relaxwork::responseVectors(),
              relaxwork::SUBSPACE_STORE, state.projections, threshold);
    }

    // 6.-7. The two parts and their sum.
    if (state.debug) {
        printTable(" CARTESIAN DERIVATIVES DUE TO FROZEN CORE", derivatives, mol.realAtomCount);
        printTable(" CARTESIAN DERIVATIVES DUE TO RELAXING CORE", state.relaxationGradient, mol.realAtomCount);
    }
    for (int k = 1; k <= N3; ++k) derivatives(k) += state.relaxationGradient(k);
    if (reuse)
        for (int k = 1; k <= N3; ++k) state.relaxationGradient(k) = 0.0;
    // The peptide torsion correction is part of the heat, so its derivative is part of the gradient.
    if (MOLMEC.peptideLinkCount != 0) addPeptideTerm(coordinates, 1, derivatives);

    // 8.-9. Residual error and the threshold for the next relaxation.
    double sx = 0.0, sy = 0.0, sz = 0.0;
    residual(derivatives, mol.realAtomCount, sx, sy, sz);
    const double R = std::max(std::fabs(sx) + std::fabs(sy) + std::fabs(sz), 1e-10);
    const double norm = GRADNT.gradientNorm;
    // Deliberate: the threshold is clamped to [0.002, 2.0] even when "FORC" keeps it from adapting.
    if (!state.force && norm > 0.001) state.relaxationThreshold *= std::sqrt(norm / (100.0 * R));
    state.relaxationThreshold = std::clamp(state.relaxationThreshold, 0.002, 2.0);

    // 10.
    if (state.debug) printTable("CARTESIAN DERIVATIVES FROM ANALYTICAL C.I. CALCULATION", derivatives, mol.realAtomCount);

    restoreBetaMembers(n);
}

namespace {

// Once per job: the keyword flags, the starting threshold, the class counts and the sizes of
// the rotation space and of the active-space lists.
void prepareJob() {
    const RelaxedSpace& s = relaxedSpace();
    CibitsRecord& ci = CIBITS;
    state.debug = keyword("DERNVO");
    state.large = keyword("LARGE");
    state.force = keyword("FORC");
    state.forceOrPrecise = state.force || keyword("PREC");
    state.relaxationThreshold = state.forceOrPrecise ? 0.004 : 0.08;
    state.relaxationGradient.fill(0.0);
    ci.closedOrbitalCount = s.closed;
    ci.openOrbitalCount = s.open;
    ci.virtualOrbitalCount = s.virtualCount;
    state.counts(1) = s.closed;
    state.counts(2) = s.open;
    state.counts(3) = s.virtualCount;
    state.rotationCount = s.rotationCount;
    state.activeBlockLength = s.activeBlockLength;
}

void formHalfTransformedIntegrals() {
    const RelaxedSpace& s = relaxedSpace();
    const ConstMatView C = std::as_const(VECTOR).alphaVectors(s.n);
    IJKL(ConstMatView(C.column(s.activeOffset + 1), C.ld), C, s.activeOffset, s.nActive, WORK3.view());
    WORK3.halfIntegralsOfScf = NUMSCF.scfSerial;
}

// "DERNVO" with "LARGE": the two lists of the first component as DERI1 left them.
void printFirstComponent(const RelaxedSpace& s) {
    TextFile& out = listing();
    out.line(" CONTENTS OF FMOOFF ");
    const char* const titles[3] = {" OPEN-CLOSED", " VIRTUAL-CLOSED", " VIRTUAL-OPEN"};
    for (int b = 0; b < s.blockCount; ++b) {
        const RotationBlock& blk = s.block[b];
        const int title = s.classOf(blk.lowerFirst) == 2 ? 2 : s.classOf(blk.upperFirst) == 2 ? 0 : 1;
        out.line(titles[title]);
        const int columns = std::min(blk.upperCount, 6);
        const int rows = title == 2 ? std::min(blk.lowerCount, 6) : blk.lowerCount;
        std::string header = X(7);
        for (int q = 1; q <= columns; ++q) header += q == 1 ? I(blk.upperFirst, 3) : I(blk.upperFirst + q - 1, 12);
        out.line(header);
        for (int p = blk.lowerFirst; p < blk.lowerFirst + rows; ++p) {
            std::string line = I(p, 3);
            for (int q = blk.upperFirst; q < blk.upperFirst + columns; ++q)
                line += F(state.rotationGradient(blk.at(p, q)), 12, 6);
            out.line(line);
        }
    }
    out.line(" CONTENTS OF FMOON (ACTIVE-SPACE -- ACTIVE SPACE)");
    int row = 0, t = 1;
    const auto printRow = [&](int last) {
        std::string line = X(12 * row);
        for (int u = t; u <= last; ++u) line += F(state.activeFockDerivative(u), 12, 6);
        out.line(line);
        t = last + 1;
        ++row;
    };
    while (t <= s.withinCount) {
        int last = t;
        while (last < s.withinCount && s.entryUpper(last + 1) == s.entryUpper(t)) ++last;
        printRow(last);
    }
    if (s.nActive > 0) printRow(s.activeBlockLength);
}

void printTable(const std::string& title, ConstVecView values, int atoms) {
    TextFile& out = listing();
    out.line(" " + title.substr(title.find_first_not_of(' ')));
    out.line(" ATOM    X           Y           Z");
    for (int a = 1; a <= atoms; ++a)
        out.line(I(a, 4) + F(values(3 * a - 2), 12, 7) + F(values(3 * a - 1), 12, 7) + F(values(3 * a), 12, 7));
    double sx = 0.0, sy = 0.0, sz = 0.0;
    residual(values, atoms, sx, sy, sz);
    out.line("");
    out.line(X(10) + "RESIDUAL ERROR");
    out.line(X(4) + F(sx, 12, 7) + F(sy, 12, 7) + F(sz, 12, 7));
    out.line(" ");
}

// Sums of the x, y and z components over the atoms: zero for an exact gradient.
void residual(ConstVecView values, int atoms, double& sx, double& sy, double& sz) {
    sx = sy = sz = 0.0;
    for (int a = 1; a <= atoms; ++a) {
        sx += values(3 * a - 2);
        sy += values(3 * a - 1);
        sz += values(3 * a);
    }
}

// The restricted SCF of the next point builds its first Fock matrix from betaDensity, so the beta
// members leave as copies of the alpha ones.
void restoreBetaMembers(int n) {
    DenstyRecord& den = DENSTY;
    FokmatRecord& fok = FOKMAT;
    VectorRecord& vec = VECTOR;
    const int L = n * (n + 1) / 2;
    for (int ij = 1; ij <= L; ++ij) {
        den.betaDensity(ij) = den.alphaDensity(ij);
        fok.betaFock(ij) = fok.alphaFock(ij);
    }
    for (int k = 1; k <= n * n; ++k) vec.betaCoefficients(k) = vec.alphaCoefficients(k);
    for (int i = 1; i <= n; ++i) vec.betaEnergies(i) = vec.alphaEnergies(i);
}

}  // namespace
}  // namespace quorb
