// The core-charge table against the valence-electron counts of the periodic table, row by row.
#include <gtest/gtest.h>

#include "common/coretable.hpp"

namespace quorb {
namespace {

// Compares CORE.coreCharge with hand-entered counts for selected numbers from 1 to 107, tagging
// each check with its number in the failure trace. The comparison is for exact equality, without a
// tolerance, and the numbers from 102 up expect small signed values, such as -2 for 105.
TEST(CoreTable, ValenceElectronsPerElement) {
    struct Case {
        int el;
        double core;
    };
    const Case cases[] = {
        {1, 1},   {2, 0},   {3, 1},   {6, 4},   {8, 6},   {9, 7},   {10, 0},  {11, 1},  {14, 4},  {17, 7},
        {18, 0},  {19, 1},  {20, 2},  {21, 3},  {26, 8},  {29, 11}, {30, 2},  {31, 3},  {35, 7},  {36, 0},
        {37, 1},  {38, 2},  {39, 3},  {47, 11}, {48, 2},  {53, 7},  {54, 0},  {55, 1},  {56, 2},  {57, 3},
        {70, 16}, {71, 3},  {79, 11}, {80, 2},  {82, 4},  {85, 7},  {86, 0},  {87, 0},  {92, 0},  {99, 0},
        {101, 0}, {102, 1}, {103, 2}, {104, 1}, {105, -2}, {106, -1}, {107, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.el);
        EXPECT_EQ(CORE.coreCharge(c.el), c.core);
    }
}

}  // namespace
}  // namespace quorb
