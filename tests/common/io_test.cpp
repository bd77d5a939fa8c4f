// The I/O layer: open modes, text lines, record files with checked length markers, direct access.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/io.hpp"
#include "common/stop.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

namespace fs = std::filesystem;

// Writes small files through the text, record and direct-access classes and reads them back,
// checking the contents, the end of a file and damaged data. Each test works in a scratch folder
// named after itself and builds its file names with path(); TearDown removes the folder with all
// that was written in it. The last test checks instead how an environment variable turns a logical
// name into a path.
class IoTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::newScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(IoTest, NewOnlyRefusesAnExistingFile) {
    { std::ofstream(path("old")) << "keep\n"; }
    TextFile f;
    EXPECT_FALSE(f.open(path("old"), OpenMode::NewOnly));
    EXPECT_FALSE(f.error().empty());
    // Reading the old file back shows that the refused open did not truncate it either.
    std::ifstream in(path("old"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "keep");
}

TEST_F(IoTest, TextLinesRewindAndTrailingCr) {
    { std::ofstream(path("t"), std::ios::binary) << "one\r\ntwo\n"; }
    TextFile f;
    ASSERT_TRUE(f.open(path("t"), OpenMode::ReadOrCreate));
    std::string s;
    ASSERT_TRUE(f.readLine(s));
    EXPECT_EQ(s, "one");
    ASSERT_TRUE(f.readLine(s));
    EXPECT_EQ(s, "two");
    EXPECT_FALSE(f.readLine(s));
    f.rewind();
    ASSERT_TRUE(f.readLine(s));
    EXPECT_EQ(s, "one");
    // Only "one" has been read since the rewind, so the write lands where "two" stood and the file
    // becomes "one", "new".
    f.line("new");  // a write after a read ends the file there
    f.rewind();
    ASSERT_TRUE(f.readLine(s));
    ASSERT_TRUE(f.readLine(s));
    EXPECT_EQ(s, "new");
    EXPECT_FALSE(f.readLine(s));
}

TEST_F(IoTest, ReadOrCreateMakesAnEmptyFile) {
    TextFile f;
    ASSERT_TRUE(f.open(path("absent"), OpenMode::ReadOrCreate));
    std::string s;
    EXPECT_FALSE(f.readLine(s));
    EXPECT_TRUE(fileExists(path("absent")));
}

TEST_F(IoTest, RecordsRoundTripAndShortOrForeignFilesAreDetected) {
    RecordFile f;
    ASSERT_TRUE(f.open(path("r"), OpenMode::ReadOrCreate));
    const double values[3] = {1.5, -2.0, 3.25};
    Record out;
    out.put(7).put(values, 3);
    f.write(out);
    f.rewind();
    Record in;
    ASSERT_EQ(f.read(in), ReadStatus::Ok);
    int n = 0;
    double back[3] = {};
    ASSERT_TRUE(in.get(n));
    ASSERT_TRUE(in.get(back, 3));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(back[2], 3.25);
    EXPECT_FALSE(in.get(n));  // record used up
    // A file that stops right after a whole record ends normally; one that stops inside a record,
    // as in the cut file below, is an error.
    EXPECT_EQ(f.read(in), ReadStatus::EndOfFile);
    f.close();

    // A foreign file: text where a length marker should be.
    { std::ofstream(path("foreign")) << "this is not a record file at all\n"; }
    ASSERT_TRUE(f.open(path("foreign"), OpenMode::ReadOrCreate));
    EXPECT_EQ(f.read(in), ReadStatus::Error);
    f.close();

    // A cut record.
    fs::resize_file(path("r"), 10);
    // The int and the three doubles alone take 28 bytes, so ten bytes end inside the first record.
    ASSERT_TRUE(f.open(path("r"), OpenMode::ReadOrCreate));
    EXPECT_EQ(f.read(in), ReadStatus::Error);
}

TEST_F(IoTest, DirectAccessRecords) {
    DirectFile f;
    ASSERT_TRUE(f.open(path("d"), OpenMode::ReadOrCreate, 16));
    const double a[2] = {1.0, 2.0}, b[2] = {3.0, 4.0};
    // Record 3 is written before record 1, so the place in the file must come from the record
    // number and not from the order of the writes.
    f.write(3, b, sizeof b);
    f.write(1, a, sizeof a);
    double got[2] = {};
    ASSERT_TRUE(f.read(3, got, sizeof got));
    EXPECT_EQ(got[1], 4.0);
    ASSERT_TRUE(f.read(1, got, sizeof got));
    EXPECT_EQ(got[0], 1.0);
    EXPECT_FALSE(f.read(9, got, sizeof got));
}

TEST_F(IoTest, LogicalNames) {
    ::unsetenv("FOR006");
    // The result is filled with blanks to 80 characters: 6 + 74 here, 10 + 70 for the path below.
    EXPECT_EQ(GETNAM("FOR006"), "FOR006" + std::string(74, ' '));
    ::setenv("FOR006", "/tmp/x.out", 1);
    EXPECT_EQ(GETNAM("FOR006"), "/tmp/x.out" + std::string(70, ' '));
    ::setenv("FOR006", "   ", 1);
    // A value of blanks counts as not set, and the name itself serves as the path.
    EXPECT_EQ(pathOf("FOR006"), "FOR006");
    ::setenv("FOR006", std::string(81, 'a').c_str(), 1);
    // One character more than the 80 available stops the run instead of being cut off.
    EXPECT_THROW(GETNAM("FOR006"), RunStop);
    ::unsetenv("FOR006");
}

}  // namespace
}  // namespace quorb
