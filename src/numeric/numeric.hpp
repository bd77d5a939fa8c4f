// The numerical kernels that other folders call.
#pragma once

#include <complex>
#include <string_view>

#include "common/arrays.hpp"

namespace quorb {

/// a       in, DESTROYED: packed matrix, n(n+1)/2 values; pass a copy if you need it later
/// values  out: eigenvalues, ascending;  vectors out (leading dimension n) unless flag is 0
void RSP(PackedView a, int n, int flag, VecView values, MatView vectors);
void EPSETA(double& eps, double& eta);
/// a       in, DESTROYED: packed matrix of order n;  m eigenvectors wanted (lowest m)
/// values  out: eigenvalues, ascending;  vectors out, leading dimension n
void HQRII(PackedView a, int n, int m, VecView values, MatView vectors);

double DOT(ConstVecView x, ConstVecView y, int n);

// ---- Steps of RSP (the packed symmetric solver) ----
/// a   in: packed matrix of order n; out: the reflections for TRBAK3
/// d   out: diagonal of the tridiagonal matrix;  e out: sub-diagonal in 2..n, e(1) = 0;  e2 out: e squared
void TRED3(int n, PackedView a, VecView d, VecView e, VecView e2);
/// d   in: diagonal, out: eigenvalues ascending;  e2 in, DESTROYED: squared sub-diagonal (2..n)
/// ierr out: 0, or the index of the eigenvalue that needed more than 30 iterations
void TQLRAT(int n, VecView d, VecView e2, int& ierr, double eps);
/// d   in: diagonal, out: eigenvalues ascending;  e in, DESTROYED: sub-diagonal (2..n)
/// z   in: matrix to accumulate into (identity for the tridiagonal's own vectors), out: eigenvectors
void TQL2(int n, VecView d, VecView e, MatView z, int& ierr, double eps);
/// a   in: packed matrix as TRED3 left it;  z in/out: first m columns carried back to a's basis
void TRBAK3(int n, ConstPackedView a, int m, MatView z);

// ---- Vector and matrix kernels: full matrices occupy rows x columns consecutive elements ----
/// n counts, incx/incy positive strides of the vectors x and y
double SDOT(int n, ConstVecView x, int incx, ConstVecView y, int incy);
void SCOPY(int n, ConstVecView x, int incx, VecView y, int incy);
void SAXPY(int n, double a, ConstVecView x, int incx, VecView y, int incy);
/// c out (nar x nbc) = a (nar x nac) x b (nac x nbc)
void MXM(ConstVecView a, int nar, ConstVecView b, int nac, VecView c, int nbc);
/// c out (nar x ncc) = a (nar x nbr) x transpose of b (b stored ncc x nbr)
void MXMT(ConstVecView a, int nar, ConstVecView b, int nbr, VecView c, int ncc);
/// c out (nar x nbc) = transpose of a (a stored nac x nar) x b (nac x nbc)
void MTXM(ConstVecView a, int nar, ConstVecView b, int nac, VecView c, int nbc);
/// c out, packed of order nar: lower triangle of transpose of a x b (a and b stored nac x nar)
void MTXMC(ConstVecView a, int nar, ConstVecView b, int nac, PackedView c);
/// s out (n) = h x g, h packed symmetric of order n;  m has no effect
void SUPDOT(VecView s, ConstPackedView h, ConstVecView g, int n, int m);
/// c out (n x n) = b x a (the second argument is the left factor)
void MULT(ConstVecView a, ConstVecView b, VecView c, int n);
/// c in/out, packed: lower triangle of (a x b) + s x c;  a, b packed symmetric of order n
void MAMULT(ConstPackedView a, ConstPackedView b, PackedView c, int n, double s);
/// The linear-algebra library's handler of an illegal argument: one listing line, then the stop.
[[noreturn]] void XERBLA(std::string_view name, int info);

// ---- LU factorisation, inverse and determinant ----
/// a     in: n x n matrix (leading dimension a.ld); out: U and the multipliers
/// ipvt  out: pivot rows;  info out: 0, or the last step whose pivot is exactly zero
void DGEFA(MatView a, int n, IntView ipvt, int& info);
/// a     in: the factors from DGEFA; out: the inverse when job mod 10 is non-zero
/// det   out (2) when job / 10 is non-zero: det(1) x 10**det(2);  work scratch (n)
void DGEDI(MatView a, int n, BasicVecView<const int> ipvt, VecView det, VecView work, int job);

// ---- Complex Hermitian solver, single precision ----
using ComplexF = std::complex<float>;
using ComplexMatView = BasicMatView<ComplexF>;
using FloatVecView = BasicVecView<float>;
/// a        in: lower triangle of the Hermitian matrix (leading dimension a.ld), DESTROYED
/// values   out: n eigenvalues, ascending
/// vectors  out (n x n, also work): eigenvectors of the tridiagonal form, or of a itself
///          when backTransform is non-zero
void CDIAG(ComplexMatView a, FloatVecView values, ComplexMatView vectors, int n, int backTransform);

}  // namespace quorb
