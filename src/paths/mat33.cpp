// MAT33: the similarity transform B = R A R-transposed of 3 x 3 matrices that the symmetry code
// applies to force-matrix blocks and dipole derivatives.
// Writes no record.
#include "paths/vibrations.hpp"

namespace quorb {

void MAT33(const Mat33& R, const Mat33& A, Mat33& B) {
    Mat33 T;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) T(i, j) = R(i, 1) * A(1, j) + R(i, 2) * A(2, j) + R(i, 3) * A(3, j);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) B(i, j) = T(i, 1) * R(j, 1) + T(i, 2) * R(j, 2) + T(i, 3) * R(j, 3);
}

}  // namespace quorb
