// DOT and the strided vector kernels SDOT, SCOPY, SAXPY. No state, no records.
#include "numeric/numeric.hpp"

namespace quorb {

/// x, y  in: vectors of at least n values;  returns the sum of x(k) y(k), k = 1 .. n (0 when n < 1)
double DOT(ConstVecView x, ConstVecView y, int n) {
    QUORB_BOUNDS(n < 1 || ((x.n < 0 || x.n >= n) && (y.n < 0 || y.n >= n)));
    const double* px = x.ptr();
    const double* py = y.ptr();
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += px[k] * py[k];
    return sum;
}

/// x, y  in: strided vectors (element k at 1 + (k-1) inc);  returns their inner product over n elements
double SDOT(int n, ConstVecView x, int incx, ConstVecView y, int incy) {
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) sum += x(1 + (k - 1) * incx) * y(1 + (k - 1) * incy);
    return sum;
}

/// x in, y out: the n strided elements of x copied into those of y
void SCOPY(int n, ConstVecView x, int incx, VecView y, int incy) {
    for (int k = 1; k <= n; ++k) y(1 + (k - 1) * incy) = x(1 + (k - 1) * incx);
}

/// y in/out: y := y + a x over n strided elements
void SAXPY(int n, double a, ConstVecView x, int incx, VecView y, int incy) {
    for (int k = 1; k <= n; ++k) y(1 + (k - 1) * incy) += a * x(1 + (k - 1) * incx);
}

}  // namespace quorb
