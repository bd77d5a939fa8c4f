// LUFAC and LUINV: LAPACK's LU factorisation and inverse, from the shared library loaded the first
// time a run needs it, or, in the static program of a Release build (QUORB_LINKED_LAPACK), from
// the library linked into it. Writes the listing (through CHANEL) only when the library cannot be
// loaded.
//
// The library is opened once per process and kept; the calls of the library back into XERBLA bind
// to ours, which the program exports (src/numeric/CMakeLists.txt).
#include "numeric/blas_lapack.hpp"

#ifdef QUORB_LINKED_LAPACK

namespace quorb {

void LUFAC(int n, double* a, int* ipiv, int& info) { dgetrf_(&n, &n, a, &n, ipiv, &info); }

void LUINV(int n, double* a, const int* ipiv, double* work, int lwork, int& info) {
    dgetri_(&n, a, &n, ipiv, work, &lwork, &info);
}

}  // namespace quorb

#else

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"

namespace quorb {
namespace {

using Getrf = void(const int*, const int*, double*, const int*, int*, int*);
using Getri = void(const int*, double*, const int*, const int*, double*, const int*, int*);

constexpr const char* LIBRARY = "liblapack.so.3";  // the soname of Debian's LAPACK

struct Lapack {
    Getrf* getrf = nullptr;
    Getri* getri = nullptr;
};

// Kept across jobs and runs on purpose: the library stays loaded for the life of the process.
Lapack lapack;

[[noreturn]] void missing() {
    const std::string text = " THE LAPACK LIBRARY (" + std::string(LIBRARY) + ") CANNOT BE LOADED";
    TextFile& out = unit(CHANEL.listingUnit);
    if (out.isOpen())
        out.line(text);
    else
        std::printf("%s\n", text.c_str());
    stopRun(STATUS_ERROR);
}

const Lapack& loaded() {
    if (lapack.getrf == nullptr) {
        // RTLD_GLOBAL: the library's BLAS and its calls of xerbla_ resolve as they would had the
        // program been linked with it.
        void* handle = dlopen(LIBRARY, RTLD_NOW | RTLD_GLOBAL);
        if (handle == nullptr) missing();
        auto* getrf = reinterpret_cast<Getrf*>(dlsym(handle, "dgetrf_"));
        auto* getri = reinterpret_cast<Getri*>(dlsym(handle, "dgetri_"));
        if (getrf == nullptr || getri == nullptr) missing();
        lapack.getri = getri;
        lapack.getrf = getrf;
    }
    return lapack;
}

}  // namespace

void LUFAC(int n, double* a, int* ipiv, int& info) {
    loaded().getrf(&n, &n, a, &n, ipiv, &info);
}

void LUINV(int n, double* a, const int* ipiv, double* work, int lwork, int& info) {
    loaded().getri(&n, a, &n, ipiv, work, &lwork, &info);
}

}  // namespace quorb

#endif
