// The images of a point in the cells of a polymer (the ranges of UCELL, the vectors of EULER).
#pragma once

#include "common/geometry.hpp"
#include "common/integrals.hpp"

namespace quorb {

/// Calls visit(image) with the position (3 values, Angstrom) of the point x in every cell of
/// UCELL, the first translation vector's cell in the outermost loop.
template <class Visit>
void forEachCellImage(const double* x, Visit&& visit) {
    const EulerRecord& euler = EULER;
    const UcellRecord& cells = UCELL;
    double image[3];
    for (int c1 = cells.cellLow(1); c1 <= cells.cellHigh(1); ++c1)
        for (int c2 = cells.cellLow(2); c2 <= cells.cellHigh(2); ++c2)
            for (int c3 = cells.cellLow(3); c3 <= cells.cellHigh(3); ++c3) {
                for (int a = 1; a <= 3; ++a)
                    image[a - 1] = x[a - 1] + c1 * euler.translationVector(a, 1) +
                                   c2 * euler.translationVector(a, 2) + c3 * euler.translationVector(a, 3);
                visit(static_cast<const double*>(image));
            }
}

}  // namespace quorb
