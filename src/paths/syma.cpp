// SYMA: the character of every normal mode under the symmetry operations named in the input of
// " GROUP", with modes of (nearly) equal frequency taken together so that a degenerate set shows
// the character of its representation; printed as a table, one line per mode or set.
// Writes the caller's frequencies (the mean of each set). Reads SYMOPS, SYMOPC, MOLKST, KEYWRD.
#include <cmath>
#include <string>

#include "common/arrays.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "paths/vibrations.hpp"

namespace quorb {

namespace {

constexpr double DEGENERATE = 0.001;  // cm-1: modes this close to the first of a set join it

}  // namespace

void SYMA(VecView frequencies, ConstMatView modes) {
    const SymopsRecord& ops = SYMOPS;
    const SymopcRecord& names = SYMOPC;
    const int N = MOLKST.realAtomCount;
    const int n3 = 3 * N;
    const int named = ops.namedOperationCount;
    TextFile& out = listing();

    // 1. Characters: the mode turned by the operation, projected on itself.
    Mat<double, MAX_FORCE_COORDINATES, MAX_NAMED_OPERATIONS> character;
    for (int i = 1; i <= n3; ++i)
        for (int k = 1; k <= named; ++k) {
            const Mat33& R = ops.operationMatrix(k);
            double sum = 0.0;
            for (int j = 1; j <= N; ++j) {
                const int from = ops.atomPermutation(j, k);
                for (int c = 1; c <= 3; ++c) {
                    double w = 0.0;
                    for (int e = 1; e <= 3; ++e) w += R(c, e) * modes(3 * (from - 1) + e, i);
                    sum += w * modes(3 * (j - 1) + c, i);
                }
            }
            character(i, k) = sum;
        }

    // 2. Heading.
    out.line("  FREQ.");
    out.line("  NO.   FREQ.         CHARACTER TABLE ");
    std::string heading = X(20);
    for (int k = 1; k <= named; ++k) heading += names.operationName(k).sub(1, 9);
    out.line(heading);

    // 3-5. Sets of modes within the tolerance of their first mode.
    const double tolerance = keyword(" NODEGEN") ? -1.0 : DEGENERATE;
    const auto close = [&](int s, int size) {
        frequencies(s) /= size;
        std::string line = I(s, 4) + F(frequencies(s), 9, 3) + X(3);
        for (int k = 1; k <= named; ++k) line += F(character(s, k), 9, 4);
        out.line(line);
    };
    int s = 1;
    double f = frequencies(1);
    for (int j = 2; j <= n3; ++j) {
        if (std::abs(frequencies(j) - f) <= tolerance) {
            for (int k = 1; k <= named; ++k) character(s, k) += character(j, k);
            frequencies(s) += frequencies(j);
            continue;
        }
        close(s, j - s);
        s = j;
        f = frequencies(j);
    }
    close(s, n3 + 1 - s);
}

}  // namespace quorb
