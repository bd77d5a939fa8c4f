// The transcribed point-group tables: every group decoded through the lookup is checked against
// group theory (orders, element lists, class operations, orthogonality of the characters).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "results/symmetry_package.hpp"

namespace quorb {
namespace {

// Bits of the element mask by standard operation.
enum Op {
    C2x = 1, C2y, C2z, Sxy, Sxz, Syz, Inv, C3, C4, C5, C6, C7, C8, S4, S6, S8, S10, S12, Sph, Lin
};

struct Expected {
    const char* name;
    int order;             // number of elements (0: linear stand-in, not checked)
    std::vector<int> elements;
};

// Names, orders from group theory, and the elements each group's frame shows.
const std::vector<Expected> GROUPS = {
    {"C1  ", 1, {}},
    {"CS  ", 2, {Sxy}},
    {"CI  ", 2, {Inv}},
    {"C2  ", 2, {C2z}},
    {"C3  ", 3, {C3}},
    {"C4  ", 4, {C2z, C4}},
    {"C5  ", 5, {C5}},
    {"C6  ", 6, {C2z, C3, C6}},
    {"C7  ", 7, {C7}},
    {"C8  ", 8, {C2z, C4, C8}},
    {"D2  ", 4, {C2x, C2y, C2z}},
    {"D3  ", 6, {C2x, C3}},
    {"D4  ", 8, {C2x, C2y, C2z, C4}},
    {"D5  ", 10, {C2x, C5}},
    {"D6  ", 12, {C2x, C2y, C2z, C3, C6}},
    {"C2V ", 4, {C2z, Sxz, Syz}},
    {"C3V ", 6, {Sxz, C3}},
    {"C4V ", 8, {C2z, Sxz, Syz, C4}},
    {"C5V ", 10, {Sxz, C5}},
    {"C6V ", 12, {C2z, Sxz, Syz, C3, C6}},
    {"C2H ", 4, {C2z, Sxy, Inv}},
    {"C3H ", 6, {Sxy, C3}},
    {"C4H ", 8, {C2z, Sxy, Inv, C4, S4}},
    {"C5H ", 10, {Sxy, C5}},
    {"C6H ", 12, {C2z, Sxy, Inv, C3, C6, S6}},
    {"D2H ", 8, {C2x, C2y, C2z, Sxy, Sxz, Syz, Inv}},
    {"D3H ", 12, {C2x, Sxy, Sxz, C3}},
    {"D4H ", 16, {C2x, C2y, C2z, Sxy, Sxz, Syz, Inv, C4, S4}},
    {"D5H ", 20, {C2x, Sxy, Sxz, C5}},
    {"D6H ", 24, {C2x, C2y, C2z, Sxy, Sxz, Syz, Inv, C3, C6, S6}},
    {"D2D ", 8, {C2z, Sxz, Syz, S4}},
    {"D3D ", 12, {C2y, Sxz, Inv, C3, S6}},
    {"D4D ", 16, {C2z, Sxz, Syz, C4, S8}},
    {"D5D ", 20, {C2y, Sxz, Inv, C5, S10}},
    {"D6D ", 24, {C2z, Sxz, Syz, C3, C6, S4, S12}},
    {"S4  ", 4, {C2z, S4}},
    {"S6  ", 6, {Inv, C3, S6}},
    {"S8  ", 8, {C2z, C4, S8}},
    {"TD  ", 24, {C2z, Sxz, Syz, C3, S4, Sph}},
    {"OH  ", 48, {C2x, C2y, C2z, Sxy, Sxz, Syz, Inv, C3, C4, S4, S6, Sph}},
    {"IH  ", 120, {C2y, Sxz, Inv, C3, C5, S6, S10, Sph}},
    {"C*V ", 0, {C2z, Sxz, Syz, Lin}},
    {"D*H ", 0, {C2x, C2y, C2z, Sxy, Sxz, Syz, Inv, Lin}},
};

// Decodes group g and rebuilds its class operations (no atoms, identity frame and tilt).
void decodeAndBuild(int g) {
    int number = g;
    R00008(number, -1);
    ASSERT_EQ(number, g);
    S00002.symmetryAtomCount = 0;
    S00002.symmetryStatus = 0;
    S00004.centreOfMass.fill(0.0);
    S00004.symmetryFrame = S00004Record::identity();
    S00003.operationMatrix(TILT_SLOT) = S00004Record::identity();
    Mat<double, 3, MAX_ATOMS> none;
    R00009(ConstIntView(), MatView(none));
}

double trace(const Mat3& m) { return m(1, 1) + m(2, 2) + m(3, 3); }
double determinant(const Mat3& m) {
    return m(1, 1) * (m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2)) - m(1, 2) * (m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1)) +
           m(1, 3) * (m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1));
}

TEST(PointGroupTable, NamesOrdersAndMasks) {
    ASSERT_EQ(static_cast<int>(GROUPS.size()), POINT_GROUP_COUNT);
    std::set<int> masks;
    for (int g = 1; g <= POINT_GROUP_COUNT; ++g) {
        const Expected& e = GROUPS[g - 1];
        SCOPED_TRACE(e.name);
        decodeAndBuild(g);
        EXPECT_EQ(SYMRES.pointGroupName.str(), e.name);
        EXPECT_EQ(S00001.linearGroupFlag, g - 41);
        int mask = 0;
        for (int op : e.elements) mask += 1 << (op - 1);
        EXPECT_EQ(pointGroupEntry(g).mask, mask);
        masks.insert(pointGroupEntry(g).mask);
        if (e.order > 0) {
            EXPECT_EQ(S00001.groupOrder, e.order);
            // The symmetry number is the order of the rotations alone.
            bool improper = false;
            for (int k = 2; k <= S00001.classCount; ++k) improper |= S00001.classRecords(k).kind != KIND_PROPER;
            EXPECT_EQ(SYMRES.symmetryNumber * (improper ? 2 : 1), e.order);
        }
        // The lookup by mask finds the same group.
        int found = 0;
        R00008(found, mask);
        EXPECT_EQ(found, g);
    }
    EXPECT_EQ(static_cast<int>(masks.size()), POINT_GROUP_COUNT) << "two groups share a mask";
}

// Each class operation, rebuilt from its code, is the rotation or improper rotation its code
// names: determinant and trace (the character of x, y, z) agree with kind, order and power.
TEST(PointGroupTable, ClassOperationsMatchTheirCodes) {
    constexpr double tight = 1.0e-8;  // 6.283185308 differs from 2 pi by about 1e-10
    for (int g = 1; g <= POINT_GROUP_COUNT; ++g) {
        SCOPED_TRACE(GROUPS[g - 1].name);
        decodeAndBuild(g);
        EXPECT_EQ(S00002.symmetryStatus, 0);
        EXPECT_EQ(S00001.classRecords(1).size, 1);
        for (int k = 2; k <= S00001.classCount; ++k) {
            SCOPED_TRACE(k);
            const ClassRecord& r = S00001.classRecords(k);
            const Mat3& m = S00003.operationMatrix(k);
            EXPECT_GT(r.size, 0);
            const int order = r.orderPower / 10;
            const int power = r.orderPower % 10;
            const double twoCos = 2.0 * std::cos(2.0 * std::numbers::pi * power / std::max(order, 1));
            switch (r.kind) {
                case KIND_PROPER:
                    EXPECT_NEAR(determinant(m), 1.0, tight);
                    EXPECT_NEAR(trace(m), twoCos + 1.0, tight);
                    break;
                case KIND_IMPROPER:
                    EXPECT_NEAR(determinant(m), -1.0, tight);
                    EXPECT_NEAR(trace(m), twoCos - 1.0, tight);
                    break;
                case KIND_REFLECTION:
                    EXPECT_NEAR(determinant(m), -1.0, tight);
                    EXPECT_NEAR(trace(m), 1.0, tight);
                    break;
                case KIND_INVERSION:
                    EXPECT_NEAR(trace(m), -3.0, tight);
                    break;
                default: ADD_FAILURE() << "kind " << r.kind;
            }
        }
    }
}

// Characters: rows orthogonal with the class sizes as weights; a row of norm 2 is the real sum
// of a complex-conjugate pair (two-dimensional, only where classes outnumber the rows); counting
// such rows twice gives as many representations as classes, and the dimensions give the order.
// The characters of x, y, z (the traces) split into whole numbers of representations.
TEST(PointGroupTable, CharactersAreOrthogonal) {
    constexpr double tight = 1.0e-9;
    for (int g = 1; g < FIRST_LINEAR_GROUP; ++g) {
        SCOPED_TRACE(GROUPS[g - 1].name);
        decodeAndBuild(g);
        const S00001Record& t = S00001;
        const int A = t.classCount;
        const int B = t.irrepCount;
        const double h = t.groupOrder;
        std::vector<int> norm(B + 1);
        int counted = 0;
        double dimensions = 0.0;
        for (int i = 1; i <= B; ++i) {
            const double dimension = t.characterTable(i, 1);
            EXPECT_TRUE(dimension == std::round(dimension) && dimension >= 1.0 && dimension <= 5.0) << dimension;
            for (int j = 1; j <= B; ++j) {
                double sum = 0.0;
                for (int k = 1; k <= A; ++k) sum += t.classRecords(k).size * t.characterTable(i, k) * t.characterTable(j, k);
                if (i != j) {
                    EXPECT_NEAR(sum, 0.0, tight) << "rows " << i << " and " << j;
                } else {
                    const double n = sum / h;
                    EXPECT_TRUE(std::abs(n - 1.0) < tight || std::abs(n - 2.0) < tight) << "row " << i << " norm " << n;
                    norm[i] = std::abs(n - 2.0) < tight ? 2 : 1;
                    if (norm[i] == 2) {
                        EXPECT_NE(A, B);
                        EXPECT_EQ(t.characterTable(i, 1), 2.0);
                    }
                }
            }
            counted += norm[i];
            dimensions += t.characterTable(i, 1) * t.characterTable(i, 1) / norm[i];
        }
        EXPECT_EQ(counted, A);
        EXPECT_NEAR(dimensions, h, tight);
        for (int i = 1; i <= B; ++i) {
            double m = 0.0;
            for (int k = 1; k <= A; ++k)
                m += t.classRecords(k).size * trace(k == 1 ? S00004Record::identity() : S00003.operationMatrix(k)) *
                     t.characterTable(i, k);
            m /= h * norm[i];
            EXPECT_NEAR(m, std::round(m), 1.0e-6) << "row " << i;
            EXPECT_GE(std::round(m), 0.0) << "row " << i;
        }
    }
}

}  // namespace
}  // namespace quorb
