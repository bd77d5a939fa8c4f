// The Fortran symbols of Debian's BLAS and LAPACK that this program calls, and the handler the
// libraries call back on an illegal argument (ours, in xerbla.cpp, takes the libraries' place).
#pragma once

#include <cstddef>

extern "C" {

// Level-1 BLAS, used by the LU routines.
int idamax_(const int* n, const double* x, const int* incx);
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy);
void dscal_(const int* n, const double* a, double* x, const int* incx);
void dswap_(const int* n, double* x, const int* incx, double* y, const int* incy);

// LAPACK: LU factorisation and inverse of a general matrix (solvent-model set-up).
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork,
             int* info);

// LAPACK: divide-and-conquer symmetric eigen-solver, the yardstick of the diagonaliser benchmark.
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info, std::size_t jobzLength,
             std::size_t uploLength);

// The illegal-argument handler, defined by this program.
void xerbla_(const char* name, const int* info, std::size_t nameLength);
}
