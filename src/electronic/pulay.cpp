// PULAY: direct inversion in the iterative subspace. Keeps the last few Fock matrices and their
// commutators with the density, and replaces the Fock matrix by the combination of the stored
// ones whose commutator has the least norm. Reads KEYWRD, NUMCAL. Writes the listing (debug lines).
#include <algorithm>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "electronic/electronic.hpp"
#include "numeric/numeric.hpp"

namespace quorb {
namespace {

constexpr int SYSTEM_SIZE = 20;  // leading dimension of the caller's linear system

struct PulayState {
    // per job
    JobMark job;
    int slotLimit = 6;
    bool debug = false;
    // kept between calls (set at each start)
    int L = 0;      // packed length
    int slots = 1;  // number of stored matrices, m
    // work space, rewritten at every call
    double coefficient[SYSTEM_SIZE + 1]{};
    double inverse[SYSTEM_SIZE * SYSTEM_SIZE]{};
};
PulayState state;

void prepareJob() {
    state.slotLimit = 6;
    state.debug = keyword("DEBUGPULAY");
}

void printSystem(MatView B, int order);
void printCoefficients(int filled, double multiplier);

}  // namespace

void PULAY(PackedView F, ConstPackedView P, int n, VecView commutators, VecView fockStore,
           MatView system, int& nextSlot, int& filledSlots, int space, bool& start,
           double& error) {
    if (state.job.firstInJob()) prepareJob();
    MatView B = system;
    if (start) {
        state.L = n * (n + 1) / 2;
        state.slots = std::max(1, std::min(state.slotLimit, space / state.L));
        if (state.debug) listing().line(" MAXIMUM SIZE:" + I(state.slots, 5));
        nextSlot = 1;
        filledSlots = 1;
        start = false;
    } else {
        filledSlots = std::min(filledSlots + 1, state.slots);
        nextSlot = nextSlot % state.slots + 1;
    }
    const int L = state.L;
    const int m = state.slots;
    const int s = nextSlot;
    const int filled = filledSlots;
    QUORB_BOUNDS(m * L <= commutators.n || commutators.n < 0);

    // Store F (interleaved by slot) and the commutator FP - PF of this slot.
    for (int k = 1; k <= L; ++k) fockStore((k - 1) * m + s) = F(k);
    double* slotCommutator = commutators.p + (s - 1) * L;
    const PackedView slot(slotCommutator, L);
    MAMULT(P, ConstPackedView(F.p, F.n), slot, n, 0.0);   // P F
    MAMULT(ConstPackedView(F.p, F.n), P, slot, n, -1.0);  // F P - P F

    // The bordered system of the overlaps of the stored commutators.
    for (int i = 1; i <= filled; ++i) {
        const double b = DOT(ConstVecView(commutators.p + (i - 1) * L, L),
                             ConstVecView(slotCommutator, L), L);
        B(i, s) = b;
        B(s, i) = b;
        B(filled + 1, i) = -1.0;
        B(i, filled + 1) = -1.0;
    }
    const double bss = B(s, s);
    error = bss / L;
    B(filled + 1, filled + 1) = 0.0;
    // Deliberate: a commutator of exactly zero (the density and the Fock matrix commute) has
    // nothing to improve and would divide by zero in the scaling below; F stays as built.
    if (bss == 0.0) return;

    // Scale by the newest error, invert a copy, keep the caller's matrix unscaled.
    const int order = filled + 1;
    const double scale = 1.0 / bss;
    for (int j = 1; j <= filled; ++j)
        for (int i = 1; i <= filled; ++i) B(i, j) *= scale;
    if (state.debug) printSystem(B, order);
    MatView copy(state.inverse, order, order);
    for (int j = 1; j <= order; ++j)
        for (int i = 1; i <= order; ++i) copy(i, j) = B(i, j);
    for (int j = 1; j <= filled; ++j)
        for (int i = 1; i <= filled; ++i) B(i, j) *= bss;

    double determinant = 0.0;
    OSINV(copy, order, determinant);
    if (std::abs(determinant) < 1.0e-6) {
        start = true;
        return;
    }
    if (filled < 2) return;

    for (int i = 1; i <= filled; ++i) state.coefficient[i] = -copy(i, order);
    if (state.debug) printCoefficients(filled, copy(order, order));
    for (int k = 1; k <= L; ++k) {
        const double* stored = fockStore.p + (k - 1) * m;
        double sum = 0.0;
        for (int i = 1; i <= filled; ++i) sum += state.coefficient[i] * stored[i - 1];
        F(k) = sum;
    }
}

namespace {

void printSystem(MatView B, int order) {
    listing().line(" EMAT");
    for (int i = 1; i <= order; ++i) {
        std::string text;
        for (int j = 1; j <= order; ++j) {
            text += E(B(i, j), 13, 6);
            if (j % 6 == 0 || j == order) {
                listing().line(text);
                text.clear();
            }
        }
    }
}

void printCoefficients(int filled, double multiplier) {
    listing().line(" EVEC");
    std::string text;
    for (int i = 1; i <= filled; ++i) {
        text += F(state.coefficient[i], 12, 6);
        if (i % 6 == 0 || i == filled) {
            listing().line(text);
            text.clear();
        }
    }
    listing().line("    LAGRANGIAN MULTIPLIER (ERROR) =" + F(multiplier, 13, 6));
}

}  // namespace
}  // namespace quorb
