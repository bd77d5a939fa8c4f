// MO: the integral transformation of the Green's-function calculation: checks the work space,
// lays out FMCOM (M.O. integral list, pair matrix, two pair vectors), clears the list, builds the
// pair matrix (WORDER), transforms it to M.O. integrals (MOINT) and runs the pole search (FCNPP).
// WORDER arranges the atomic two-electron integrals as a square matrix over the one-centre
// orbital pairs: one-centre blocks from the method's one-centre integrals, two-centre blocks from
// the SCF's integral list. Writes FMCOM, DAVI (through MOINT). Reads MOLKST, MOLMEC, TWOELE,
// WMATRX, VECTOR, CIPARM, DOD1, CHANEL.
#include <algorithm>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "properties/green.hpp"
#include "properties/green_records.hpp"

namespace quorb {

namespace {

void fillOneCentreBlock(MatView W, int at, int el, int pairs);
using PairStarts = Vec<int, MAX_ATOMS + 1>;  // first pair of each atom; entry atoms + 1 ends the list

void fillTwoCentreBlocks(MatView W, const PairStarts& pairStart);
void printPairMatrix(ConstMatView W, int nPairs, int printFlag);

}  // namespace

void MO(long long needed, const GreenOptions& options) {
    const Dod1Record& sizes = DOD1;
    FmcomRecord& work = FMCOM;
    if (needed > GREEN_WORK_SIZE) stopForWorkSpace(needed);
    const int n = MOLKST.systemOrbitalCount;
    const int count = sizes.moIntegralCount;
    const int L = sizes.integralWorkSize;
    const int P = sizes.atomPairCount;

    VecView moIntegralList = work.moIntegralList(count);
    VecView pairIntegralMatrix = work.pairIntegralMatrix(count, L);
    VecView pairDensity = work.pairVector(count, L, P, 1);
    VecView matrixTimesDensity = work.pairVector(count, L, P, 2);
    // Deliberate: the list is cleared at every call, so no place holds an integral of an earlier
    // molecule of the run.
    std::fill(moIntegralList.p, moIntegralList.p + count, 0.0);

    WORDER(pairIntegralMatrix, L, CIPARM.greenPrintFlag);
    MOINT(VECTOR.alphaVectors(n), moIntegralList, pairIntegralMatrix, pairDensity, matrixTimesDensity, n, n, L, P,
          count);
    FCNPP(moIntegralList, count, options);
}

void stopForWorkSpace(long long needed) {
    TextFile& out = unit(CHANEL.listingUnit);
    out.line(" AVAILABLE MEMORY IN GREENS FUNCTION CALCULATION");
    out.line(" TOO SMALL.  AVAILABLE:" + I(GREEN_WORK_SIZE, 8) + " NEEDED:" + I(needed, 8));
    out.line(" TO RUN THIS JOB, MODIFY IGREEN IN SUBROUTINE MO (CALLED BY GREENF) AND RECOMPILE");
    stopRun(STATUS_ERROR);
}

// The pairs are numbered atom by atom, ten for an atom with four orbitals, one for an atom with
// one (the only atoms the calculation accepts).
// Deliberate: the matrix always fits its area (L is the square of the pair count), so it is
// built as one block and the lines of a matrix split into records never print.
void WORDER(VecView W, [[maybe_unused]] int L, int printFlag) {
    const MolkstRecord& mol = MOLKST;
    const int atoms = mol.realAtomCount;
    PairStarts pairStart;
    int nPairs = 0;
    for (int ia = 1; ia <= atoms; ++ia) {
        pairStart(ia) = nPairs + 1;
        nPairs += orbitalPairsOf(mol.lastOrbital(ia) - mol.firstOrbital(ia) + 1);
    }
    pairStart(atoms + 1) = nPairs + 1;
    QUORB_BOUNDS(L >= nPairs * nPairs);

    MatView matrix(W.p, nPairs, nPairs);
    std::fill(W.p, W.p + nPairs * nPairs, 0.0);
    for (int ia = 1; ia <= atoms; ++ia)
        fillOneCentreBlock(matrix, pairStart(ia), mol.realAtomElement(ia), pairStart(ia + 1) - pairStart(ia));
    fillTwoCentreBlocks(matrix, pairStart);
    if (printFlag > 0) printPairMatrix(matrix, nPairs, printFlag);
}

namespace {

// The one-centre integrals of an atom over its pairs, numbered from `at`: with four orbitals the
// pairs ss, (px,s), pxpx, (py,s), (py,px), pypy, (pz,s), (pz,px), (pz,py), pzpz.
void fillOneCentreBlock(MatView W, int at, int el, int pairs) {
    const TwoeleRecord& t = TWOELE;
    const int o = at - 1;
    W(at, at) = t.GSS(el);
    if (pairs == 1) return;
    constexpr int diagonal[3] = {3, 6, 10};  // pxpx, pypy, pzpz
    constexpr int withS[3] = {2, 4, 7};      // (px,s), (py,s), (pz,s)
    constexpr int mixed[3] = {5, 8, 9};      // (py,px), (pz,px), (pz,py)
    for (int a = 0; a < 3; ++a) {
        const int pp = o + diagonal[a];
        W(at, pp) = t.GSP(el);
        W(pp, at) = t.GSP(el);
        W(pp, pp) = t.GPP(el);
        for (int b = 0; b < 3; ++b)
            if (b != a) W(pp, o + diagonal[b]) = t.GP2(el);
        W(o + withS[a], o + withS[a]) = t.HSP(el);
        W(o + mixed[a], o + mixed[a]) = 0.5 * (t.GPP(el) - t.GP2(el));
    }
}

// The two-centre blocks of every atom pair from the integral list, in its pair order (the later
// atom's pairs outer). MINDO/3 keeps one integral g per atom pair: it stands between the
// diagonal pairs (ss, pxpx, pypy, pzpz) of the two atoms, as in the SCF's Fock matrix.
void fillTwoCentreBlocks(MatView W, const PairStarts& pairStart) {
    const MolkstRecord& mol = MOLKST;
    const ConstVecView list(WMATRX.twoElectronIntegrals);
    const bool mindo = MOLMEC.methodCode == METHOD_MINDO3;
    constexpr int diagonalPairs[4] = {1, 3, 6, 10};
    int position = 0;
    for (int ia = 2; ia <= mol.realAtomCount; ++ia) {
        const int ni = pairStart(ia + 1) - pairStart(ia);
        for (int ja = 1; ja < ia; ++ja) {
            const int nj = pairStart(ja + 1) - pairStart(ja);
            if (mindo) {
                const double g = list(++position);
                for (int a = 0; a < (ni == 1 ? 1 : 4); ++a)
                    for (int b = 0; b < (nj == 1 ? 1 : 4); ++b) {
                        const int r = pairStart(ia) + diagonalPairs[a] - 1;
                        const int c = pairStart(ja) + diagonalPairs[b] - 1;
                        W(r, c) = g;
                        W(c, r) = g;
                    }
                continue;
            }
            for (int a = 1; a <= ni; ++a)
                for (int b = 1; b <= nj; ++b) {
                    const double value = list(position + (a - 1) * nj + b);
                    const int r = pairStart(ia) + a - 1;
                    const int c = pairStart(ja) + b - 1;
                    W(c, r) = value;
                    W(r, c) = value;
                }
            position += ni * nj;
        }
    }
}

void printPairMatrix(ConstMatView W, int nPairs, int printFlag) {
    TextFile& out = unit(CHANEL.listingUnit);
    out.line("1");
    out.line("");
    out.line(X(1) + "AO INTEGRALS IN NEW ORDER.");
    out.line("");
    out.line("");
    out.line("");
    out.line(X(1) + "THE AO INTEGRALS ARE STORED IN A MATRIX WITH" + I(nPairs, 4) + " ROWS AND COLUMNS.");
    if (printFlag < 4) return;
    out.line("");
    out.line("");
    out.line(X(1) + "INTEGRALS IN THE FIRST RECORD.");
    out.line("");
    for (int c = 1; c <= nPairs; ++c) {
        std::string text = X(1);
        for (int r = 1; r <= nPairs; ++r) {
            text += F(W(r, c), 7, 3);
            if (r % 10 == 0 || r == nPairs) {
                out.line(text);
                text = X(1);
            }
        }
    }
}

}  // namespace

}  // namespace quorb
