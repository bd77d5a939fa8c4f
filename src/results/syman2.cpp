// Symmetry labels of orbitals: SYMAN2 classifies vectors over the atomic orbitals (in the final
// results the molecular orbitals) into the irreducible representations of the point group that
// the same SYMTRZ call found. Each vector gets a 4-character label and a running number within
// its representation; vectors of a degenerate set are summed until their characters match.
// R00010 classifies, R00011 computes one character, R00012 and R00013 carry d coefficients.
// Writes SYMRES (vectorSymmetryLabel, vectorSymmetryNumber), SYMINF (first table), S00002
// (symmetryVectorCount, symmetryArgument, dTransformReady, symmetryStatus), S00004
// (characterWork) and its own S00020. Reads S00001, S00003, S00004 (symmetryFrame) as the
// point-group step left them, and the atomic numbers that step left in vectorSymmetryNumber.
// The vectors are never changed.
#include "results/syman2.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/symmetry.hpp"
#include "results/symmetry_package.hpp"

namespace quorb {
namespace {

// A representation matches when every class's character sum lies this close to its character.
constexpr double CHARACTER_TOLERANCE = 0.1;
// A set whose character sum under some class exceeds this is given up.
constexpr double SET_LIMIT = 10.0;
// A vector whose squared length is below this has no character; it gets ZERO_VECTOR_CHARACTER.
constexpr double ZERO_LENGTH = 1.0e-5;
constexpr double ZERO_VECTOR_CHARACTER = 100.0;

// Row codes: 100 x atom + 10 x shell + type.
constexpr int S_TYPE = 0;
constexpr int FIRST_P_TYPE = 1, LAST_P_TYPE = 3;
constexpr int FIRST_D_TYPE = 4, LAST_D_TYPE = 8;

// Labels of the classified vectors, twice each; kept for the record, read by nobody.
struct S00020Record {
    Mat<FixedText<4>, 2, MAX_SYMMETRY_VECTORS> label;
};
S00020Record S00020{};

// The rows of one atom, sorted into its s rows and its p and d shells. A shell holds the row of
// each of its types, 0 where the codes give none.
template <int T>
struct Shell {
    int shell = 0;
    int row[T] = {};
};
struct AtomRows {
    std::vector<int> s;
    std::vector<Shell<3>> p;
    std::vector<Shell<5>> d;
};

// State of one classification (renewed by every SYMAN2 call that classifies).
struct ClassificationState {
    Vec<int, MAX_SYMMETRY_VECTORS> orbitalCode;     // per row
    Vec<int, MAX_GROUP_CLASSES> setCount;           // sets classified per representation
    Vec<double, MAX_GROUP_CLASSES> characterSum;    // of the open set, per class
    Mat5 frameTransform;                            // d coefficients into the symmetry frame
    Vec<Mat5, MAX_GROUP_CLASSES> classTransform;    // d coefficients by class k's operation
    // Rows sorted by atom for R00011: rowsOf[a], a = 1..symmetryAtomCount (rowsOf[0] unused);
    // kept so that its vectors are not allocated on every call, and sorted again only when the
    // codes, the rows or the atoms differ from those it was sorted for.
    std::vector<AtomRows> rowsOf;
    Vec<int, MAX_SYMMETRY_VECTORS> layoutCodes;
    int layoutRows = -1;
    int layoutAtoms = -1;
};
ClassificationState state{};

void generateOrbitalCodes(int vectorCount, int code);
void buildRowLayout(ConstIntView orbitalCodes, int rows, int atomCount);
template <int T>
void addToShell(std::vector<Shell<T>>& shells, int shell, int slot, int row);
bool pairShells(const AtomRows& a, const AtomRows& b);
void prepareDTransforms();
void quadraticForm(int i, Mat3& q);

}  // namespace

/// vectorCount       in: vectors to classify (2 to 240); also the rows of each vector used
/// leadingDimension  in: leading dimension the caller names (checked, kept in symmetryArgument;
///                   the vectors are addressed through the view's own)
/// vectors           in: one vector per column over the atomic orbitals, input Cartesian frame
/// code              in: 0 to derive the row codes from the atoms; > 0 gives every row that code
void SYMAN2(int vectorCount, int leadingDimension, MatView vectors, int code) {
    S00002Record& status = S00002;
    ClassificationState& s = state;
    SymresRecord& result = SYMRES;

    if (vectorCount < 2 || leadingDimension < 2 || vectorCount > MAX_SYMMETRY_VECTORS) {
        status.symmetryStatus = 1;
        listing().line(" ILLEGAL SYMA - ARGUMENTS: NUM1 = " + I(vectorCount, 10) + " NUM2 = " + I(leadingDimension, 10));
        return;
    }
    if (status.symmetryStatus > 0) return;

    generateOrbitalCodes(vectorCount, code);
    status.symmetryVectorCount = vectorCount;
    status.symmetryArgument = leadingDimension;
    R00010(vectors, ConstIntView(s.orbitalCode), IntView(s.setCount), vectorCount);
    if (status.symmetryStatus != 0) return;

    // Summary: the sets of each representation that received any.
    const S00001Record& group = S00001;
    SyminfRecord& summary = SYMINF;
    summary.orbitalEntryCount = 0;
    for (int j = 1; j <= group.irrepCount; ++j) {
        if (s.setCount(j) <= 0) continue;
        const int e = ++summary.orbitalEntryCount;
        summary.orbitalSetCount(e) = s.setCount(j);
        summary.orbitalSetLabel(e) = group.classRecords(j).label;
    }
    for (int i = 1; i <= vectorCount; ++i) {
        S00020.label(1, i) = result.vectorSymmetryLabel(i);
        S00020.label(2, i) = result.vectorSymmetryLabel(i);
    }
}

// R00010: labels every vector. Sets are grown one vector at a time until their summed
// characters match a representation; a set that grows past the limit is given up.
void R00010(ConstMatView vectors, ConstIntView orbitalCodes, IntView counts, int vectorCount) {
    const S00001Record& group = S00001;
    S00002Record& status = S00002;
    SymresRecord& result = SYMRES;
    Vec<double, MAX_GROUP_CLASSES>& sum = state.characterSum;
    const int n = vectorCount;
    const int A = group.classCount;
    const int B = group.irrepCount;

    for (int j = 1; j <= MAX_GROUP_CLASSES; ++j) counts(j) = 0;
    status.dTransformReady = 0;
    // A group of one class (C1) has one representation: every vector belongs to it.
    const FixedText<4> unset("????");
    for (int i = 1; i <= n; ++i) {
        result.vectorSymmetryNumber(i) = i;
        result.vectorSymmetryLabel(i) = A == 1 ? group.classRecords(1).label : unset;
    }
    if (A <= 1 || status.symmetryStatus != 0) return;

    int first = 1;  // first vector of the open set
    int classified = 0;
    sum.fill(0.0);
    for (int v = 1; v <= n; ++v) {
        bool givenUp = false;
        for (int k = 1; k <= A && !givenUp; ++k) {
            sum(k) += R00011(vectors, orbitalCodes, v, k, n);
            givenUp = sum(k) > SET_LIMIT;
        }
        if (givenUp) {
            // The set's vectors keep "????" and their own numbers.
            first = v + 1;
            sum.fill(0.0);
            continue;
        }
        int match = 0;
        for (int j = 1; j <= B && match == 0; ++j) {
            bool all = true;
            for (int k = 1; k <= A && all; ++k)
                all = std::abs(sum(k) - group.characterTable(j, k)) <= CHARACTER_TOLERANCE;
            if (all) match = j;
        }
        if (match == 0) continue;  // the next vector joins the set
        counts(match) += 1;
        for (int i = first; i <= v; ++i) {
            result.vectorSymmetryLabel(i) = group.classRecords(match).label;
            result.vectorSymmetryNumber(i) = counts(match);
        }
        classified += v - first + 1;
        first = v + 1;
        sum.fill(0.0);
    }
    // A set still open when the vectors run out stays unclassified.
    if (classified != n) status.symmetryStatus = 99;
}

// R00011: the character of vector v under the operation of class k. The first value of every
// row is the vector's coefficient in the symmetry frame, the second the coefficient that the
// operation carries onto that row; the character is their overlap over the vector's norm.
double R00011(ConstMatView vectors, ConstIntView orbitalCodes, int v, int k, int vectorCount) {
    if (k == 1) return 1.0;
    S00002Record& status = S00002;
    S00004Record& frame = S00004;
    const S00003Record& ops = S00003;
    const int N = status.symmetryAtomCount;
    // Choice: rows beyond the view's leading dimension are not read.
    const int rows = std::min(vectorCount, vectors.ld);
    QUORB_BOUNDS(rows <= MAX_SYMMETRY_VECTORS && k >= 2 && k <= S00001.classCount);
    const Mat3& F = frame.symmetryFrame;
    const Mat3& M = ops.operationMatrix(k);
    Mat<double, 2, MAX_SYMMETRY_VECTORS>& work = frame.characterWork;

    for (int r = 1; r <= rows; ++r) work(1, r) = work(2, r) = 0.0;
    buildRowLayout(orbitalCodes, rows, N);
    auto c = [&](int r) { return r > 0 ? vectors(r, v) : 0.0; };
    auto lacking = [&]() {
        status.symmetryStatus = 98;
        return 1.0;
    };

    for (int a = 1; a <= N; ++a) {
        const int b = ops.atomImage(k, a);
        // Choice: an atom without an image (the group's operations all hold, so this does not
        // happen after a successful search) counts as an image lacking the atom's rows.
        if (b < 1 || b > N) return lacking();
        const AtomRows& ra = state.rowsOf[a];
        const AtomRows& rb = state.rowsOf[b];
        if (!pairShells(ra, rb)) return lacking();

        for (size_t i = 0; i < ra.s.size(); ++i) {
            work(1, ra.s[i]) = c(ra.s[i]);
            work(2, rb.s[i]) = c(ra.s[i]);
        }
        for (size_t i = 0; i < ra.p.size(); ++i) {
            const Shell<3>& pa = ra.p[i];
            const Shell<3>& pb = rb.p[i];
            // u = F^T p in the symmetry frame, then M u onto the image's rows.
            double u[3];
            for (int t = 1; t <= 3; ++t)
                u[t - 1] = F(1, t) * c(pa.row[0]) + F(2, t) * c(pa.row[1]) + F(3, t) * c(pa.row[2]);
            for (int t = 1; t <= 3; ++t) {
                if (pa.row[t - 1] > 0) work(1, pa.row[t - 1]) = u[t - 1];
                if (pb.row[t - 1] > 0) work(2, pb.row[t - 1]) = M(t, 1) * u[0] + M(t, 2) * u[1] + M(t, 3) * u[2];
            }
        }
        for (size_t i = 0; i < ra.d.size(); ++i) {
            const Shell<5>& da = ra.d[i];
            const Shell<5>& db = rb.d[i];
            Vec<double, 5> coefficients, framed, moved;
            for (int t = 1; t <= 5; ++t) coefficients(t) = c(da.row[t - 1]);
            R00012(coefficients, framed, 0);
            R00012(framed, moved, k);
            for (int t = 1; t <= 5; ++t) {
                if (da.row[t - 1] > 0) work(1, da.row[t - 1]) = framed(t);
                if (db.row[t - 1] > 0) work(2, db.row[t - 1]) = moved(t);
            }
        }
    }

    double s1 = 0.0;
    double s2 = 0.0;
    for (int r = 1; r <= rows; ++r) {
        s1 += work(1, r) * work(1, r);
        s2 += work(1, r) * work(2, r);
    }
    return std::abs(s1) < ZERO_LENGTH ? ZERO_VECTOR_CHARACTER : s2 / s1;
}

// R00012: d coefficients into the symmetry frame (k = 0) or by the operation of class k.
void R00012(const Vec<double, 5>& in, Vec<double, 5>& out, int k) {
    QUORB_BOUNDS(k == 0 || (k >= 2 && k <= S00001.classCount));
    if (S00002.dTransformReady == 0) prepareDTransforms();
    const Mat5& D = k == 0 ? state.frameTransform : state.classTransform(k);
    for (int i = 1; i <= 5; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= 5; ++j) sum += D(i, j) * in(j);
        out(i) = sum;
    }
}

// R00013: the d-shell image of a 3 x 3 operation. Choice: built from the quadratic forms of the
// five functions (D(j, i) = <Q_j, R Q_i R^T>, Frobenius product) rather than from Euler angles;
// it is exact for every orthogonal matrix, proper or improper.
void R00013(const Mat3& matrix, Mat5& transformation) {
    const Mat3& R = matrix;
    for (int i = 1; i <= 5; ++i) {
        Mat3 q, moved;
        quadraticForm(i, q);
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) {
                double sum = 0.0;
                for (int x = 1; x <= 3; ++x)
                    for (int y = 1; y <= 3; ++y) sum += R(a, x) * q(x, y) * R(b, y);
                moved(a, b) = sum;
            }
        for (int j = 1; j <= 5; ++j) {
            Mat3 p;
            quadraticForm(j, p);
            double dot = 0.0;
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) dot += p(a, b) * moved(a, b);
            transformation(j, i) = dot;
        }
    }
}

namespace {

// Row codes: one s code for an atom of atomic number 1 or less, s and three p codes otherwise,
// atom after atom; or the caller's code on every row. Rows without a code keep 0 (no atom).
void generateOrbitalCodes(int vectorCount, int code) {
    Vec<int, MAX_SYMMETRY_VECTORS>& codes = state.orbitalCode;
    codes.fill(0);
    if (code > 0) {
        for (int r = 1; r <= vectorCount; ++r) codes(r) = code;
        return;
    }
    const int N = S00002.symmetryAtomCount;
    int r = 0;
    for (int ia = 1; ia <= N; ++ia) {
        // The point-group step left the atomic numbers here.
        const int last = SYMRES.vectorSymmetryNumber(ia) <= 1 ? 0 : 3;
        for (int t = 0; t <= last && r < MAX_SYMMETRY_VECTORS; ++t) codes(++r) = 100 * ia + 10 + t;
    }
}

// Sorts the rows 1..rows by atom into s rows and p and d shells. A row whose type repeats within
// a shell opens a further shell of the same number, so every row has one place. R00011 asks for
// the layout of every vector and class; it is the same for all of them.
void buildRowLayout(ConstIntView orbitalCodes, int rows, int atomCount) {
    ClassificationState& s = state;
    bool same = s.layoutRows == rows && s.layoutAtoms == atomCount;
    for (int r = 1; r <= rows && same; ++r) same = s.layoutCodes(r) == orbitalCodes(r);
    if (same) return;
    s.layoutRows = rows;
    s.layoutAtoms = atomCount;
    for (int r = 1; r <= rows; ++r) s.layoutCodes(r) = orbitalCodes(r);
    state.rowsOf.resize(std::max(atomCount, 0) + 1);
    for (AtomRows& a : state.rowsOf) {
        a.s.clear();
        a.p.clear();
        a.d.clear();
    }
    for (int r = 1; r <= rows; ++r) {
        const int code = orbitalCodes(r);
        const int ia = code / 100;
        if (ia < 1 || ia > atomCount) continue;
        const int shell = (code - 100 * ia) / 10;
        const int type = code - 100 * ia - 10 * shell;
        AtomRows& a = state.rowsOf[ia];
        if (type <= S_TYPE)
            a.s.push_back(r);
        else if (type <= LAST_P_TYPE)
            addToShell(a.p, shell, type - FIRST_P_TYPE, r);
        else if (type <= LAST_D_TYPE)
            addToShell(a.d, shell, type - FIRST_D_TYPE, r);
        // Choice: a type code of 9 names no function; its row takes no part.
    }
}

template <int T>
void addToShell(std::vector<Shell<T>>& shells, int shell, int slot, int row) {
    for (Shell<T>& s : shells)
        if (s.shell == shell && s.row[slot] == 0) {
            s.row[slot] = row;
            return;
        }
    Shell<T> s;
    s.shell = shell;
    s.row[slot] = row;
    shells.push_back(s);
}

// True when the image atom b has a row for every row of atom a: as many s rows, and in its
// shells taken in order every type that a's shell holds.
bool pairShells(const AtomRows& a, const AtomRows& b) {
    if (b.s.size() < a.s.size() || b.p.size() < a.p.size() || b.d.size() < a.d.size()) return false;
    for (size_t i = 0; i < a.p.size(); ++i)
        for (int t = 0; t < 3; ++t)
            if (a.p[i].row[t] > 0 && b.p[i].row[t] == 0) return false;
    for (size_t i = 0; i < a.d.size(); ++i)
        for (int t = 0; t < 5; ++t)
            if (a.d[i].row[t] > 0 && b.d[i].row[t] == 0) return false;
    return true;
}

// The d-shell matrices of this analysis: the frame (coefficients of f(r) become those of the
// same function of the frame coordinates, so R = F^T) and each class's operation.
void prepareDTransforms() {
    const Mat3& F = S00004.symmetryFrame;
    Mat3 toFrame;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) toFrame(i, j) = F(j, i);
    R00013(toFrame, state.frameTransform);
    for (int k = 2; k <= S00001.classCount; ++k) R00013(S00003.operationMatrix(k), state.classTransform(k));
    S00002.dTransformReady = 1;
}

// The symmetric matrix Q of d function i (x2-y2, xz, z2, yz, xy), f(r) = r^T Q r, normalised so
// that the five are orthonormal under the Frobenius product.
void quadraticForm(int i, Mat3& q) {
    const double h = 1.0 / std::sqrt(2.0);
    const double z = 1.0 / std::sqrt(6.0);
    q.fill(0.0);
    switch (i) {
        case 1: q(1, 1) = h; q(2, 2) = -h; break;
        case 2: q(1, 3) = q(3, 1) = h; break;
        case 3: q(1, 1) = q(2, 2) = -z; q(3, 3) = 2.0 * z; break;
        case 4: q(2, 3) = q(3, 2) = h; break;
        default: q(1, 2) = q(2, 1) = h; break;
    }
}

}  // namespace

}  // namespace quorb
