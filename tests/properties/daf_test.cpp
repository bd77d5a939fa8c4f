// The response work file: logical records over physical records of 1023 values, the directory in
// physical record 1 as it stands on disk, rewrites in place, the reopened directory, and the
// refusals (a record never written, a length other than the first, a number outside 1..145).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "electronic/parameter_fixture.hpp"
#include "properties/response.hpp"
#include "response_fixture.hpp"

namespace quorb::test {
namespace {

constexpr size_t PHYSICAL_BYTES = DAF_RECORD_LENGTH * sizeof(double);  // 8184

// The whole file as bytes.
std::vector<unsigned char> fileBytes() {
    std::ifstream in("DICTNRY", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Value k (0-based) of physical record r as it stands in the file.
double valueOnDisk(const std::vector<unsigned char>& bytes, int r, int k) {
    double v = 0.0;
    std::memcpy(&v, bytes.data() + (r - 1) * PHYSICAL_BYTES + k * sizeof(double), sizeof v);
    return v;
}

// Word k (0-based, 32-bit) of the directory record.
std::int32_t directoryWord(const std::vector<unsigned char>& bytes, int k) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + k * sizeof v, sizeof v);
    return v;
}

std::vector<double> ramp(int L, double offset) {
    std::vector<double> v(L);
    for (int k = 0; k < L; ++k) v[k] = offset + k;
    return v;
}

// Writes the first L values of v as logical record n.
void put(const std::vector<double>& v, int L, int n) { DAWRIT(ConstVecView(v.data(), static_cast<int>(v.size())), L, n); }

class WorkFile : public testing::Test {
  protected:
    void SetUp() override {
        beginJob(1);
        listing().openMemory();
        IODAF = IodafRecord{};
    }
    ScopedWorkFolder folder{"work-file"};
};

TEST_F(WorkFile, NewFileHasAnEmptyDirectoryOnDisk) {
    IODAF.dafLength(7) = 99;  // a length left by an earlier job stays in the directory
    OPENDA(0);
    EXPECT_EQ(IODAF.dafRecordLength, DAF_RECORD_LENGTH);
    EXPECT_EQ(IODAF.dafNextFreeRecord, 2);
    const auto bytes = fileBytes();
    ASSERT_GE(bytes.size(), 1172u);
    EXPECT_EQ(directoryWord(bytes, 0), 2);
    for (int n = 1; n <= DAF_RECORD_COUNT; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(directoryWord(bytes, n), -1);
    }
    EXPECT_EQ(directoryWord(bytes, DAF_RECORD_COUNT + 7), 99);
    EXPECT_EQ(directoryWord(bytes, 2 * DAF_RECORD_COUNT + 1), 0);
    EXPECT_EQ(directoryWord(bytes, 2 * DAF_RECORD_COUNT + 2), 0);
}

// 1023 values take one physical record, 1024 two (the second holding one value), 150 x 150
// values 22 (the last holding 22500 - 21 x 1023 = 1017); each starts where the previous ended.
TEST_F(WorkFile, LogicalRecordsSpanConsecutivePhysicalRecords) {
    OPENDA(0);
    const struct {
        int n, L, start, records, lastHolds;
    } cases[] = {{2, 1023, 2, 1, 1023}, {3, 1024, 3, 2, 1}, {8, 22500, 5, 22, 1017}};
    for (const auto& c : cases) put(ramp(c.L, 1000.0 * c.n), c.L, c.n);
    EXPECT_EQ(IODAF.dafNextFreeRecord, 27);
    const auto bytes = fileBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(IODAF.dafStart(c.n), c.start);
        EXPECT_EQ(IODAF.dafLength(c.n), c.L);
        EXPECT_EQ(directoryWord(bytes, c.n), c.start);
        EXPECT_EQ(directoryWord(bytes, DAF_RECORD_COUNT + c.n), c.L);
        const int last = c.start + c.records - 1;
        EXPECT_EQ(valueOnDisk(bytes, last, c.lastHolds - 1), 1000.0 * c.n + c.L - 1);
        if (c.lastHolds < DAF_RECORD_LENGTH) {
            EXPECT_EQ(valueOnDisk(bytes, last, c.lastHolds), 0.0);
        }
        std::vector<double> back(c.L);
        DAREAD(VecView(back.data(), c.L), c.L, c.n);
        EXPECT_EQ(back, ramp(c.L, 1000.0 * c.n));
    }
    EXPECT_EQ(directoryWord(bytes, 0), 27);
}

TEST_F(WorkFile, SameLengthRewriteReplacesTheValuesInPlace) {
    OPENDA(0);
    put(ramp(1500, 1.0), 1500, 5);
    put(ramp(10, 7.0), 10, 9);
    const auto before = fileBytes();
    put(ramp(1500, -40.0), 1500, 5);
    EXPECT_EQ(IODAF.dafStart(5), 2);
    EXPECT_EQ(IODAF.dafNextFreeRecord, 5);
    const auto after = fileBytes();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + PHYSICAL_BYTES, after.begin()));  // directory
    std::vector<double> back(1500), other(10);
    DAREAD(VecView(back.data(), 1500), 1500, 5);
    DAREAD(VecView(other.data(), 10), 10, 9);
    EXPECT_EQ(back, ramp(1500, -40.0));
    EXPECT_EQ(other, ramp(10, 7.0));
}

// A reopened file reads its directory back; a new start forgets every record.
TEST_F(WorkFile, ReopenReadsTheDirectoryAndANewStartForgetsIt) {
    OPENDA(0);
    put(ramp(2000, 3.0), 2000, 145);
    put(std::vector<double>{}, 0, 1);  // an empty record still takes one physical record
    EXPECT_EQ(IODAF.dafStart(1), 4);
    IODAF = IodafRecord{};
    OPENDA(1);
    EXPECT_EQ(IODAF.dafNextFreeRecord, 5);
    EXPECT_EQ(IODAF.dafStart(145), 2);
    EXPECT_EQ(IODAF.dafLength(145), 2000);
    std::vector<double> back(2000);
    DAREAD(VecView(back.data(), 2000), 2000, 145);
    EXPECT_EQ(back, ramp(2000, 3.0));
    OPENDA(0);
    EXPECT_EQ(IODAF.dafStart(145), -1);
    EXPECT_THROW(DAREAD(VecView(back.data(), 2000), 2000, 145), RunStop);
}

TEST_F(WorkFile, RefusalsStopTheRunWithTheirMessage) {
    std::vector<double> values(100, 1.0);
    const struct {
        const char* name;
        void (*action)(std::vector<double>&);
        const char* message;
    } cases[] = {
        {"record never written", [](std::vector<double>& v) { DAREAD(VecView(v.data(), 100), 100, 4); },
         " *** ERROR ***, ATTEMPT TO READ A DAF RECORD THAT WAS NEVER WRITTEN. NREC,LEN=    4       100"},
        {"rewrite with another length",
         [](std::vector<double>& v) {
             put(v, 100, 6);
             put(v, 50, 6);
         },
         " DAF RECORD     6 NEW LENGTH =   50 OLD LENGTH =  100"},
        {"read with another length",
         [](std::vector<double>& v) {
             put(v, 100, 6);
             DAREAD(VecView(v.data(), 60), 60, 6);
         },
         " DAREAD HAS REQUESTED A RECORD WITH LENGTH DIFFERENT THAN WRITTEN - ABORT FORCED."},
        {"write record 0", [](std::vector<double>& v) { put(v, 100, 0); }, " DAWRIT HAS REQUESTED DAF RECORD"},
        {"write record 146", [](std::vector<double>& v) { put(v, 100, 146); }, "OUTSIDE 1 TO 145"},
        {"read record -3", [](std::vector<double>& v) { DAREAD(VecView(v.data(), 100), 100, -3); },
         " DAREAD HAS REQUESTED DAF RECORD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listing().openMemory();
        OPENDA(0);
        try {
            c.action(values);
            ADD_FAILURE() << "no stop";
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.status, STATUS_ERROR);
        }
        EXPECT_TRUE(listedWithin(c.message));
    }
}

}  // namespace
}  // namespace quorb::test
