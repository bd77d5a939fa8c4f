// The point-group package: its private records, its tables and its internal routines. Only the
// package's own files include this header; the rest of the program sees SYMTRZ (results.hpp)
// and the result record SYMRES (common/symmetry.hpp).
#pragma once

#include "common/arrays.hpp"
#include "common/limits.hpp"
#include "common/symmetry.hpp"
#include "common/text.hpp"

namespace quorb {

constexpr int STANDARD_OPERATION_COUNT = 20;  // standard operations 1 to 20
constexpr int OPERATION_SLOTS = 21;           // slots 1 to 20 plus the tilt slot
constexpr int TILT_SLOT = 21;
constexpr int MAX_GROUP_CLASSES = 12;         // classes and also irreducible representations
constexpr int POINT_GROUP_COUNT = 43;
constexpr int FIRST_LINEAR_GROUP = 42;        // "C*V ", then "D*H "

// Kinds of a class operation.
constexpr int KIND_INVERSION = 1;
constexpr int KIND_REFLECTION = 2;
constexpr int KIND_IMPROPER = 3;
constexpr int KIND_PROPER = 4;

using ConstIntView = BasicVecView<const int>;
using Mat3 = Mat<double, 3, 3>;

// Group found: characters, the class and label records, counts.
struct ClassRecord {
    FixedText<4> label;       // label of irreducible representation j (record j)
    int size = 0;             // the other members describe class k (record k)
    int operationCode = 0;    // standard operation 1..20, or 10a + b: slot b times class a
    int kind = 0;             // KIND_PROPER, KIND_IMPROPER, KIND_REFLECTION, KIND_INVERSION
    int orderPower = 0;       // order x 10 + power
    int atomsLeftInPlace = 0; // filled when the group's operations are rebuilt
    int unused = 0;
};
struct S00001Record {
    Mat<double, MAX_GROUP_CLASSES, MAX_GROUP_CLASSES> characterTable;  // (irrep j, class k)
    Vec<ClassRecord, MAX_GROUP_CLASSES> classRecords;
    int linearGroupFlag = 0;  // group number - 41: 1 "C*V ", 2 "D*H ", 0 or less otherwise
    int irrepCount = 0;
    int classCount = 0;
    int groupOrder = 0;       // sum of the class sizes
};
inline S00001Record S00001{};

// Package state.
struct S00002Record {
    int symmetryAtomCount = 0;
    int symmetryVectorCount = 0;
    int unusedWord = 0;
    int symmetryArgument = 0;   // leading dimension of the vectors
    int atomsLeftInPlace = 0;   // of the operation tested last
    int dTransformReady = 0;
    // 0 while the analysis goes on; 1 argument error or no second off-axis atom, 2 no group of
    // the table fits, 5 an operation of the group found does not hold, 98 and 99 classification.
    int symmetryStatus = 0;
};
inline S00002Record S00002{};

// Operations: which standard operations hold, the matrices of the slots, the atom images.
struct S00003Record {
    Vec<int, STANDARD_OPERATION_COUNT> operationFound;
    Vec<Mat3, OPERATION_SLOTS> operationMatrix;
    Mat<int, STANDARD_OPERATION_COUNT, MAX_ATOMS> atomImage;  // (slot k, atom i)
};
inline S00003Record S00003{};

// Frame: centre of mass, the frame's axes (columns, in input coordinates), classification work.
struct S00004Record {
    Vec<double, 3> centreOfMass;
    Mat3 symmetryFrame = identity();
    Mat<double, 2, MAX_SYMMETRY_VECTORS> characterWork;

    static Mat3 identity() {
        Mat3 m;
        m(1, 1) = m(2, 2) = m(3, 3) = 1.0;
        return m;
    }
};
inline S00004Record S00004{};

// Summary: the orbital sets per representation (classification) and the representations of the
// vibrations, up to 12 pairs each.
struct SyminfRecord {
    Vec<int, MAX_GROUP_CLASSES> orbitalSetCount;
    Vec<FixedText<4>, MAX_GROUP_CLASSES> orbitalSetLabel;
    int orbitalEntryCount = 0;
    Vec<int, MAX_GROUP_CLASSES> vibrationCount;
    Vec<FixedText<4>, MAX_GROUP_CLASSES> vibrationLabel;
    int vibrationEntryCount = 0;
};
inline SyminfRecord SYMINF{};

// One group of the table, in its encoded form: class codes
// (10 x order + power) x 100000 + kind x 10000 + size x 100 + operation, and characters c < 10
// meaning c itself, c = 10n + m meaning 2 cos(2 pi m / n).
struct IrrepEntry {
    const char* label;
    int character[MAX_GROUP_CLASSES];  // classes 1..A; unused for the first representation
};
struct PointGroupEntry {
    const char* name;
    int symmetryNumber;
    int mask;
    int classCount;                     // A
    int irrepCount;                     // B
    int classCode[MAX_GROUP_CLASSES];   // classes 2..A at [0..A-2]
    IrrepEntry irrep[MAX_GROUP_CLASSES];
};

// The table entry of group 1..43 (for the decoder and the table checks).
const PointGroupEntry& pointGroupEntry(int groupNumber);

// Point-group determination of atomCount atoms (coordinates in Angstrom, moved and rotated during
// the search and put back, to rounding, at its end).
void SYMAN1(int atomCount, int secondCount, MatView coordinates, ConstIntView atomicNumbers);
// Classification of vectors over the atomic orbitals into the representations of the group found.
void SYMAN2(int vectorCount, int leadingDimension, MatView vectors, int code);

void R00001(ConstIntView atomicNumbers, MatView coordinates);
void R00002(MatView coordinates, double sine, double cosine, int i, int j);
void R00003(ConstIntView atomicNumbers, MatView coordinates, int mode);
void R00004(const Mat3& rotation, int slot);
void R00005(MatView coordinates, int direction);
void R00006(int standardOperation, int slot);
void R00007(ConstIntView atomicNumbers, MatView coordinates, int slot);
void R00008(int& groupNumber, int mask);
void R00009(ConstIntView atomicNumbers, MatView coordinates);
void R00015(const Vec<double, 6>& packed, Mat3& vectors, Vec<double, 3>& values);
void R00016();

}  // namespace quorb
