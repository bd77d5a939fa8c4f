// The LAPACK routines this program calls, and the handler the library calls back on an illegal
// argument (ours, in xerbla.cpp, takes the library's place).
//
// The program does not link the shared LAPACK: loading it with its BLAS and Fortran runtime took
// about 2 ms of every run, and only the solvent model needs it. LUFAC and LUINV load the library
// the first time a run calls them (lapack.cpp) and stop the run with a message on the listing when
// it is missing; the static program of a Release build has the library linked in instead.
#pragma once

#include <cstddef>

namespace quorb {

/// LU factorisation with row interchanges of the n x n matrix a (leading dimension n), in place:
/// LAPACK's DGETRF.  ipiv out (n);  info out: 0, or the first zero pivot
void LUFAC(int n, double* a, int* ipiv, int& info);
/// The inverse from LUFAC's factors, in place: LAPACK's DGETRI.  work scratch (lwork)
void LUINV(int n, double* a, const int* ipiv, double* work, int lwork, int& info);

}  // namespace quorb

extern "C" {

// The library's own entries, for the tests and benchmarks that link LAPACK.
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
