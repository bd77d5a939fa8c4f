// OVERLP: mode following of a transition-state search. From one cycle to the next the Hessian
// eigenvectors change; the mode maximised is the one that overlaps most with the mode followed
// before. When even the best overlap is poor while the trust radius is still large, it asks for
// the previous step to be taken back.
// Owns nothing shared. Also writes OPTEF (followedMode). Reads OPTEF (hessianEigenvectors,
// followedModeNumber, overlapMinimum, printLevel).
#include <algorithm>
#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "numeric/numeric.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

constexpr int OVERLAPS_PRINTED = 5;

// Per search: the first call starts the following (EFSTR clears the flag for every search).
struct OverlpState {
    bool modeFollowingStarted = false;
    Vec<double, MAX_VARIABLES> overlap;
    Vec<int, MAX_VARIABLES> order;
};
OverlpState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state.modeFollowingStarted = false; });

void follow(int IT, int n, int& newMode);
void printLargestOverlaps(int n);

}  // namespace

void resetModeFollowing() { state.modeFollowingStarted = false; }

void OVERLP(double trustRadius, double overlapTrustFloor, int& newMode, int variableCount, bool& undoPreviousStep) {
    OverlpState& s = state;
    const OptefRecord& ef = OPTEF;
    ConstMatView V(ef.hessianEigenvectors);
    const int n = variableCount;
    TextFile& out = listing();

    if (!s.modeFollowingStarted) {
        s.modeFollowingStarted = true;
        if (ef.followedModeNumber > n)
            stopWithLines({" ERROR!! MODE IS LARGER THAN NVAR " + std::to_string(ef.followedModeNumber)});
        const int IT = ef.followedModeNumber;
        if (ef.printLevel > 0) {
            out.line(X(5) + "HESSIAN MODE FOLLOWING SWITCHED ON");
            out.line("     FOLLOWING MODE " + I(IT, 3));
        }
        follow(IT, n, newMode);
        return;
    }

    undoPreviousStep = false;
    int IT = 1;
    for (int i = 1; i <= n; ++i) {
        s.overlap(i) = std::abs(DOT(ConstVecView(V.column(i), n), ef.followedMode, n));
        if (s.overlap(i) > s.overlap(IT)) IT = i;
    }
    if (ef.printLevel >= 5) printLargestOverlaps(n);
    if (ef.printLevel > 0)
        out.line(X(5) + "OVERLAP OF CURRENT MODE" + I(IT, 3) + " WITH PREVIOUS MODE IS " + F(s.overlap(IT), 6, 3));
    if (s.overlap(IT) < ef.overlapMinimum) {
        if (trustRadius > overlapTrustFloor) {
            undoPreviousStep = true;
            if (ef.printLevel > 0)
                out.line(X(5) + "OVERLAP LESS THAN OMIN" + F(ef.overlapMinimum, 6, 3) + " REJECTING PREVIOUS STEP");
            return;
        }
        if (ef.printLevel > 0) {
            out.line(X(5) + "OVERLAP LESS THAN OMIN" + F(ef.overlapMinimum, 6, 3) + " BUT TRUST RADIUS" +
                     F(trustRadius, 6, 3) + " IS LESS THAN" + F(overlapTrustFloor, 6, 3));
            out.line(X(5) + " ACCEPTING STEP");
        }
    }
    follow(IT, n, newMode);
}

namespace {

void follow(int IT, int n, int& newMode) {
    OptefRecord& ef = OPTEF;
    for (int j = 1; j <= n; ++j) ef.followedMode(j) = ef.hessianEigenvectors(j, IT);
    newMode = IT;
}

// The largest overlaps first; equal overlaps in the order of the modes.
void printLargestOverlaps(int n) {
    OverlpState& s = state;
    for (int i = 1; i <= n; ++i) s.order(i) = i;
    std::stable_sort(s.order.ptr(), s.order.ptr() + n, [&s](int a, int b) { return s.overlap(a) > s.overlap(b); });
    for (int k = 1; k <= std::min(n, OVERLAPS_PRINTED); ++k)
        listing().line(" overlaps" + freeNumber(s.order(k)) + freeNumber(s.overlap(s.order(k))));
}

}  // namespace

}  // namespace quorb
