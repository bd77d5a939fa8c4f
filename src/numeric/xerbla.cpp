// XERBLA: the handler that BLAS and LAPACK call when one of their routines receives an illegal
// argument. Ours replaces the libraries' own: it writes one line to the listing channel held in
// CHANEL and stops the run. Reads CHANEL. Writes no record.
//
// The Fortran symbol xerbla_ defined here interposes the libraries' definition at run time: the
// link options of quorb_lib (src/numeric/CMakeLists.txt) pull this object into every executable and
// export the symbol, so the libraries' calls bind to it.
#include <cstdio>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "numeric/blas_lapack.hpp"
#include "numeric/numeric.hpp"

namespace quorb {

/// name  in: the library routine's name (six characters);  info in: number of the bad argument
void XERBLA(std::string_view name, int info) {
    const ChanelRecord& chanel = CHANEL;
    const std::string text =
        " ** ON ENTRY TO " + A(name, 6) + " PARAMETER NUMBER " + I(info, 2) + " HAD " + "AN ILLEGAL VALUE";
    TextFile& out = unit(chanel.listingUnit);
    if (out.isOpen())
        out.line(text);
    else
        std::printf("%s\n", text.c_str());
    stopRun(STATUS_ERROR);
}

}  // namespace quorb

// The libraries' entry: Fortran passes the name's length as a hidden trailing argument.
extern "C" void xerbla_(const char* name, const int* info, std::size_t nameLength) {
    quorb::XERBLA(std::string_view(name, nameLength), *info);
}
