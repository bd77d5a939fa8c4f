// PRTHES: the print of the eigenvector-following Hessian (print level 4 and up) and of its
// eigenvalues and eigenvectors, in blocks of 8 columns.
// Owns nothing shared. Reads NLLCOM (workMatrix1), OPTEF (hessianEigenvectors, printLevel).
#include <algorithm>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/optimiser_records.hpp"
#include "optimize/ef_records.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

namespace {

constexpr int BLOCK = 8;

// An empty line and the column numbers of the block.
void columnNumbers(TextFile& out, int first, int last) {
    std::string text = X(3);
    for (int k = first; k <= last; ++k) text += I(k, 9);
    out.line("");
    out.line(text);
}

}  // namespace

void PRTHES(ConstVecView eigenvalues, int variableCount) {
    const OptefRecord& ef = OPTEF;
    ConstMatView H(NLLCOM.workMatrix1);
    ConstMatView V(ef.hessianEigenvectors);
    const int n = variableCount;
    TextFile& out = listing();

    if (ef.printLevel >= 4) {
        out.line(" ");
        out.line(" " + std::string("              HESSIAN MATRIX"));
        for (int first = 1; first <= n; first += BLOCK) {
            const int last = std::min(n, first + BLOCK - 1);
            columnNumbers(out, first, last);
            for (int j = 1; j <= n; ++j) {
                std::string text = X(1) + I(j, 3);
                for (int k = first; k <= last; ++k) text += F(H(j, k), 9, 1);
                out.line(text);
            }
        }
    }

    out.line(" ");
    out.line(" " + std::string("              HESSIAN EIGENVALUES AND -VECTORS"));
    for (int first = 1; first <= n; first += BLOCK) {
        const int last = std::min(n, first + BLOCK - 1);
        columnNumbers(out, first, last);
        std::string values = X(4);
        for (int k = first; k <= last; ++k) values += F(eigenvalues(k), 9, 1);
        out.line("");
        out.line(values);
        out.line("");
        for (int j = 1; j <= n; ++j) {
            std::string text = X(1) + I(j, 3);
            for (int k = first; k <= last; ++k) text += F(V(j, k), 9, 4);
            out.line(text);
        }
    }
}

}  // namespace quorb
