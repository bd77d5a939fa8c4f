// DERI2: the relaxation part of Cartesian gradient components of a C.I. or open-shell energy:
// the response of the orbitals to the displacement, solved in the scaled rotation space by a
// growing orthonormal subspace, turned into the derivatives of the active M.O. energies and of
// the integrals over the active M.O.s, and the derivative of the C.I. energy they give. Its
// helpers: DERI21 (new expansion vectors), DERI22 (the response of one trial vector), DERI23
// (M.O. derivatives and relaxed orbital-energy derivatives), DIJKL2 (relaxation of the active
// integrals).
// Writes WORK2 (the subspace matrix), ciEigenvectors of CIVECT (its inverse and the subspace
// coefficients), betaDensity of DENSTY, betaCoefficients and betaEnergies of VECTOR, XYIJKL,
// SPQR (through MECIH), the WORK1 areas of the relaxed gradient. Reads MOLKST, FOKMAT.betaFock
// (scale factors), NVOMAT, WMATRX, WORK3 (the half-transformed integrals), CIBITS, CIVECT,
// BASEOC, MICROS, NUMCAL, KEYWRD.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/ci.hpp"
#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "numeric/numeric.hpp"
#include "optimize/relaxed_gradient.hpp"

namespace quorb {

namespace {

constexpr int COEFFICIENTS_AT = 512;  // in ciEigenvectors, after room for a 22 x 22 inverse
constexpr double WANTED_FRACTION = 0.85;  // of the squared norm that new vectors must carry
constexpr double DEGENERATE_PAIR = 1.0e-4;  // eV: closer M.O.s of one class are not rotated

struct Deri2State {
    // per job
    JobMark job;
    bool debug = false;       // " DERI2"
    bool debugQ = false;      // with "DEBU" as well
    int maxSubspace = 0;
    int maxNewVectors = 0;
    // work of one call
    std::vector<char> converged;
    Vec<double, MAX_ROTATIONS> residual;
    Vec<double, MAX_ACTIVE_LIST> activeSolution;
    Vec<double, MAX_ORBITALS> relaxedEnergy;  // R: relaxation of the active orbital-energy derivatives
};
Deri2State state;

struct Deri21State {
    Vec<double, MAX_PACKED> G;
};
Deri21State d21;

struct Deri22State {
    Vec<double, MAX_ROTATIONS> x;
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> upperTransposed;
};
Deri22State d22;

void prepareJob(int rotationCount, int activeBlockLength, int nComponents, int capacity);
void printComponent(int i, ConstMatView Q, double relaxation);

}  // namespace

void DERI2(ConstMatView C, ConstVecView e, int n, int rotationCount, VecView rotationGradient,
           ConstVecView activeFockDerivative, VecView activeResponses, int activeBlockLength, int nComponents,
           MatView scratch, VecView expansion, int expansionCapacity, VecView relaxation, VecView response,
           int responseCapacity, VecView projections, double threshold) {
    CivectRecord& vec = CIVECT;
    const RelaxedSpace& s = relaxedSpace();
    TextFile& out = listing();
    if (state.job.firstInJob())
        prepareJob(rotationCount, activeBlockLength, nComponents, std::min(expansionCapacity, responseCapacity));
    const int rc = rotationCount;
    const int L = activeBlockLength;
    const int maxSubspace = state.maxSubspace;
    const auto b = [&](int i) { return ConstVecView(rotationGradient.ptr() + (i - 1) * rc, rc); };
    const auto W = [&](int k) { return VecView(expansion.ptr() + (k - 1) * rc, rc); };
    const auto AB = [&](int k) { return VecView(response.ptr() + (k - 1) * rc, rc); };
    const auto activeOf = [&](int k) { return VecView(activeResponses.ptr() + (k - 1) * L, L); };
    const MatView B(WORK2.workArea2.data, MAX_SUBSPACE, MAX_SUBSPACE);
    const auto P = [&](int i, int k) -> double& { return projections(i + nComponents * (k - 1)); };

    // 1. The first expansion vectors from the right-hand sides.
    const double t0 = SECOND();
    int nVectors = 0;
    DERI21(ConstMatView(rotationGradient.ptr(), rc, nComponents), nComponents, rc, state.maxNewVectors, scratch,
           VECTOR.betaEnergies, MatView(expansion.ptr(), rc, maxSubspace), nVectors);
    int firstNewVector = 1;
    state.converged.assign(nComponents + 1, 0);
    bool stopped = false, failed = false;
    double highest = 0.0;
    MatView inverse(vec.ciEigenvectors.data, 1, 1);
    MatView coefficients(vec.ciEigenvectors.data + COEFFICIENTS_AT, 1, nComponents);

    while (nVectors > 0) {
        // 2. Responses of the new vectors and the new rows and columns of the subspace matrix.
        for (int k = firstNewVector; k <= nVectors; ++k) {
            DERI22(C, W(k), scratch, n, relaxwork::derivativeFock(), AB(k), rc, activeOf(k));
            for (int j = 1; j <= nVectors; ++j) B(j, k) = DOT(AB(k), W(j), rc);
            // Choice: the elements of the earlier columns are formed, not mirrored: rotations that
            // move no density make the response unsymmetric.
            for (int j = 1; j < firstNewVector; ++j) B(k, j) = DOT(AB(j), W(k), rc);
        }

        // 3. Its inverse; a singular matrix loses its last vector until it is regular.
        double determinant = 0.0;
        while (nVectors > 0) {
            inverse = MatView(vec.ciEigenvectors.data, nVectors, nVectors);
            for (int k = 1; k <= nVectors; ++k)
                for (int j = 1; j <= nVectors; ++j) inverse(j, k) = B(j, k);
            OSINV(inverse, nVectors, determinant);
            if (determinant != 0.0) break;
            if (nVectors != 1) {
                out.line(" THE BAB MATRIX OF ORDER" + I(nVectors, 3) + " IS SINGULAR IN DERI2");
                out.line(" THE RELAXATION IS STOPPED AT THIS POINT.");
            }
            --nVectors;
            stopped = true;
        }

        // 4. Projections of the right-hand sides and the subspace solutions.
        // Choice: the projections on every vector kept are formed even when the matrix lost a
        // vector, so that the solution of a stopped relaxation uses no stale projection.
        for (int k = firstNewVector; k <= nVectors; ++k)
            for (int i = 1; i <= nComponents; ++i) P(i, k) = DOT(b(i), W(k), rc);
        if (nVectors > 0) {
            QUORB_BOUNDS(COEFFICIENTS_AT + nVectors * nComponents <= MAX_CI_CONFIGURATIONS * MAX_CI_CONFIGURATIONS);
            coefficients = MatView(vec.ciEigenvectors.data + COEFFICIENTS_AT, nVectors, nComponents);
            for (int i = 1; i <= nComponents; ++i)
                for (int j = 1; j <= nVectors; ++j) {
                    double sum = 0.0;
                    for (int k = 1; k <= nVectors; ++k) sum += inverse(j, k) * P(i, k);
                    coefficients(j, i) = sum;
                }
        }
        if (stopped) break;

        // 5. Residuals of the components not yet converged; the large ones become new vectors.
        highest = 0.0;
        int nNew = 0;
        bool done = false;
        for (int i = 1; i <= nComponents && !done; ++i) {
            if (state.converged[i]) continue;
            double rho = 0.0;
            for (int t = 1; t <= rc; ++t) {
                double sum = b(i)(t);
                for (int k = 1; k <= nVectors; ++k) sum -= AB(k)(t) * coefficients(k, i);
                state.residual(t) = sum;
                rho = std::max(rho, std::fabs(sum));
            }
            if (state.debug) out.line(" TEST:" + freeNumber(rho));
            highest = std::max(highest, rho);
            if (rho <= threshold) {
                state.converged[i] = 1;
                if (nComponents == 1) done = true;
                continue;
            }
            if (nNew + nVectors == maxSubspace - 1) {
                if (rho <= std::max(2.0 * threshold, 0.01)) state.converged[i] = 1;
                continue;
            }
            if (nNew + nVectors == maxSubspace) {
                if (nNew == 0) failed = true;
                break;
            }
            ++nNew;
            const VecView r = AB(nVectors + nNew);
            for (int t = 1; t <= rc; ++t) r(t) = state.residual(t);
        }
        if (done || nNew == 0) break;

        // 6. New vectors from the residuals.
        int added = 0;
        DERI21(ConstMatView(AB(nVectors + 1).ptr(), rc, nNew), nNew, rc, nNew, scratch, VECTOR.betaEnergies,
               MatView(W(nVectors + 1).ptr(), rc, maxSubspace - nVectors), added);
        if (added == 0) break;
        firstNewVector = nVectors + 1;
        nVectors += added;
    }

    // 7. Report.
    if (state.debug || stopped || nVectors == 0) {
        out.line(" RELAXATION ENDED IN DERI2 AFTER" + I(nVectors, 3) + " CYCLES");
        out.line(" REQUIRED CONVERGENCE THRESHOLD ON RESIDUALS =" + F(threshold, 12, 9));
        out.line(" HIGHEST RESIDUAL ON" + I(nComponents, 3) + " GRADIENT COMPONENTS = " + F(highest, 12, 9));
        if (nVectors == 0)
            stopWithLines({" ANALYTIC C.I. DERIVATIVES DO NOT WORK FOR THIS SYSTEM", " ADD KEYWORD 'NOANCI' AND RESUBMIT"});
        out.line(" ELAPSED TIME IN RELAXATION" + F(SECOND() - t0, 15, 3) + " SECOND");
    }
    // 8. A full subspace that could take no new vector.
    if (failed)
        stopWithLines({" ANALYTICAL DERIVATIVES TOO INACCURATE FOR THIS", " WORK.  JOB STOPPED HERE.  SEE MANUAL FOR IDEAS"});

    // 9.-10. Amplitudes, M.O. derivatives and the relaxation of the C.I. energy per component.
    const double t1 = SECOND();
    const ConstVecView scale(FOKMAT.betaFock.data, rc);
    const MatView Q(scratch.ptr(), n, n);
    for (int i = 1; i <= nComponents; ++i) {
        const VecView x(rotationGradient.ptr() + (i - 1) * rc, rc);
        for (int t = 1; t <= rc; ++t) {
            double sum = 0.0;
            for (int k = 1; k <= nVectors; ++k) sum += W(k)(t) * coefficients(k, i);
            x(t) = sum * scale(t);
        }
        for (int t = 1; t <= L; ++t) {
            double sum = 0.0;
            for (int k = 1; k <= nVectors; ++k) sum += activeOf(k)(t) * coefficients(k, i);
            state.activeSolution(t) = sum;
        }
        DERI23(x, ConstVecView(activeFockDerivative.ptr() + (i - 1) * L, L), e, state.activeSolution, Q,
               state.relaxedEnergy, n);
        if (s.nActive > 0)
            DIJKL2(ConstMatView(Q.column(s.activeOffset + 1), n), n, s.nActive, WORK3.view());
        double GSE = 0.0;
        Vec<double, MAX_ACTIVE_ORBITALS> activeEnergies;
        MECID(state.relaxedEnergy, GSE, activeEnergies, VECTOR.betaEnergies);
        const double E = ciStateEnergy(VECTOR.betaEnergies, relaxwork::derivativeIntegrals());
        relaxation(i) += E * KCAL_PER_EV;
        if (state.debug) printComponent(i, Q, E * KCAL_PER_EV);
    }
    if (state.debug) out.line(" ELAPSED TIME IN C.I-ENERGY RELAXATION" + F(SECOND() - t1, 15, 3) + " SECOND");
}

void DERI21(ConstMatView A, int n, int m, int limit, MatView V, VecView e, MatView W, int& count) {
    count = 0;
    if (n < 1 || limit < 1) return;
    const PackedView G(d21.G.data, n * (n + 1) / 2);
    MTXMC(ConstVecView(A.ptr(), m * n), n, ConstVecView(A.ptr(), m * n), m, G);
    for (int k = 1; k <= n * (n + 1) / 2; ++k) G(k) = -G(k);
    if (n == 1 && std::fabs(G(1)) < 1e-28) {
        // A vanishing residual is blown up rather than dropped.
        e(1) = std::sqrt(-G(1));
        count = 1;
        for (int t = 1; t <= m; ++t) W(t, 1) = A(t, 1) * 1e15;
        return;
    }
    const MatView vectors(V.ptr(), n, n);
    HQRII(G, n, n, e, vectors);
    double total = 0.0;
    for (int i = 1; i <= n; ++i) total -= e(i);
    // Deliberate: columns without any norm give no vector at all.
    if (!(total > 0.0)) return;
    double fraction = 0.0;
    const int most = std::min(limit, n);
    for (int i = 1; i <= most; ++i) {
        // Deliberate: a direction without norm is never normalised (the eigenvalue is not negative).
        if (!(e(i) < 0.0)) break;
        fraction -= e(i) / total;
        e(i) = std::sqrt(-e(i));
        for (int r = 1; r <= n; ++r) vectors(r, i) /= e(i);
        count = i;
        if (fraction >= WANTED_FRACTION) break;
    }
    MXM(ConstVecView(A.ptr(), m * n), m, ConstVecView(vectors.ptr(), n * count), n, VecView(W.ptr(), m * count), count);
}

void DERI22(ConstMatView C, ConstVecView y, MatView scratch, int n, PackedView fock, VecView ab, int rotationCount,
            VecView activeResponse) {
    const MolkstRecord& mol = MOLKST;
    const WmatrxRecord& wm = WMATRX;
    const RelaxedSpace& s = relaxedSpace();
    DenstyRecord& den = DENSTY;
    const ConstVecView scale(FOKMAT.betaFock.data, rotationCount);
    const ConstVecView gaps(NVOMAT.rotationEnergyGap.data, rotationCount);
    const int lastOpen = s.lastOpen;
    const int L = n * (n + 1) / 2;

    // 1. Amplitudes of the trial vector.
    for (int k = 1; k <= rotationCount; ++k) d22.x(k) = scale(k) * y(k);

    // 2.-3. The density change: with Y(:, p) = sum over the upper M.O.s q of C(:, q) x(p, q) for
    // every lower M.O. p, dP = Y C' + C Y' over the lower M.O.s.
    // Deliberate: rotations between M.O.s of equal occupancy move no density, so they add nothing
    // here (their amplitudes follow from their own rows of the response).
    const MatView Y = scratch;
    for (int m = 1; m <= lastOpen; ++m)
        for (int mu = 1; mu <= n; ++mu) Y(mu, m) = 0.0;
    for (int b = 0; b < s.blockCount; ++b) {
        const RotationBlock& blk = s.block[b];
        if (blk.occupationDifference == 0.0) continue;
        blockProduct(n, blk.lowerCount, blk.upperCount, C.column(blk.upperFirst), C.ld, d22.x.data + blk.offset,
                     blk.upperCount, Y.column(blk.lowerFirst), Y.ld, true);
    }
    const PackedView dP = relaxwork::derivativeIntegrals();
    for (int mu = 1; mu <= n; ++mu) {
        double* column = dP.ptr() + mu * (mu - 1) / 2;
        for (int nu = 0; nu < mu; ++nu) column[nu] = 0.0;
        int m = 1;
        for (; m + 1 <= lastOpen; m += 2) {
            const double a0 = C(mu, m), b0 = Y(mu, m), a1 = C(mu, m + 1), b1 = Y(mu, m + 1);
            const double *y0 = Y.column(m), *c0 = C.column(m), *y1 = Y.column(m + 1), *c1 = C.column(m + 1);
            for (int nu = 0; nu < mu; ++nu) column[nu] += y0[nu] * a0 + c0[nu] * b0 + y1[nu] * a1 + c1[nu] * b1;
        }
        for (; m <= lastOpen; ++m) {
            const double a = C(mu, m), bb = Y(mu, m);
            const double* yc = Y.column(m);
            const double* cc = C.column(m);
            for (int nu = 0; nu < mu; ++nu) column[nu] += yc[nu] * a + cc[nu] * bb;
        }
    }
    for (int ij = 1; ij <= L; ++ij) den.betaDensity(ij) = 0.5 * dP(ij);

    // 4. The Fock change, one- and two-centre parts.
    for (int ij = 1; ij <= L; ++ij) fock(ij) = 0.0;
    FOCK2(fock, dP, den.betaDensity, wm.twoElectronIntegrals, wm.twoElectronIntegrals, wm.exchangeIntegrals,
          mol.realAtomCount, mol.realAtomElement, mol.firstOrbital, mol.lastSpOrbital, mol.lastOrbital);
    FOCK1(fock, dP, den.betaDensity, den.betaDensity);

    // 5. dF C for the lower M.O.s and for the active M.O.s above them.
    const MatView full(relaxwork::derivativeCore().ptr(), n, n);
    for (int mu = 1; mu <= n; ++mu)
        for (int nu = 1; nu <= mu; ++nu) full(mu, nu) = full(nu, mu) = fock(packedIndex(mu, nu));
    const MatView FC = scratch;
    blockProduct(n, lastOpen, n, full.ptr(), n, C.ptr(), C.ld, FC.ptr(), FC.ld, false);
    for (int h = std::max(s.activeOffset + 1, lastOpen + 1); h <= s.activeOffset + s.nActive; ++h)
        blockProduct(n, 1, n, full.ptr(), n, C.column(h), C.ld, FC.column(h), FC.ld, false);

    // 6. The active-space list of the Fock change (diagonal entries negated).
    const auto entry = [&](int h, int j) {
        const bool haveJ = j <= lastOpen || (j > s.activeOffset && j <= s.activeOffset + s.nActive);
        return DOT(ConstVecView(C.column(haveJ ? h : j), n), ConstVecView(FC.column(haveJ ? j : h), n), n);
    };
    for (int t = 1; t <= s.withinCount; ++t) activeResponse(t) = entry(s.entryUpper(t), s.entryLower(t));
    for (int i = 1; i <= s.nActive; ++i)
        activeResponse(s.withinCount + i) = -entry(s.activeOffset + i, s.activeOffset + i);

    // 7. The response in the scaled rotation space.
    for (int b = 0; b < s.blockCount; ++b) {
        const RotationBlock& blk = s.block[b];
        transposeColumns(C, n, blk.upperFirst, blk.upperCount, d22.upperTransposed);
        blockProduct(blk.upperCount, blk.lowerCount, n, d22.upperTransposed.data, blk.upperCount,
                     FC.column(blk.lowerFirst), FC.ld, ab.ptr() + blk.offset, blk.upperCount, false);
    }
    for (int k = 1; k <= rotationCount; ++k) ab(k) = scale(k) * (ab(k) + gaps(k) * d22.x(k));
}

void DERI23(ConstVecView x, ConstVecView f, ConstVecView e, ConstVecView a, MatView Q, VecView R, int n) {
    const RelaxedSpace& s = relaxedSpace();
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) Q(i, j) = 0.0;

    // 1. Within-class pairs; degenerate pairs are not rotated.
    for (int t = 1; t <= s.withinCount; ++t) {
        const int h = s.entryUpper(t), j = s.entryLower(t);
        const double delta = e(h) - e(j);
        const double o = std::fabs(delta) > DEGENERATE_PAIR ? (f(t) - a(t)) / delta : 0.0;
        Q(h, j) = -o;
        Q(j, h) = o;
    }
    // 2. Relaxation of the active orbital-energy derivatives.
    for (int i = 1; i <= s.nActive; ++i) R(s.activeOffset + i) = a(s.withinCount + i);

    // 3. Rotations between classes, from the amplitudes.
    for (int b = 0; b < s.blockCount; ++b) {
        const RotationBlock& blk = s.block[b];
        const double factor = 1.0 / occupationDivisor(blk.occupationDifference);
        for (int p = blk.lowerFirst; p < blk.lowerFirst + blk.lowerCount; ++p)
            for (int q = blk.upperFirst; q < blk.upperFirst + blk.upperCount; ++q) {
                const double v = x(blk.at(p, q)) * factor;
                Q(p, q) = v;
                Q(q, p) = -v;
            }
    }
}

void DIJKL2(ConstMatView Qactive, int n, int nActive, ConstVecView halfTransformed) {
    XyijklRecord& xy = XYIJKL;
    const int nA = nActive;
    const auto X = [&](int j, int kl) { return halfTransformed.ptr() + n * (j - 1) + n * nA * (kl - 1); };
    const auto term = [&](int i, int j, int kl) {
        const double* q = Qactive.column(i);
        const double* w = X(j, kl);
        double sum = 0.0;
        for (int m = 0; m < n; ++m) sum += q[m] * w[m];
        return sum;
    };
    for (int i = 1; i <= nA; ++i)
        for (int j = 1; j <= i; ++j) {
            const int ij = packedIndex(i, j);
            for (int k = 1; k <= i; ++k) {
                const int lLast = k == i ? j : k;
                for (int l = 1; l <= lLast; ++l) {
                    const int kl = packedIndex(k, l);
                    const double first = i == j ? 2.0 * term(i, j, kl) : term(i, j, kl) + term(j, i, kl);
                    const double second = k == l ? 2.0 * term(k, l, ij) : term(k, l, ij) + term(l, k, ij);
                    const double v = first + second;
                    xy.storeEquivalent(i, j, k, l, v);
                }
            }
        }
}

namespace {

// Once per job: the debug flags and the size of the subspace.
void prepareJob(int rotationCount, int activeBlockLength, int nComponents, int capacity) {
    state.debug = keyword(" DERI2");
    state.debugQ = keyword("DEBU");
    const int longest = std::max({rotationCount, activeBlockLength, 1});
    state.maxSubspace = std::min({MAX_SUBSPACE, 2 * MAX_PACKED / std::max(nComponents, 1), capacity / longest});
    state.maxNewVectors = std::min(state.maxSubspace / 4 + 1, nComponents);
    if (state.maxSubspace < 2)
        stopWithLines({"", " THE RELAXATION OF THE ORBITALS HAS NO ROOM FOR TWO EXPANSION VECTORS:" + I(rotationCount, 6) +
                               " ROTATIONS",
                       " ADD KEYWORD 'NOANCI' AND RESUBMIT"});
}

void printValues(ConstVecView values, int from, int to) {
    std::string line;
    for (int i = from; i <= to; ++i) {
        line += F(values(i), 10, 4);
        if ((i - from + 1) % 8 == 0 || i == to) {
            listing().line(line);
            line.clear();
        }
    }
}

void printComponent(int i, ConstMatView Q, double relaxation) {
    TextFile& out = listing();
    const RelaxedSpace& s = relaxedSpace();
    const int nA = s.nActive, offset = s.activeOffset;
    out.line(" * * * GRADIENT COMPONENT NUMBER" + I(i, 4));
    if (state.debugQ) {
        out.line(" C.I-ACTIVE M.O. DERIVATIVES IN M.O BASIS, IN ROW.");
        for (int h = offset + 1; h <= offset + nA; ++h) printValues(ConstVecView(Q.column(h), s.n), 1, s.n);
    }
    out.line(" C.I-ACTIVE FOCK EIGENVALUES RELAXATION (E.V.)");
    printValues(state.relaxedEnergy, offset + 1, offset + nA);
    out.line(" 2-ELECTRON INTEGRALS RELAXATION (E.V.)");
    out.line("    I    J    K    L       d<I(1)J(1)|K(2)L(2)> RELAXATION ONLY");
    printActiveIntegrals();
    out.line(" RELAXATION OF THE GRADIENT COMPONENT" + F(relaxation, 10, 4) + " KCAL/MOLE");
}

}  // namespace
}  // namespace quorb
