// Work records shared by the optimisers and the force-constant code: the matrix store NLLCOM
// (the least-squares optimiser's Q and R, the eigenvector-following Hessian, the gradient-norm
// minimiser's matrices, the force-constant restart and the phonon bands use it in turn) and the
// two records of the gradient-norm line search, SIGMA1 and SIGMA2 (scratch of the
// eigenvector-following Hessian code too). Their content means only what the routine that last
// wrote it says.
#pragma once

#include "arrays.hpp"
#include "limits.hpp"

namespace quorb {

struct NllcomRecord {
    // Column-major with leading dimension MAX_VARIABLES.
    Mat<double, MAX_VARIABLES, MAX_VARIABLES> workMatrix1;
    Mat<double, MAX_VARIABLES, MAX_VARIABLES> workMatrix2;
    // A packed triangle over the variables, or a further square work area of the same size.
    Vec<double, MAX_VARIABLES * MAX_VARIABLES> workMatrix3;
};
inline NllcomRecord NLLCOM{};

struct Sigma1Record {
    double unused = 0.0;             // first word of the record, not read
    double searchMinimumStep = 0.0;  // step length of the best point of the last line search
    double searchNextStep = 0.0;     // step length of the other point kept
};
inline Sigma1Record SIGMA1{};

struct Sigma2Record {
    Vec<double, MAX_VARIABLES> searchNextGradient;     // gradient at the point of searchNextStep
    Vec<double, MAX_VARIABLES> searchMinimumGradient;  // gradient at the point of searchMinimumStep
};
inline Sigma2Record SIGMA2{};

}  // namespace quorb
