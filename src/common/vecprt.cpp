// Matrix printing: VECPRT prints a packed symmetric matrix, MATOUT column vectors under their
// eigenvalues, MATOU1 the molecular orbitals of the final results (a window around the highest
// occupied one unless "ALLVEC"); rows over orbitals or atoms are labelled by orbital type,
// element and atom. Reads MOLKST, ELEMTS, SYMRES, KEYWRD. Writes no record.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/services.hpp"
#include "common/symmetry.hpp"

namespace quorb {

namespace {

// Row and column labels: orbital type, element symbol and number.
struct Labels {
    enum class Kind { Plain, Atoms, Orbitals } kind = Kind::Plain;
    // Orbital labels, filled for Kind::Orbitals.
    Vec<int, MAX_ORBITALS> orbitalType;  // 1..9: position within the atom
    Vec<int, MAX_ORBITALS> orbitalAtom;  // real-atom number

    std::string type(int i) const;
    std::string symbol(int i) const;
    int number(int i) const;
};

bool matchesOrbitalCount(int order);
void buildLabels(Labels& labels, int order, bool atomsAllowed);
void writePackedBlockHeader(TextFile& out, const Labels& labels, int first, int last);

}  // namespace

void VECPRT(ConstPackedView a, int n) {
    TextFile& out = listing();
    const int order = std::abs(n);
    Labels labels;
    buildLabels(labels, n, true);
    int lineCount = 8;
    for (int first = 1; first <= order; first += 6) {
        const int last = std::min(first + 5, order);
        out.line("0");
        writePackedBlockHeader(out, labels, first, last);
        int rows = 0;
        for (int i = first; i <= order; ++i) {
            // A new page before the block would run past 50 lines.
            if (rows + 1 + lineCount > 50) {
                out.line("1");
                writePackedBlockHeader(out, labels, first, last);
                lineCount = 4;
                rows = 0;
            }
            std::string text = " " + labels.type(i) + " " + labels.symbol(i) + I(labels.number(i), 5);
            for (int j = first; j <= std::min(i, last); ++j) text += F(a(packedIndex(i, j)), 11, 6);
            out.line(text);
            ++rows;
        }
        lineCount += rows + 4;
        const int nextFirst = last + 1;
        if (nextFirst <= order && (order - nextFirst + 1) + lineCount > 50) {
            out.line("1");
            lineCount = 4;
        }
    }
}

void MATOUT(ConstMatView vectors, ConstVecView values, int columns, int rows, int ld) {
    // The columns lie ld apart, whatever the view was made from.
    const ConstMatView v(vectors.p, ld >= 1 ? ld : vectors.ld);
    TextFile& out = listing();
    const int nrows = std::abs(rows);
    Labels labels;
    buildLabels(labels, rows, false);
    const bool withValues = columns >= 1 && values(1) != 0.0;
    for (int first = 1; first <= columns; first += 6) {
        const int last = std::min(first + 5, columns);
        for (int k = 0; k < 4; ++k) out.line("");
        std::string text = X(3) + " ROOT NO." + I(first, 5);
        for (int j = first + 1; j <= last; ++j) text += I(j, 12);
        out.line(text);
        if (withValues) {
            out.line("");
            text = X(8);
            for (int j = first; j <= last; ++j) text += F(values(j), 12, 5);
            out.line(text);
        }
        out.line("  ");
        for (int i = 1; i <= nrows; ++i) {
            if (labels.type(i) == " S") out.line("  ");
            text = " " + labels.type(i) + " " + labels.symbol(i) + I(labels.number(i), 4) + F(v(i, first), 10, 5);
            for (int j = first + 1; j <= last; ++j) text += F(v(i, j), 12, 5);
            out.line(text);
            if (i % 40 == 0 && i < nrows) out.line("1");
        }
        if (last < columns && nrows > 25) out.line("1");
    }
}

void MATOU1(ConstMatView vectors, ConstVecView values, int columns, int rows, int dimension, int mode) {
    // Choice: only the final-results mode (2) is used; every mode prints as it does.
    (void)dimension;
    (void)mode;
    // The orbitals are stored with the row count as leading dimension.
    const ConstMatView v(vectors.p, rows >= 1 ? rows : vectors.ld);
    const MolkstRecord& mol = MOLKST;
    const SymresRecord& symres = SYMRES;
    TextFile& out = listing();
    const bool allVectors = keyword("ALLVEC");
    const int h = std::max(mol.doublyOccupiedLevels, mol.alphaElectronCount);
    int c = columns;
    if (!allVectors && columns > 16) c = std::min(h + 7, columns);
    Labels labels;
    buildLabels(labels, rows, false);
    // Without "ALLVEC" a larger molecule shows 16 orbitals around the highest occupied one.
    int first = 1;
    int last = 8;
    if (!allVectors && mol.systemOrbitalCount > 16) {
        first = std::max(h - 8, 1);
        last = first + 7;
    }
    const bool withValues = columns >= 1 && values(1) != 0.0;
    for (; first <= c; first = last + 1, last = first + 7) {
        const int blockLast = std::min(last, c);
        out.line("");
        out.line("");
        std::string text = X(2) + " Root No." + I(first, 5);
        for (int j = first + 1; j <= blockLast; ++j) text += I(j, 8);
        out.line(text);
        out.line("");
        text = X(12);
        for (int j = first; j <= blockLast; ++j)
            text += I(symres.vectorSymmetryNumber(j), 3) + " " + symres.vectorSymmetryLabel(j).str();
        out.line(text);
        if (withValues) {
            out.line("");
            text = X(10);
            for (int j = first; j <= blockLast; ++j) text += F(values(j), 8, 3);
            out.line(text);
        }
        out.line("  ");
        for (int i = 1; i <= rows; ++i) {
            if (labels.type(i) == " S") out.line("  ");
            text = X(2) + labels.type(i) + " " + labels.symbol(i) + I(labels.number(i), 3);
            for (int j = first; j <= blockLast; ++j) text += F(v(i, j), 8, 4);
            out.line(text);
        }
    }
}

namespace {

const char* const kOrbitalTypes[9] = {" S", "PX", "PY", "PZ", "X2", "XZ", "Z2", "YZ", "XY"};

std::string Labels::type(int i) const {
    if (kind != Kind::Orbitals || orbitalType(i) < 1) return "  ";
    return kOrbitalTypes[orbitalType(i) - 1];
}

std::string Labels::symbol(int i) const {
    const MolkstRecord& mol = MOLKST;
    if (kind == Kind::Plain) return "  ";
    const int ia = kind == Kind::Atoms ? i : orbitalAtom(i);
    if (ia < 1 || ia > MAX_ATOMS) return "  ";
    const int el = mol.realAtomElement(ia);
    return el >= 1 && el <= ELEMENT_TABLE_SIZE ? ELEMTS.elementSymbol(el).str() : std::string("  ");
}

int Labels::number(int i) const { return kind == Kind::Orbitals ? orbitalAtom(i) : i; }

// The order equals the orbital count of the molecule (lastOrbital of its last real atom).
bool matchesOrbitalCount(int order) {
    const MolkstRecord& mol = MOLKST;
    if (mol.realAtomCount < 1 || mol.realAtomCount > MAX_ATOMS) return false;
    const int count = mol.lastOrbital(mol.realAtomCount);
    return count >= 1 && count <= MAX_ORBITALS && order == count;
}

// Atom labels (when allowed), orbital labels or plain numbers, tested in that order; the order
// is compared with its sign, so a negative one always gives plain numbers.
void buildLabels(Labels& labels, int order, bool atomsAllowed) {
    const MolkstRecord& mol = MOLKST;
    labels.kind = Labels::Kind::Plain;
    if (atomsAllowed && mol.realAtomCount >= 1 && order == mol.realAtomCount) {
        labels.kind = Labels::Kind::Atoms;
        return;
    }
    if (!matchesOrbitalCount(order)) return;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        for (int k = mol.firstOrbital(ia); k <= mol.lastOrbital(ia); ++k) {
            const int position = k - mol.firstOrbital(ia) + 1;
            // A numbering that does not fit the label table leaves plain numbers.
            if (k < 1 || k > MAX_ORBITALS || position > 9) {
                labels.kind = Labels::Kind::Plain;
                return;
            }
            labels.orbitalType(k) = position;
            labels.orbitalAtom(k) = ia;
        }
    }
    labels.kind = Labels::Kind::Orbitals;
}

// The column labels and the underline of a block of columns first..last.
void writePackedBlockHeader(TextFile& out, const Labels& labels, int first, int last) {
    std::string text = X(13);
    for (int j = first; j <= last; ++j)
        text += " " + labels.type(j) + " " + labels.symbol(j) + I(labels.number(j), 3) + "  ";
    out.line(text);
    out.line(" " + std::string(static_cast<size_t>((2 * (last - first + 1) + 1) * 6), '-'));
}

}  // namespace

}  // namespace quorb
