// Tables of the point-group package and the routines that read them: the 20 standard symmetry
// operations (R00006 builds one into a slot, R00004 conjugates a slot by the tilt) and the 43
// point groups with their element masks, classes and characters (R00008 looks a group up and
// decodes it). Writes S00001 (group found), S00003 (slot matrices), SYMRES (symmetryNumber,
// pointGroupName). The tables themselves are never changed.
#include <cmath>
#include <numbers>

#include "results/symmetry_package.hpp"

namespace quorb {
namespace {

// ---- Standard operations (in the symmetry frame; n-fold ones turn about z) -----------------
// For 1 to 7 the diagonal; for 8 to 19 the order n and the sign of zz; 20 is the C2 about the
// x = y diagonal with z reversed.
struct StandardOperation {
    // For operations 8 to 19 R00006 divides a full turn by a, so a must not be 0 there; c goes
    // straight to zz and b is not read. Row 20 holds zeros because R00006 writes that matrix out
    // itself.
    int a, b, c;
};
// The position in this table is part of its data. Operation k sits at index k - 1, owns bit k - 1
// of the group masks, and is the number the class codes name, so moving a row would break all
// three. C2H, for example, has the mask 76 = 64 + 8 + 4, which is operations 7, 4 and 3. Rows 8 to
// 13 must also run C3 to C8 in order, because alignSymmetricTop takes the order of the axis as k -
// 5. In the mask, bits 18 and 19 are flags set by the search for a spherical or a linear top; the
// matrices 19 and 20 serve the class operations.
constexpr StandardOperation STANDARD_OPERATIONS[STANDARD_OPERATION_COUNT] = {
    {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1},                 // C2 about x, y, z
    {1, 1, -1},  {1, -1, 1},  {-1, 1, 1},                  // reflection in xy, xz, yz
    {-1, -1, -1},                                          // inversion
    {3, 0, 1},   {4, 0, 1},   {5, 0, 1}, {6, 0, 1}, {7, 0, 1}, {8, 0, 1},  // C3 .. C8
    {4, 0, -1},  {6, 0, -1},  {8, 0, -1}, {10, 0, -1}, {12, 0, -1},        // S4 .. S12
    {5, 0, -1},                                            // S5 (flag: spherical top)
    {0, 0, 0},                                             // C2 about x = y (flag: linear)
};

// ---- Encoding helpers of the group table ---------------------------------------------------
constexpr int classCode(int order, int power, int kind, int size, int operation) {
    // Packs decimal fields that R00008 later splits by division and remainder, so power and kind
    // must stay below 10, and size and operation below 100. rot(3, 1, 2, 8) gives 31 x 100000 + 4
    // x 10000 + 2 x 100 + 8 = 3140208. An operation up to 20 is a standard one; a product code
    // from sc starts above 20 because its class is at least 2, and that is how R00009 tells them
    // apart.
    return (10 * order + power) * 100000 + kind * 10000 + size * 100 + operation;
}
// The size depends on the group as well as on the rotation: D3 puts both threefold turns in one
// class of size 2, while C3 lists them as two classes of size 1 with powers 1 and 2. R00016
// multiplies the character by this size, so a merged class must carry its full count.
constexpr int rot(int order, int power, int size, int operation) {
    return classCode(order, power, KIND_PROPER, size, operation);
}
// The power may exceed the order, and it is odd throughout the table, since an even power of an
// improper rotation has no reflection left in it. C5H therefore writes the reflected double turn
// as power 7 of S5: seven fifths of a turn equal two fifths, and the odd power keeps the
// reflection. The cosine in R00016 repeats after a full turn, so it needs no reduction of the
// power.
constexpr int imp(int order, int power, int size, int operation) {
    return classCode(order, power, KIND_IMPROPER, size, operation);
}
// Choice: a reflection is coded as S1 and the inversion as S2 (order 1 and 2, power 1); the
// vibration characters use only their kind.
constexpr int refl(int size, int operation) { return classCode(1, 1, KIND_REFLECTION, size, operation); }
constexpr int inv(int size, int operation) { return classCode(2, 1, KIND_INVERSION, size, operation); }
// Operation "slot b times the standard operation of class a".
constexpr int sc(int slot, int cls) { return 10 * cls + slot; }
// Encoded character 2 cos(2 pi m / n).
constexpr int tc(int n, int m) { return 10 * n + m; }

// ---- The 43 groups, in table order ---------------------------------------------------------
// Labels hold a double-quote character for a double prime.
const PointGroupEntry POINT_GROUPS[POINT_GROUP_COUNT] = {
    {"C1  ", 1, 0, 1, 1, {}, {{"A   ", {}}}},
    {"CS  ", 1, 8, 2, 2, {refl(1, 4)}, {{"A'  ", {}}, {"A\"  ", {1, -1}}}},
    {"CI  ", 1, 64, 2, 2, {inv(1, 7)}, {{"AG  ", {}}, {"AU  ", {1, -1}}}},
    {"C2  ", 2, 4, 2, 2, {rot(2, 1, 1, 3)}, {{"A   ", {}}, {"B   ", {1, -1}}}},
    {"C3  ", 3, 128, 3, 2, {rot(3, 1, 1, 8), rot(3, 2, 1, sc(2, 2))},
     {{"A   ", {}}, {"E   ", {2, -1, -1}}}},
    {"C4  ", 4, 260, 4, 3, {rot(4, 1, 1, 9), rot(2, 1, 1, 3), rot(4, 3, 1, sc(3, 2))},
     {{"A   ", {}}, {"B   ", {1, -1, 1, -1}}, {"E   ", {2, 0, -2, 0}}}},
    {"C5  ", 5, 512, 5, 3,
     {rot(5, 1, 1, 10), rot(5, 2, 1, sc(2, 2)), rot(5, 3, 1, sc(3, 2)), rot(5, 4, 1, sc(4, 2))},
     {{"A   ", {}},
      {"E1  ", {2, tc(5, 1), tc(5, 2), tc(5, 2), tc(5, 1)}},
      {"E2  ", {2, tc(5, 2), tc(5, 1), tc(5, 1), tc(5, 2)}}}},
    {"C6  ", 6, 1156, 6, 4,
     {rot(6, 1, 1, 11), rot(3, 1, 1, 8), rot(2, 1, 1, 3), rot(3, 2, 1, sc(3, 3)), rot(6, 5, 1, sc(5, 2))},
     {{"A   ", {}},
      {"B   ", {1, -1, 1, -1, 1, -1}},
      {"E1  ", {2, 1, -1, -2, -1, 1}},
      {"E2  ", {2, -1, -1, 2, -1, -1}}}},
    {"C7  ", 7, 2048, 7, 4,
     {rot(7, 1, 1, 12), rot(7, 2, 1, sc(2, 2)), rot(7, 3, 1, sc(3, 2)), rot(7, 4, 1, sc(4, 2)),
      rot(7, 5, 1, sc(5, 2)), rot(7, 6, 1, sc(6, 2))},
     {{"A   ", {}},
      {"E1  ", {2, tc(7, 1), tc(7, 2), tc(7, 3), tc(7, 3), tc(7, 2), tc(7, 1)}},
      {"E2  ", {2, tc(7, 2), tc(7, 3), tc(7, 1), tc(7, 1), tc(7, 3), tc(7, 2)}},
      {"E3  ", {2, tc(7, 3), tc(7, 1), tc(7, 2), tc(7, 2), tc(7, 1), tc(7, 3)}}}},
    {"C8  ", 8, 4356, 8, 5,
     {rot(8, 1, 1, 13), rot(4, 1, 1, 9), rot(2, 1, 1, 3), rot(4, 3, 1, sc(4, 3)), rot(8, 3, 1, sc(3, 2)),
      rot(8, 5, 1, sc(4, 2)), rot(8, 7, 1, sc(5, 2))},
     {{"A   ", {}},
      {"B   ", {1, -1, 1, 1, 1, -1, -1, -1}},
      {"E1  ", {2, tc(8, 1), 0, -2, 0, tc(8, 3), tc(8, 3), tc(8, 1)}},
      {"E2  ", {2, 0, -2, 2, -2, 0, 0, 0}},
      {"E3  ", {2, tc(8, 3), 0, -2, 0, tc(8, 1), tc(8, 1), tc(8, 3)}}}},
    {"D2  ", 4, 7, 4, 4, {rot(2, 1, 1, 3), rot(2, 1, 1, 2), rot(2, 1, 1, 1)},
     {{"A   ", {}}, {"B1  ", {1, 1, -1, -1}}, {"B2  ", {1, -1, 1, -1}}, {"B3  ", {1, -1, -1, 1}}}},
    {"D3  ", 6, 129, 3, 3, {rot(3, 1, 2, 8), rot(2, 1, 3, 1)},
     {{"A1  ", {}}, {"A2  ", {1, 1, -1}}, {"E   ", {2, -1, 0}}}},
    {"D4  ", 8, 263, 5, 5, {rot(4, 1, 2, 9), rot(2, 1, 1, 3), rot(2, 1, 2, 1), rot(2, 1, 2, 20)},
     {{"A1  ", {}},
      {"A2  ", {1, 1, 1, -1, -1}},
      {"B1  ", {1, -1, 1, 1, -1}},
      {"B2  ", {1, -1, 1, -1, 1}},
      {"E   ", {2, 0, -2, 0, 0}}}},
    {"D5  ", 10, 513, 4, 4, {rot(5, 1, 2, 10), rot(5, 2, 2, sc(2, 2)), rot(2, 1, 5, 1)},
     {{"A1  ", {}},
      {"A2  ", {1, 1, 1, -1}},
      {"E1  ", {2, tc(5, 1), tc(5, 2), 0}},
      {"E2  ", {2, tc(5, 2), tc(5, 1), 0}}}},
    {"D6  ", 12, 1159, 6, 6,
     {rot(6, 1, 2, 11), rot(3, 1, 2, 8), rot(2, 1, 1, 3), rot(2, 1, 3, 1), rot(2, 1, 3, 2)},
     {{"A1  ", {}},
      {"A2  ", {1, 1, 1, 1, -1, -1}},
      {"B1  ", {1, -1, 1, -1, 1, -1}},
      {"B2  ", {1, -1, 1, -1, -1, 1}},
      {"E1  ", {2, 1, -1, -2, 0, 0}},
      {"E2  ", {2, -1, -1, 2, 0, 0}}}},
    {"C2V ", 2, 52, 4, 4, {rot(2, 1, 1, 3), refl(1, 5), refl(1, 6)},
     {{"A1  ", {}}, {"A2  ", {1, 1, -1, -1}}, {"B1  ", {1, -1, 1, -1}}, {"B2  ", {1, -1, -1, 1}}}},
    {"C3V ", 3, 144, 3, 3, {rot(3, 1, 2, 8), refl(3, 5)},
     {{"A1  ", {}}, {"A2  ", {1, 1, -1}}, {"E   ", {2, -1, 0}}}},
    {"C4V ", 4, 308, 5, 5, {rot(4, 1, 2, 9), rot(2, 1, 1, 3), refl(2, 5), refl(2, sc(4, 2))},
     {{"A1  ", {}},
      {"A2  ", {1, 1, 1, -1, -1}},
      {"B1  ", {1, -1, 1, 1, -1}},
      {"B2  ", {1, -1, 1, -1, 1}},
      {"E   ", {2, 0, -2, 0, 0}}}},
    {"C5V ", 5, 528, 4, 4, {rot(5, 1, 2, 10), rot(5, 2, 2, sc(2, 2)), refl(5, 5)},
     {{"A1  ", {}},
      {"A2  ", {1, 1, 1, -1}},
      {"E1  ", {2, tc(5, 1), tc(5, 2), 0}},
      {"E2  ", {2, tc(5, 2), tc(5, 1), 0}}}},
    {"C6V ", 6, 1204, 6, 6,
     {rot(6, 1, 2, 11), rot(3, 1, 2, 8), rot(2, 1, 1, 3), refl(3, 5), refl(3, 6)},
     {{"A1  ", {}},
      {"A2  ", {1, 1, 1, 1, -1, -1}},
      {"B1  ", {1, -1, 1, -1, 1, -1}},
      {"B2  ", {1, -1, 1, -1, -1, 1}},
      {"E1  ", {2, 1, -1, -2, 0, 0}},
      {"E2  ", {2, -1, -1, 2, 0, 0}}}},
    {"C2H ", 2, 76, 4, 4, {rot(2, 1, 1, 3), inv(1, 7), refl(1, 4)},
     {{"AG  ", {}}, {"BG  ", {1, -1, 1, -1}}, {"AU  ", {1, 1, -1, -1}}, {"BU  ", {1, -1, -1, 1}}}},
    {"C3H ", 3, 136, 6, 4,
     {rot(3, 1, 1, 8), rot(3, 2, 1, sc(2, 2)), refl(1, 4), imp(3, 1, 1, sc(4, 2)), imp(3, 5, 1, sc(3, 4))},
     {{"A'  ", {}},
      {"E'  ", {2, -1, -1, 2, -1, -1}},
      {"A\"  ", {1, 1, 1, -1, -1, -1}},
      {"E\"  ", {2, -1, -1, -2, 1, 1}}}},
    {"C4H ", 4, 8524, 8, 6,
     {rot(4, 1, 1, 9), rot(2, 1, 1, 3), rot(4, 3, 1, sc(3, 2)), inv(1, 7), imp(4, 3, 1, sc(2, 5)),
      refl(1, 4), imp(4, 1, 1, 14)},
     {{"AG  ", {}},
      {"BG  ", {1, -1, 1, -1, 1, -1, 1, -1}},
      {"EG  ", {2, 0, -2, 0, 2, 0, -2, 0}},
      {"AU  ", {1, 1, 1, 1, -1, -1, -1, -1}},
      {"BU  ", {1, -1, 1, -1, -1, 1, -1, 1}},
      {"EU  ", {2, 0, -2, 0, -2, 0, 2, 0}}}},
    {"C5H ", 5, 520, 10, 6,
     {rot(5, 1, 1, 10), rot(5, 2, 1, sc(2, 2)), rot(5, 3, 1, sc(3, 2)), rot(5, 4, 1, sc(4, 2)), refl(1, 4),
      imp(5, 1, 1, 19), imp(5, 7, 1, sc(3, 6)), imp(5, 3, 1, sc(4, 6)), imp(5, 9, 1, sc(5, 6))},
     {{"A'  ", {}},
      {"E1' ", {2, tc(5, 1), tc(5, 2), tc(5, 2), tc(5, 1), 2, tc(5, 1), tc(5, 2), tc(5, 2), tc(5, 1)}},
      {"E2' ", {2, tc(5, 2), tc(5, 1), tc(5, 1), tc(5, 2), 2, tc(5, 2), tc(5, 1), tc(5, 1), tc(5, 2)}},
      {"A\"  ", {1, 1, 1, 1, 1, -1, -1, -1, -1, -1}},
      {"E1\" ", {2, tc(5, 1), tc(5, 2), tc(5, 2), tc(5, 1), -2, tc(10, 3), tc(10, 1), tc(10, 1), tc(10, 3)}},
      {"E2\" ", {2, tc(5, 2), tc(5, 1), tc(5, 1), tc(5, 2), -2, tc(10, 1), tc(10, 3), tc(10, 3), tc(10, 1)}}}},
    {"C6H ", 6, 17612, 12, 8,
     {rot(6, 1, 1, 11), rot(3, 1, 1, 8), rot(2, 1, 1, 3), rot(3, 2, 1, sc(3, 3)), rot(6, 5, 1, sc(5, 2)),
      inv(1, 7), refl(1, 4), imp(3, 5, 1, sc(7, 2)), imp(6, 5, 1, sc(7, 3)), imp(6, 1, 1, 15),
      imp(3, 1, 1, sc(3, 8))},
     {{"AG  ", {}},
      {"BG  ", {1, -1, 1, -1, 1, -1, 1, -1, -1, 1, 1, -1}},
      {"E1G ", {2, 1, -1, -2, -1, 1, 2, -2, 1, -1, -1, 1}},
      {"E2G ", {2, -1, -1, 2, -1, -1, 2, 2, -1, -1, -1, -1}},
      {"AU  ", {1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1}},
      {"BU  ", {1, -1, 1, -1, 1, -1, -1, 1, 1, -1, -1, 1}},
      {"E1U ", {2, 1, -1, -2, -1, 1, -2, 2, -1, 1, 1, -1}},
      {"E2U ", {2, -1, -1, 2, -1, -1, -2, -2, 1, 1, 1, 1}}}},
    {"D2H ", 4, 127, 8, 8,
     {rot(2, 1, 1, 3), rot(2, 1, 1, 2), rot(2, 1, 1, 1), inv(1, 7), refl(1, 4), refl(1, 5), refl(1, 6)},
     {{"AG  ", {}},
      {"B1G ", {1, 1, -1, -1, 1, 1, -1, -1}},
      {"B2G ", {1, -1, 1, -1, 1, -1, 1, -1}},
      {"B3G ", {1, -1, -1, 1, 1, -1, -1, 1}},
      {"AU  ", {1, 1, 1, 1, -1, -1, -1, -1}},
      {"B1U ", {1, 1, -1, -1, -1, -1, 1, 1}},
      {"B2U ", {1, -1, 1, -1, -1, 1, -1, 1}},
      {"B3U ", {1, -1, -1, 1, -1, 1, 1, -1}}}},
    {"D3H ", 6, 153, 6, 6, {rot(3, 1, 2, 8), rot(2, 1, 3, 1), refl(1, 4), imp(3, 1, 2, sc(4, 2)), refl(3, 5)},
     {{"A1' ", {}},
      {"A2' ", {1, 1, -1, 1, 1, -1}},
      {"E'  ", {2, -1, 0, 2, -1, 0}},
      {"A1\" ", {1, 1, 1, -1, -1, -1}},
      {"A2\" ", {1, 1, -1, -1, -1, 1}},
      {"E\"  ", {2, -1, 0, -2, 1, 0}}}},
    {"D4H ", 8, 8575, 10, 10,
     {rot(4, 1, 2, 9), rot(2, 1, 1, 3), rot(2, 1, 2, 1), rot(2, 1, 2, 20), inv(1, 7), imp(4, 1, 2, 14),
      refl(1, 4), refl(2, 5), refl(2, sc(9, 2))},
     {{"A1G ", {}},
      {"A2G ", {1, 1, 1, -1, -1, 1, 1, 1, -1, -1}},
      {"B1G ", {1, -1, 1, 1, -1, 1, -1, 1, 1, -1}},
      {"B2G ", {1, -1, 1, -1, 1, 1, -1, 1, -1, 1}},
      {"EG  ", {2, 0, -2, 0, 0, 2, 0, -2, 0, 0}},
      {"A1U ", {1, 1, 1, 1, 1, -1, -1, -1, -1, -1}},
      {"A2U ", {1, 1, 1, -1, -1, -1, -1, -1, 1, 1}},
      {"B1U ", {1, -1, 1, 1, -1, -1, 1, -1, -1, 1}},
      {"B2U ", {1, -1, 1, -1, 1, -1, 1, -1, 1, -1}},
      {"EU  ", {2, 0, -2, 0, 0, -2, 0, 2, 0, 0}}}},
    {"D5H ", 10, 537, 8, 8,
     {rot(5, 1, 2, 10), rot(5, 2, 2, sc(2, 2)), rot(2, 1, 5, 1), refl(1, 4), imp(5, 1, 2, 19),
      imp(5, 3, 2, sc(3, 6)), refl(5, 5)},
     {{"A1' ", {}},
      {"A2' ", {1, 1, 1, -1, 1, 1, 1, -1}},
      {"E1' ", {2, tc(5, 1), tc(5, 2), 0, 2, tc(5, 1), tc(5, 2), 0}},
      {"E2' ", {2, tc(5, 2), tc(5, 1), 0, 2, tc(5, 2), tc(5, 1), 0}},
      {"A1\" ", {1, 1, 1, 1, -1, -1, -1, -1}},
      {"A2\" ", {1, 1, 1, -1, -1, -1, -1, 1}},
      {"E1\" ", {2, tc(5, 1), tc(5, 2), 0, -2, tc(10, 3), tc(10, 1), 0}},
      {"E2\" ", {2, tc(5, 2), tc(5, 1), 0, -2, tc(10, 1), tc(10, 3), 0}}}},
    {"D6H ", 12, 17663, 12, 12,
     {rot(6, 1, 2, 11), rot(3, 1, 2, 8), rot(2, 1, 1, 3), rot(2, 1, 3, 1), rot(2, 1, 3, 2), inv(1, 7),
      refl(1, 4), imp(6, 1, 2, 15), imp(3, 1, 2, sc(8, 3)), refl(3, 6), refl(3, 5)},
     {{"A1G ", {}},
      {"A2G ", {1, 1, 1, 1, -1, -1, 1, 1, 1, 1, -1, -1}},
      {"B1G ", {1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1}},
      {"B2G ", {1, -1, 1, -1, -1, 1, 1, -1, 1, -1, -1, 1}},
      {"E1G ", {2, 1, -1, -2, 0, 0, 2, -2, -1, 1, 0, 0}},
      {"E2G ", {2, -1, -1, 2, 0, 0, 2, 2, -1, -1, 0, 0}},
      {"A1U ", {1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1}},
      {"A2U ", {1, 1, 1, 1, -1, -1, -1, -1, -1, -1, 1, 1}},
      {"B1U ", {1, -1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1}},
      {"B2U ", {1, -1, 1, -1, -1, 1, -1, 1, -1, 1, 1, -1}},
      {"E1U ", {2, 1, -1, -2, 0, 0, -2, 2, 1, -1, 0, 0}},
      {"E2U ", {2, -1, -1, 2, 0, 0, -2, -2, 1, 1, 0, 0}}}},
    {"D2D ", 4, 8244, 5, 5, {imp(4, 1, 2, 14), rot(2, 1, 1, 3), rot(2, 1, 2, 20), refl(2, 5)},
     {{"A1  ", {}},
      {"A2  ", {1, 1, 1, -1, -1}},
      {"B1  ", {1, -1, 1, 1, -1}},
      {"B2  ", {1, -1, 1, -1, 1}},
      {"E   ", {2, 0, -2, 0, 0}}}},
    {"D3D ", 6, 16594, 6, 6, {rot(3, 1, 2, 8), rot(2, 1, 3, 2), inv(1, 7), imp(6, 1, 2, 15), refl(3, 5)},
     {{"A1G ", {}},
      {"A2G ", {1, 1, -1, 1, 1, -1}},
      {"EG  ", {2, -1, 0, 2, -1, 0}},
      {"A1U ", {1, 1, 1, -1, -1, -1}},
      {"A2U ", {1, 1, -1, -1, -1, 1}},
      {"EU  ", {2, -1, 0, -2, 1, 0}}}},
    {"D4D ", 8, 33076, 7, 7,
     {imp(8, 1, 2, 16), rot(4, 1, 2, 9), imp(8, 3, 2, sc(3, 2)), rot(2, 1, 1, 3), refl(4, 5),
      rot(2, 1, 4, sc(6, 2))},
     {{"A1  ", {}},
      {"A2  ", {1, 1, 1, 1, 1, -1, -1}},
      {"B1  ", {1, -1, 1, -1, 1, -1, 1}},
      {"B2  ", {1, -1, 1, -1, 1, 1, -1}},
      {"E1  ", {2, tc(8, 1), 0, tc(8, 3), -2, 0, 0}},
      {"E2  ", {2, 0, -2, 0, 2, 0, 0}},
      {"E3  ", {2, tc(8, 3), 0, tc(8, 1), -2, 0, 0}}}},
    {"D5D ", 10, 66130, 8, 8,
     {rot(5, 1, 2, 10), rot(5, 2, 2, sc(2, 2)), rot(2, 1, 5, 2), inv(1, 7), imp(10, 1, 2, 17),
      imp(10, 3, 2, sc(6, 2)), refl(5, 5)},
     {{"A1G ", {}},
      {"A2G ", {1, 1, 1, -1, 1, 1, 1, -1}},
      {"E1G ", {2, tc(5, 1), tc(5, 2), 0, 2, tc(5, 2), tc(5, 1), 0}},
      {"E2G ", {2, tc(5, 2), tc(5, 1), 0, 2, tc(5, 1), tc(5, 2), 0}},
      {"A1U ", {1, 1, 1, 1, -1, -1, -1, -1}},
      {"A2U ", {1, 1, 1, -1, -1, -1, -1, 1}},
      {"E1U ", {2, tc(5, 1), tc(5, 2), 0, -2, tc(10, 1), tc(10, 3), 0}},
      {"E2U ", {2, tc(5, 2), tc(5, 1), 0, -2, tc(10, 3), tc(10, 1), 0}}}},
    {"D6D ", 12, 140468, 9, 9,
     {imp(12, 1, 2, 18), rot(6, 1, 2, 11), imp(4, 1, 2, 14), rot(3, 1, 2, 8), imp(12, 5, 2, sc(5, 2)),
      rot(2, 1, 1, 3), refl(6, 5), rot(2, 1, 6, 20)},
     {{"A1  ", {}},
      {"A2  ", {1, 1, 1, 1, 1, 1, 1, -1, -1}},
      {"B1  ", {1, -1, 1, -1, 1, -1, 1, -1, 1}},
      {"B2  ", {1, -1, 1, -1, 1, -1, 1, 1, -1}},
      {"E1  ", {2, tc(12, 1), 1, 0, -1, tc(12, 5), -2, 0, 0}},
      {"E2  ", {2, 1, -1, -2, -1, 1, 2, 0, 0}},
      {"E3  ", {2, 0, -2, 0, 2, 0, -2, 0, 0}},
      {"E4  ", {2, -1, -1, 2, -1, -1, 2, 0, 0}},
      {"E5  ", {2, tc(12, 5), 1, 0, -1, tc(12, 1), -2, 0, 0}}}},
    {"S4  ", 2, 8196, 4, 3, {imp(4, 1, 1, 14), rot(2, 1, 1, 3), imp(4, 3, 1, sc(3, 2))},
     {{"A   ", {}}, {"B   ", {1, -1, 1, -1}}, {"E   ", {2, 0, -2, 0}}}},
    {"S6  ", 3, 16576, 6, 4,
     {rot(3, 1, 1, 8), rot(3, 2, 1, sc(2, 2)), inv(1, 7), imp(6, 5, 1, sc(4, 2)), imp(6, 1, 1, 15)},
     {{"AG  ", {}},
      {"EG  ", {2, -1, -1, 2, -1, -1}},
      {"AU  ", {1, 1, 1, -1, -1, -1}},
      {"EU  ", {2, -1, -1, -2, 1, 1}}}},
    {"S8  ", 4, 33028, 8, 5,
     {imp(8, 1, 1, 16), rot(4, 1, 1, 9), imp(8, 3, 1, sc(3, 2)), rot(2, 1, 1, 3), imp(8, 5, 1, sc(5, 2)),
      rot(4, 3, 1, sc(5, 3)), imp(8, 7, 1, sc(7, 2))},
     {{"A   ", {}},
      {"B   ", {1, -1, 1, -1, 1, -1, 1, -1}},
      {"E1  ", {2, tc(8, 1), 0, tc(8, 3), -2, tc(8, 3), 0, tc(8, 1)}},
      {"E2  ", {2, 0, -2, 0, 2, 0, -2, 0}},
      {"E3  ", {2, tc(8, 3), 0, tc(8, 1), -2, tc(8, 1), 0, tc(8, 3)}}}},
    {"TD  ", 12, 270516, 5, 5, {rot(3, 1, 8, 8), rot(2, 1, 3, 3), imp(4, 1, 6, 14), refl(6, 5)},
     {{"A1  ", {}},
      {"A2  ", {1, 1, 1, -1, -1}},
      {"E   ", {2, -1, 2, 0, 0}},
      {"T1  ", {3, 0, -1, 1, -1}},
      {"T2  ", {3, 0, -1, -1, 1}}}},
    {"OH  ", 24, 287231, 10, 10,
     {rot(3, 1, 8, 8), rot(2, 1, 6, 1), rot(4, 1, 6, 9), rot(2, 1, 3, 3), inv(1, 7), imp(4, 1, 6, 14),
      imp(6, 1, 8, 15), refl(3, 4), refl(6, 5)},
     {{"A1G ", {}},
      {"A2G ", {1, 1, -1, -1, 1, 1, -1, 1, 1, -1}},
      {"EG  ", {2, -1, 0, 0, 2, 2, 0, -1, 2, 0}},
      {"T1G ", {3, 0, -1, 1, -1, 3, 1, 0, -1, -1}},
      {"T2G ", {3, 0, 1, -1, -1, 3, -1, 0, -1, 1}},
      {"A1U ", {1, 1, 1, 1, 1, -1, -1, -1, -1, -1}},
      {"A2U ", {1, 1, -1, -1, 1, -1, 1, -1, -1, 1}},
      {"EU  ", {2, -1, 0, 0, 2, -2, 0, 1, -2, 0}},
      {"T1U ", {3, 0, -1, 1, -1, -3, -1, 0, 1, 1}},
      {"T2U ", {3, 0, 1, -1, -1, -3, 1, 0, 1, -1}}}},
    {"IH  ", 60, 344786, 10, 10,
     {rot(5, 1, 12, 10), rot(5, 2, 12, sc(2, 2)), rot(3, 1, 20, 8), rot(2, 1, 15, 2), inv(1, 7),
      imp(10, 1, 12, 17), imp(10, 3, 12, sc(7, 2)), imp(6, 1, 20, 15), refl(15, 5)},
     {{"AG  ", {}},
      {"T1G ", {3, tc(10, 1), tc(10, 3), 0, -1, 3, tc(10, 3), tc(10, 1), 0, -1}},
      {"T2G ", {3, tc(10, 3), tc(10, 1), 0, -1, 3, tc(10, 1), tc(10, 3), 0, -1}},
      {"GG  ", {4, -1, -1, 1, 0, 4, -1, -1, 1, 0}},
      {"HG  ", {5, 0, 0, -1, 1, 5, 0, 0, -1, 1}},
      {"AU  ", {1, 1, 1, 1, 1, -1, -1, -1, -1, -1}},
      {"T1U ", {3, tc(10, 1), tc(10, 3), 0, -1, -3, tc(5, 1), tc(5, 2), 0, 1}},
      {"T2U ", {3, tc(10, 3), tc(10, 1), 0, -1, -3, tc(5, 2), tc(5, 1), 0, 1}},
      {"GU  ", {4, -1, -1, 1, 0, -4, 1, 1, -1, 0}},
      {"HU  ", {5, 0, 0, -1, 1, -5, 0, 0, 1, -1}}}},
    // The two linear groups stand in for their infinite groups with a few classes.
    {"C*V ", 1, 524340, 2, 3, {rot(4, 1, 1, 9)},
     {{"SI  ", {}}, {"PI  ", {2, 0}}, {"DE  ", {2, -2}}}},
    {"D*H ", 2, 524415, 3, 6, {rot(4, 1, 1, 9), inv(1, 7)},
     {{"SIG ", {}},
      {"PIG ", {2, 0, 2}},
      {"DEG ", {2, -2, 2}},
      {"SIU ", {1, 1, -1}},
      {"PIU ", {2, 0, -2}},
      {"DEU ", {2, -2, -2}}}},
};

// Turns one table entry into a real character, so that the irrational values of the five-, seven-,
// eight-, ten- and twelvefold axes can be kept as integers.
double decodeCharacter(int c) {
    // Negative entries such as -1 or -3 also pass through here unchanged. A plain character must
    // stay below 10, or it would be read as an encoded cosine; the largest one in the table is 5.
    if (c < 10) return c;
    // The last digit is m and the digits before it are n, so n may have two digits but m may not.
    // 51 gives 2 cos(72 degrees) = 0.618, 103 gives n = 10, m = 3 and 2 cos(108 degrees) = -0.618,
    // and 125 gives n = 12, m = 5 and -1.732.
    const int n = c / 10;
    const int m = c % 10;
    return 2.0 * std::cos(2.0 * std::numbers::pi * m / n);
}

}  // namespace

// Hands out the entry still encoded: the class codes are packed, the characters may be cosine
// codes, and the row of the first representation is empty. R00008 is the routine that decodes
// them. The reference points into the constant table and stays valid for the whole run.
const PointGroupEntry& pointGroupEntry(int groupNumber) {
    // Group numbers count from 1. The 0 that R00008 gives when no group fits lies outside this
    // range, so a caller has to test for it first.
    QUORB_BOUNDS(groupNumber >= 1 && groupNumber <= POINT_GROUP_COUNT);
    return POINT_GROUPS[groupNumber - 1];
}

// R00004: replaces the matrix M of a slot by R M R-transposed.
void R00004(const Mat3& rotation, int slot) {
    // If M turns about z, then R M R-transposed makes the same turn about the direction R z. R
    // must be orthogonal, since its transpose is used as its inverse. The slot must not be the one
    // that holds R itself: rotation is a reference, and the second loop still reads it while the
    // slot is being written. The result replaces M, so a second call tilts an already tilted
    // matrix once more.
    const Mat3 m = S00003.operationMatrix(slot);
    // The product R M is finished here before the slot is touched, because each of its elements
    // needs a whole column of the old matrix.
    Mat3 rm;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double sum = 0.0;
            for (int l = 1; l <= 3; ++l) sum += rotation(i, l) * m(l, j);
            rm(i, j) = sum;
        }
    Mat3& out = S00003.operationMatrix(slot);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double sum = 0.0;
            // The swapped indices, rotation(j, l) instead of rotation(l, j), supply the transpose
            // without forming it.
            for (int l = 1; l <= 3; ++l) sum += rm(i, l) * rotation(j, l);
            out(i, j) = sum;
        }
}

// R00006: builds the matrix of a standard operation into a slot. C3 and S6 turn about the tilted
// axis of slot 21 (the identity until a cubic or icosahedral search sets it).
void R00006(int standardOperation, int slot) {
    QUORB_BOUNDS(standardOperation >= 1 && standardOperation <= STANDARD_OPERATION_COUNT);
    const StandardOperation& op = STANDARD_OPERATIONS[standardOperation - 1];
    Mat3& m = S00003.operationMatrix(slot);
    // The branches below write just the elements that can differ from zero. R00009 reuses the
    // slots for the classes of the group found, so without this fill the elements of the previous
    // operation would remain: a diagonal reflection built over a C3 would keep its sine terms.
    m.fill(0.0);
    if (standardOperation <= 7) {
        m(1, 1) = op.a;
        m(2, 2) = op.b;
        m(3, 3) = op.c;
    } else if (standardOperation <= 19) {
        // A counterclockwise turn by 2 pi / n seen from +z. For operation 9, n = 4 gives 90
        // degrees, and x is carried to y. The rounded 2 pi shifts an image by far less than the
        // 0.01 Angstrom that R00007 allows.
        const double angle = 6.283185308 / op.a;
        m(1, 1) = std::cos(angle);
        m(1, 2) = -std::sin(angle);
        m(2, 1) = std::sin(angle);
        m(2, 2) = std::cos(angle);
        // With -1 the turn is followed by the reflection in the xy plane, which makes an improper
        // rotation: operation 15 turns by 60 degrees and reverses z.
        m(3, 3) = op.c;
    } else {
        // Sends (x, y, z) to (y, x, -z). The exchange of x and y alone would be a reflection;
        // reversing z as well brings the determinant back to +1, so this is a proper twofold
        // rotation.
        m(1, 2) = 1.0;
        m(2, 1) = 1.0;
        m(3, 3) = -1.0;
    }
    // In the cubic and icosahedral groups z lies on a fourfold or fivefold axis, so the threefold
    // axis is slanted and these two operations have to follow it. The tilt slot must hold its
    // matrix before this call: R00001 sets it to the identity before it builds the slots, and
    // R00009 rebuilds the classes after R00003 has set the final tilt. With the identity the axis
    // stays on z.
    if (standardOperation == 8 || standardOperation == 15) R00004(S00003.operationMatrix(TILT_SLOT), slot);
}

// R00008: looks a group up by its element mask (mask >= 0), or takes the given group number
// (mask < 0), and decodes it into S00001 and SYMRES. groupNumber is 0 when no group has the mask.
void R00008(int& groupNumber, int mask) {
    // The mask must match exactly; a molecule with one element more or less than a table entry
    // does not get that group. Operations 3, 5 and 6 give 4 + 16 + 32 = 52, which is C2V, and a
    // mask of 0 is C1. A negative mask skips the search, and groupNumber is then an input.
    if (mask >= 0) {
        groupNumber = 0;
        for (int g = 1; g <= POINT_GROUP_COUNT && groupNumber == 0; ++g)
            if (POINT_GROUPS[g - 1].mask == mask) groupNumber = g;
    }
    // Catches both a failed search and a given number outside the table. S00001 and SYMRES are
    // left as they were, so the caller must check groupNumber before it reads them. R00001 turns
    // the 0 into status 2, and SYMAN1 then skips R00009 and R00016.
    if (groupNumber < 1 || groupNumber > POINT_GROUP_COUNT) {
        groupNumber = 0;
        return;
    }
    const PointGroupEntry& group = POINT_GROUPS[groupNumber - 1];
    // The two counts can differ either way, so neither may stand in for the other. C3 has 3
    // classes but 2 representations, because its conjugate pair is merged into one E row, while
    // C*V has 2 classes and 3 representations. R00016 compares the counts to decide whether to
    // divide by the dimension.
    const int A = group.classCount;
    const int B = group.irrepCount;
    S00001Record& found = S00001;

    SYMRES.symmetryNumber = group.symmetryNumber;
    SYMRES.pointGroupName.assign(group.name);
    found.classCount = A;
    found.irrepCount = B;
    // Depends on the linear groups being numbers 42 and 43, which gives 1 and 2; C1 gives -40. A
    // group inserted before them would shift these values, and R00016 would take the wrong branch.
    found.linearGroupFlag = groupNumber - 41;
    // Choice: records and characters of an earlier group are cleared, so nothing stale shows
    // beyond the counts of this one.
    found.characterTable.fill(0.0);
    // This also resets atomsLeftInPlace, which R00009 fills afterwards for classes 2 and up. It
    // has to come before the identity record and the labels are written.
    found.classRecords.fill(ClassRecord{});

    // The table has no code for the identity, so its record is set by hand. Its size of 1 counts
    // towards the group order, and code 0 names no operation: R00009 starts at class 2 and does
    // not rebuild this one.
    ClassRecord& identity = found.classRecords(1);
    identity.size = 1;
    identity.operationCode = 0;
    // Choice: the identity is recorded as the proper rotation C1.
    identity.kind = KIND_PROPER;
    identity.orderPower = 11;
    // One record array serves two numberings: the label in record j belongs to representation j,
    // the other members to class j. In C*V record 3 has a label but a size of 0, since there is no
    // third class.
    for (int j = 1; j <= B; ++j) {
        found.classRecords(j).label.assign(group.irrep[j - 1].label);
        // The first row has no characters in the table, because the totally symmetric
        // representation has 1 in every class. Its pass is also used to unpack the class codes,
        // which has to happen just once per group.
        if (j == 1) {
            for (int k = 2; k <= A; ++k) {
                // Class 2 is at index 0, since the identity is left out of the codes. The
                // character rows below do include the identity, so they use k - 1.
                const int v = group.classCode[k - 2];
                ClassRecord& record = found.classRecords(k);
                // Undoes classCode. The fourth class code of D3H is 3130224: order and power 31,
                // kind 3 (improper), size 2 and operation 24. R00009 reads 24 as slot 4 times the
                // standard operation of class 2, that is, the xy reflection times C3.
                record.orderPower = v / 100000;
                record.kind = (v / 10000) % 10;
                record.size = (v / 100) % 100;
                record.operationCode = v % 100;
            }
            for (int k = 1; k <= A; ++k) found.characterTable(1, k) = 1.0;
        } else {
            // The E1 row of C5, stored as 2, 51, 52, 52, 51, becomes 2, 0.618, -1.618, -1.618,
            // 0.618. Its sum is 0, as it must be for a row orthogonal to the totally symmetric
            // one.
            for (int k = 1; k <= A; ++k) found.characterTable(j, k) = decodeCharacter(group.irrep[j - 1].character[k - 1]);
        }
    }
    // R00016 divides by this sum when it projects out the vibrations. For TD it is 1 + 8 + 3 + 6 +
    // 6 = 24. For the two linear groups it merely counts the few classes listed, and R00016
    // returns before using it there.
    found.groupOrder = 0;
    for (int k = 1; k <= A; ++k) found.groupOrder += found.classRecords(k).size;
}

}  // namespace quorb
