// SYMR: reads the symmetry operations of " GROUP" from the lines after the job's data, turns
// each into a 3 x 3 Cartesian matrix and a permutation of the atoms, checks that the molecule goes
// into itself, lists every faulty line before it stops the run, and has SYMP complete the set to
// a group by products, with the count and, on request, the matrices and the permutation table.
// Owns SYMOPS, SYMOPC. Also writes COORD (centred on the centroid). Reads MOLKST, KEYWRD.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "paths/vibrations.hpp"

namespace quorb {

namespace {

constexpr int MAX_OPERATION_LINES = 6;
constexpr double INTEGRAL = 0.001;          // a number this close to an integer is one
constexpr double SHORTEST_AXIS = 0.001;     // Angstrom or units of the vector
constexpr double AXIS_ON_Z = 1.0E-10;
constexpr double SAME_OPERATION = 0.001;    // sum of the nine element differences (input lines)
constexpr double SAME_PRODUCT = 0.01;       // the same, for the products of the completion
constexpr double SAME_POSITION = 0.05;      // Angstrom, sum of the three coordinate differences

// One operation line: its words (1-based start columns) and the numbers from word 2 on.
struct OperationLine {
    std::string text;
    std::vector<int> wordStart;
    std::vector<double> value;  // value[k] of word k + 2 (type first)
    std::vector<int> nearest;
    bool integral(size_t k) const { return std::abs(value[k] - nearest[k]) < INTEGRAL; }
};

bool readOperationLine(OperationLine& line);
bool processLine(OperationLine& line, int lineNumber);
bool findAxis(const OperationLine& line, Vec<double, 3>& axis);
void rotationMatrix(const Vec<double, 3>& axis, double theta, double s, Mat33& R);
bool isDuplicate(const Mat33& R);
bool acceptOperation(const Mat33& R);
void printMatrix(const Mat33& R, int k);
void printProduct(int first, int second, int k, const Mat33& P);
void printPermutations();

}  // namespace

void SYMR() {
    SymopsRecord& ops = SYMOPS;
    SymopcRecord& names = SYMOPC;
    Mat<double, 3, MAX_ATOMS>& xyz = COORD.vibrationCoordinates;
    const int N = MOLKST.realAtomCount;
    TextFile& out = listing();

    // 1. The identity, and the atoms about their centroid.
    ops.operationMatrix(1) = Mat33{};
    for (int c = 1; c <= 3; ++c) ops.operationMatrix(1)(c, c) = 1.0;
    for (int i = 1; i <= N; ++i) ops.atomPermutation(i, 1) = i;
    Vec<double, 3> centroid;
    for (int i = 1; i <= N; ++i)
        for (int c = 1; c <= 3; ++c) centroid(c) += xyz(c, i) / N;
    for (int i = 1; i <= N; ++i)
        for (int c = 1; c <= 3; ++c) xyz(c, i) -= centroid(c);

    // 2. Heading.
    out.line("");
    out.line("   SYMMETRY OPERATIONS USED FOR SYMMETRIZING THE HESSIAN");
    out.line("");
    out.line(" OPERATOR  TYPE     AXIS DEFINITION ");
    names.operationName(1).assign("E");
    ops.namedOperationCount = 1;
    ops.operationCount = 0;

    // 3-13. The lines, up to the first without words or the sixth.
    bool faulty = false;
    for (;;) {
        ++ops.operationCount;
        OperationLine line;
        if (!readOperationLine(line)) break;
        if (!processLine(line, ops.operationCount)) faulty = true;
        if (ops.operationCount >= MAX_OPERATION_LINES) {
            // The blank line that closes a full list.
            std::string closing;
            unit(DECK_UNIT).readLine(closing);
            break;
        }
    }

    // 14. Every faulty line has been listed.
    if (faulty) stopWithLines({" PROBLEM IN SYMR"});
    ops.operationCount = ops.namedOperationCount;
    SYMP();
}

void SYMP() {
    SymopsRecord& ops = SYMOPS;
    const int N = MOLKST.realAtomCount;
    TextFile& out = listing();
    const bool rmat = keyword(" RMAT");
    if (rmat) {
        out.line("");
        out.line(" ENTERING THE SYMMETRY GENERATING ROUTINE ");
        out.line(std::string("    NUMBER  SYMM. OPER.   * ") + "   NUMBER  SYMM. OPER.   = " +
                 "   NUMBER  SYMM. OPER.");
    }
    // Products of every pair; the operations added on the way take part.
    bool full = false;
    for (int first = 2; first <= ops.operationCount && !full; ++first)
        for (int second = 2; second <= ops.operationCount; ++second) {
            if (ops.operationCount == MAX_OPERATIONS) {
                full = true;
                break;
            }
            const Mat33& RI = ops.operationMatrix(first);
            const Mat33& RJ = ops.operationMatrix(second);
            Mat33 P;
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 3; ++c)
                    for (int m = 1; m <= 3; ++m) P(r, c) += RJ(r, m) * RI(m, c);
            bool known = false;
            for (int k = 1; k <= ops.operationCount && !known; ++k) {
                double difference = 0.0;
                for (int e = 0; e < 9; ++e) difference += std::abs(P.data[e] - ops.operationMatrix(k).data[e]);
                known = difference < SAME_PRODUCT;
            }
            if (known) continue;
            const int k = ++ops.operationCount;
            ops.operationMatrix(k) = P;
            for (int i = 1; i <= N; ++i) ops.atomPermutation(i, k) = ops.atomPermutation(ops.atomPermutation(i, second), first);
            if (rmat) printProduct(first, second, k, P);
        }
    out.line("");
    out.line(" THERE ARE " + I(ops.operationCount, 3) + " UNIQUE SYMMETRY FUNCTIONS.");
    out.line("");
    if (keyword(" IPO")) printPermutations();
}

namespace {

// The next line and its words; false at a line without words or at the end of the input.
bool readOperationLine(OperationLine& line) {
    std::string text;
    if (!unit(DECK_UNIT).readLine(text)) return false;
    line.text = padRight(text, DECK_LINE_LENGTH);
    for (int j = 1; j <= DECK_LINE_LENGTH; ++j)
        if (line.text[j - 1] != ' ' && (j == 1 || line.text[j - 2] == ' ')) line.wordStart.push_back(j);
    return !line.wordStart.empty();
}

// Steps 3 to 12 for one line; false when the line is faulty.
bool processLine(OperationLine& line, int lineNumber) {
    SymopsRecord& ops = SYMOPS;
    SymopcRecord& names = SYMOPC;
    TextFile& out = listing();
    const int words = static_cast<int>(line.wordStart.size());
    if (words == 1) {
        out.line(" NOT A VALID LINE. ONLY HAS ONE ENTRY");
        return false;
    }
    // Deliberate: the tables hold seven words; a longer line is refused rather than overrun them.
    if (words > MAX_OPERATION_WORDS) {
        out.line(" NOT A VALID LINE. IT HAS MORE THAN SEVEN ENTRIES");
        return false;
    }
    const std::string name = line.text.substr(line.wordStart[0] - 1, 10);
    // The names table holds the identity and the six lines a list can have.
    names.operationName(ops.namedOperationCount + 1) = FixedText<10>(name.substr(0, name.find(' ')));
    for (int k = 1; k < words; ++k) {
        line.value.push_back(READA(line.text, line.wordStart[k]));
        line.nearest.push_back(roundToInt(line.value.back()));
    }
    const size_t numbers = line.value.size();

    // 4. Echo.
    bool axisIntegral = true;
    for (size_t k = 1; k < numbers; ++k) axisIntegral = axisIntegral && line.integral(k);
    std::string echo = names.operationName(ops.namedOperationCount + 1).str() + I(line.nearest[0], 7);
    for (size_t k = 1; k < numbers; ++k) echo += axisIntegral ? I(line.nearest[k], 7) : F(line.value[k], 7, 3);
    out.line(echo);

    // 5. Type and sign of the last factor.
    double s = line.nearest[0] <= -3 ? -1.0 : 1.0;
    const int T = std::abs(line.nearest[0]);
    if (!line.integral(0)) {
        out.line(" THE SYMMETRY FUNCTION MUST BE INTEGER");
        return false;
    }
    Mat33 R;
    if (T == 0) {
        for (int c = 1; c <= 3; ++c) R(c, c) = -1.0;
    } else {
        // 6-8. The axis and the angle.
        if (words == 2) {
            out.line(" NO AXIS INFORMATION WAS ENTERED FOR FUNCTION" + I(lineNumber, 2));
            return false;
        }
        Vec<double, 3> axis;
        if (!findAxis(line, axis)) return false;
        if (T > 10) {
            out.line(" A C-10 AXIS IS THE HIGHEST THAT CAN BE SPECIFIED");
            return false;
        }
        const double theta = 2.0 * (2.0 * std::asin(1.0)) / T;
        if (T == 1) s = -1.0;
        if (std::sqrt(axis(1) * axis(1) + axis(2) * axis(2) + axis(3) * axis(3)) < SHORTEST_AXIS) {
            out.line("  YOUR VECTOR AXIS MUST HAVE A NON-ZERO LENGTH ");
            return false;
        }
        rotationMatrix(axis, theta, s, R);
    }

    // 10-12. A new operation that maps the molecule onto itself.
    if (isDuplicate(R)) {
        out.line(" THIS FUNCTION IS IDENTICAL TO AN EARLIER ONE");
        return true;
    }
    if (!acceptOperation(R)) return false;
    if (keyword(" RMAT")) printMatrix(R, ops.namedOperationCount);
    return true;
}

// Step 7: the axis from a vector or from atom positions; false (with the messages) when faulty.
bool findAxis(const OperationLine& line, Vec<double, 3>& axis) {
    const Mat<double, 3, MAX_ATOMS>& xyz = COORD.vibrationCoordinates;
    const int N = MOLKST.realAtomCount;
    TextFile& out = listing();
    const size_t numbers = line.value.size();
    bool atoms = true;
    for (size_t k = 1; k < numbers; ++k) atoms = atoms && line.integral(k);
    if (numbers == 4) {
        // Three numbers: atom numbers only when integral, different and within the molecule.
        const int a = line.nearest[1], b = line.nearest[2], c = line.nearest[3];
        atoms = atoms && a != b && a != c && b != c;
        for (size_t k = 1; k < numbers; ++k) atoms = atoms && line.nearest[k] != 0 && std::abs(line.nearest[k]) <= N;
        if (!atoms) {
            for (int c3 = 1; c3 <= 3; ++c3) axis(c3) = line.value[c3];
            return true;
        }
    } else if (!atoms) {
        out.line(" YOU MUST HAVE ALL INTEGER INPUT WHEN NOT USING XYZ INPUT");
        return false;
    }
    bool inRange = true;
    for (size_t k = 1; k < numbers; ++k) {
        const int n = line.nearest[k];
        if (n == 0 || std::abs(n) > N) {
            out.line(" ATOM NUMBER" + I(n, 3) + " IS OUT OF RANGE");
            inRange = false;
            continue;
        }
        const double sign = n > 0 ? 1.0 : -1.0;
        for (int c = 1; c <= 3; ++c) axis(c) += sign * xyz(c, std::abs(n));
    }
    return inRange;
}

// R = F G F-transposed: G turns by theta about z (and multiplies z by s), F takes z onto the axis.
void rotationMatrix(const Vec<double, 3>& axis, double theta, double s, Mat33& R) {
    const double a = axis(1), b = axis(2), c = axis(3);
    const double L = std::sqrt(a * a + b * b + c * c);
    const double r = std::sqrt(a * a + b * b);
    Mat33 Fm;
    if (r > AXIS_ON_Z) {
        const double columns[3][3] = {{b / r, -a / r, 0.0}, {c * a / (L * r), c * b / (L * r), -r / L}, {a / L, b / L, c / L}};
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) Fm(i, j) = columns[j - 1][i - 1];
    } else {
        const double t = c > 0.0 ? 1.0 : -1.0;
        Fm(1, 1) = t;
        Fm(2, 2) = 1.0;
        Fm(3, 3) = t;
    }
    Mat33 G;
    G(1, 1) = std::cos(theta);
    G(2, 1) = std::sin(theta);
    G(1, 2) = -std::sin(theta);
    G(2, 2) = std::cos(theta);
    G(3, 3) = s;
    MAT33(Fm, G, R);
}

// Step 10: the same matrix as an operation read before.
bool isDuplicate(const Mat33& R) {
    const SymopsRecord& ops = SYMOPS;
    double smallest = 10.0;
    for (int k = 2; k <= ops.namedOperationCount; ++k) {
        double difference = 0.0;
        for (int e = 0; e < 9; ++e) difference += std::abs(R.data[e] - ops.operationMatrix(k).data[e]);
        smallest = std::min(smallest, difference);
    }
    return smallest < SAME_OPERATION;
}

// Step 11: the operation joins the list; every atom must go onto exactly one atom.
bool acceptOperation(const Mat33& R) {
    SymopsRecord& ops = SYMOPS;
    const Mat<double, 3, MAX_ATOMS>& xyz = COORD.vibrationCoordinates;
    const int N = MOLKST.realAtomCount;
    TextFile& out = listing();
    const int k = ++ops.namedOperationCount;
    ops.operationMatrix(k) = R;
    for (int i = 1; i <= N; ++i) {
        Vec<double, 3> y;
        for (int c = 1; c <= 3; ++c) y(c) = R(1, c) * xyz(1, i) + R(2, c) * xyz(2, i) + R(3, c) * xyz(3, i);
        int matches = 0;
        for (int j = 1; j <= N; ++j) {
            const double d = std::abs(y(1) - xyz(1, j)) + std::abs(y(2) - xyz(2, j)) + std::abs(y(3) - xyz(3, j));
            if (d >= SAME_POSITION) continue;
            if (++matches == 2) {
                out.line("  ONE ATOM MAPS ONTO TWO DIFFERENT ATOMIC CENTERS");
                return false;
            }
            ops.atomPermutation(i, k) = j;
        }
        if (matches == 0) {
            out.line("  ONE ATOM MAPS ONTO NO OTHER ATOM ");
            return false;
        }
    }
    return true;
}

// " RMAT": the columns of an accepted operation.
void printMatrix(const Mat33& R, int k) {
    TextFile& out = listing();
    out.line("");
    for (int c = 1; c <= 3; ++c) {
        const std::string values = F(R(1, c), 10, 6) + F(R(2, c), 10, 6) + F(R(3, c), 10, 6) + " |";
        out.line((c == 2 ? I(k, 5) + " =   | " : X(10) + "| ") + values);
    }
    out.line("");
}

// " RMAT": a new product, as the left block times the middle block gives the right block.
void printProduct(int first, int second, int k, const Mat33& P) {
    const SymopsRecord& ops = SYMOPS;
    TextFile& out = listing();
    FixedText<5> nameI, nameJ, nameK;
    OPER(nameI, ops.operationMatrix(first));
    OPER(nameJ, ops.operationMatrix(second));
    OPER(nameK, P);
    out.line(X(8) + I(first, 3) + X(6) + nameI.str() + X(4) + "*" + X(8) + I(second, 3) + X(6) + nameJ.str() + X(4) + "=" +
             X(8) + I(k, 3) + X(6) + nameK.str());
    const auto column = [](const Mat33& M, int c) { return F(M(1, c), 7, 3) + F(M(2, c), 7, 3) + F(M(3, c), 7, 3); };
    for (int c = 1; c <= 3; ++c)
        out.line(" |" + column(ops.operationMatrix(first), c) + (c == 2 ? " | * |" : " |   |") +
                 column(ops.operationMatrix(second), c) + (c == 2 ? " | = |" : " |   |") + column(P, c) + " |");
    out.line("");
}

// " IPO": the atom each operation carries onto each atom, twelve operations a block.
void printPermutations() {
    const SymopsRecord& ops = SYMOPS;
    const int N = MOLKST.realAtomCount;
    TextFile& out = listing();
    out.line("");
    out.line(X(20) + "THE PERMUTATION MATRIX");
    for (int first = 1; first <= ops.operationCount; first += 12) {
        const int last = std::min(first + 11, ops.operationCount);
        std::string numbers = X(5) + "OPER. NO. ";
        std::string names = X(5) + "SYMM. OPER. ";
        for (int k = first; k <= last; ++k) {
            FixedText<5> name;
            OPER(name, ops.operationMatrix(k));
            numbers += I(k, 5);
            names += name.str();
        }
        out.line("");
        out.line("");
        out.line(numbers);
        out.line(names);
        out.line(X(5) + "ATOM NO.");
        for (int i = 1; i <= N; ++i) {
            std::string row = I(i, 10) + X(5);
            for (int k = first; k <= last; ++k) row += I(ops.atomPermutation(i, k), 5);
            out.line(row);
        }
    }
}

}  // namespace

}  // namespace quorb
