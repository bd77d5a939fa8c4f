// DERI0: the energy gap and the scale factor of every rotation of the relaxed gradient, from the
// orbital energies of the current point; relaxedSpace: the rotation space and the layout of the
// active-space lists of the job, from the class boundaries and the active M.O.s.
// Writes the arguments only (DERNVO passes NVOMAT and betaFock of FOKMAT). relaxedSpace reads
// MOLKST and CIBITS.
#include <algorithm>
#include <cmath>

#include "common/ci.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "optimize/relaxed_gradient.hpp"

namespace quorb {

namespace {

// Choice: a gap that leaves max(g - 2.36, 0.3 g) at zero or below (an upper M.O. not above the
// lower one, as for degenerate levels of different occupancy) takes this floor in its place, so
// the scale factor stays finite.
constexpr double SCALE_FLOOR = 1.0e-4;  // eV

struct SpaceState {
    JobMark job;  // per job
    RelaxedSpace space;
};
SpaceState state;

void buildSpace();

}  // namespace

void DERI0(ConstVecView e, int n, VecView scale, VecView gaps, double f, BasicVecView<const int> counts) {
    const int closed = counts(1), open = counts(2), virtualCount = counts(3);
    int k = 0;
    if (open > 0 && closed > 0)
        for (int i = 1; i <= closed; ++i)
            for (int j = closed + 1; j <= closed + open; ++j) gaps(++k) = (e(j) - e(i)) / occupationDivisor(2.0 - f);
    if (virtualCount > 0 && closed > 0)
        for (int i = 1; i <= closed; ++i)
            for (int a = closed + open + 1; a <= n; ++a) gaps(++k) = (e(a) - e(i)) * 0.5;
    if (virtualCount > 0 && open > 0)
        for (int j = closed + 1; j <= closed + open; ++j)
            for (int a = closed + open + 1; a <= n; ++a) gaps(++k) = (e(a) - e(j)) / occupationDivisor(f);
    for (int r = 1; r <= k; ++r) {
        const double g = gaps(r);
        double d = std::max(g - 2.36, 0.3 * g);
        if (!(d > 0.0)) d = SCALE_FLOOR;
        scale(r) = std::sqrt(1.0 / d);
    }
}

void blockProduct(int m, int n, int k, const double* a, int lda, const double* b, int ldb, double* c, int ldc,
                  bool add) {
    // Two columns of c at a time, four columns of a per pass over them.
    for (int j = 0; j < n; j += 2) {
        const bool pair = j + 1 < n;
        double* c0 = c + static_cast<long>(j) * ldc;
        double* c1 = pair ? c0 + ldc : c0;
        const double* b0 = b + static_cast<long>(j) * ldb;
        const double* b1 = pair ? b0 + ldb : b0;
        if (!add)
            for (int i = 0; i < m; ++i) c0[i] = c1[i] = 0.0;
        int p = 0;
        for (; p + 4 <= k; p += 4) {
            const double* a0 = a + static_cast<long>(p) * lda;
            const double* a1 = a0 + lda;
            const double* a2 = a1 + lda;
            const double* a3 = a2 + lda;
            const double x0 = b0[p], x1 = b0[p + 1], x2 = b0[p + 2], x3 = b0[p + 3];
            if (pair) {
                const double y0 = b1[p], y1 = b1[p + 1], y2 = b1[p + 2], y3 = b1[p + 3];
                for (int i = 0; i < m; ++i) {
                    const double u0 = a0[i], u1 = a1[i], u2 = a2[i], u3 = a3[i];
                    c0[i] += u0 * x0 + u1 * x1 + u2 * x2 + u3 * x3;
                    c1[i] += u0 * y0 + u1 * y1 + u2 * y2 + u3 * y3;
                }
            } else {
                for (int i = 0; i < m; ++i) c0[i] += a0[i] * x0 + a1[i] * x1 + a2[i] * x2 + a3[i] * x3;
            }
        }
        for (; p < k; ++p) {
            const double* ap = a + static_cast<long>(p) * lda;
            const double x = b0[p], y = b1[p];
            if (pair) {
                for (int i = 0; i < m; ++i) {
                    c0[i] += ap[i] * x;
                    c1[i] += ap[i] * y;
                }
            } else {
                for (int i = 0; i < m; ++i) c0[i] += ap[i] * x;
            }
        }
    }
}

const RelaxedSpace& relaxedSpace() {
    if (state.job.firstInJob()) buildSpace();
    return state.space;
}

namespace {

void buildSpace() {
    const MolkstRecord& mol = MOLKST;
    const CibitsRecord& ci = CIBITS;
    RelaxedSpace& s = state.space;
    s = RelaxedSpace{};
    s.n = mol.systemOrbitalCount;
    s.closed = mol.doublyOccupiedLevels;
    s.lastOpen = std::max(mol.filledPlusPartlyFilledLevels, s.closed);
    s.open = s.lastOpen - s.closed;
    s.virtualCount = s.n - s.lastOpen;
    s.activeOffset = ci.coreOrbitalCount;
    s.nActive = ci.activeOrbitalCount;

    // Rotation blocks in rotation order.
    const double f = mol.partlyFilledOccupancy;
    const auto addBlock = [&](int lowerFirst, int lowerCount, int upperFirst, int upperCount, double difference) {
        if (lowerCount <= 0 || upperCount <= 0) return;
        RotationBlock& b = s.block[s.blockCount++];
        b.lowerFirst = lowerFirst;
        b.lowerCount = lowerCount;
        b.upperFirst = upperFirst;
        b.upperCount = upperCount;
        b.offset = s.rotationCount;
        b.occupationDifference = difference;
        s.rotationCount += lowerCount * upperCount;
    };
    addBlock(1, s.closed, s.closed + 1, s.open, 2.0 - f);
    addBlock(1, s.closed, s.lastOpen + 1, s.virtualCount, 2.0);
    addBlock(s.closed + 1, s.open, s.lastOpen + 1, s.virtualCount, f);

    // The active-space list: within-class entries, counted from the class boundaries, then the
    // diagonal entries. An active M.O. is paired with every M.O. of its class below it and with
    // the M.O.s of its class above the active ones, so that the change of every active M.O. is
    // known in every M.O. of its own class.
    const int firstActive = s.activeOffset + 1, lastActive = s.activeOffset + s.nActive;
    const int classFirst[3] = {1, s.closed + 1, s.lastOpen + 1};
    const int classLast[3] = {s.closed, s.lastOpen, s.n};
    int t = 0;
    for (int c = 0; c < 3; ++c) {
        for (int h = std::max(firstActive, classFirst[c]); h <= std::min(lastActive, classLast[c]); ++h) {
            for (int j = classFirst[c]; j <= classLast[c]; ++j) {
                if (j == h || (j > h && j <= lastActive)) continue;
                ++t;
                s.entryUpper(t) = h;
                s.entryLower(t) = j;
            }
        }
    }
    s.withinCount = t;
    s.activeBlockLength = t + s.nActive;
}

}  // namespace
}  // namespace quorb
