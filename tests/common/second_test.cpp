// The clock and the operator stop: a shutdown file with a line (even an empty one) moves the
// clock forward by a million seconds once and the message is written once per run; a file of
// zero bytes, a missing file and a folder where nothing can be created do nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/services.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

int countStopMessages() {
    int n = 0;
    for (const auto& l : listing().memoryLines())
        if (l == "          ****   JOB STOPPED BY OPERATOR   ****") ++n;
    return n;
}

// The offset is kept for the whole run, so the whole sequence is one test.
TEST(Second, OperatorStopOncePerRun) {
    beginJob(1);  // a new run: the operator stop has not been seen
    const std::string folder = test::newScratchFolder("qsc").string();
    listing().openMemory();

    // A shutdown file in a folder that does not exist cannot be created: no line.
    ::setenv("SHUTDOWN", (folder + "/missing-folder/SHUTDOWN").c_str(), 1);
    const double t0 = SECOND();
    EXPECT_LT(t0, 1.0E5);
    EXPECT_FALSE(fileExists(folder + "/missing-folder/SHUTDOWN"));

    // A missing file is created empty and holds no line.
    const std::string path = folder + "/SHUTDOWN";
    ::setenv("SHUTDOWN", path.c_str(), 1);
    EXPECT_LT(SECOND(), 1.0E5);
    EXPECT_TRUE(fileExists(path));

    // Zero bytes: no line.
    std::ofstream(path, std::ios::trunc).close();
    EXPECT_LT(SECOND(), 1.0E5);
    EXPECT_EQ(countStopMessages(), 0);

    // One empty line trips the stop.
    std::ofstream(path, std::ios::trunc) << "\n";
    const double t1 = SECOND();
    EXPECT_GE(t1, 1.0E6 + t0);
    EXPECT_LT(t1, 1.0E6 + t0 + 60.0);
    EXPECT_EQ(countStopMessages(), 1);
    const auto& lines = listing().memoryLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[2], "");

    // Still there: the offset stays, the message is not repeated.
    EXPECT_GE(SECOND(), t1);
    EXPECT_EQ(countStopMessages(), 1);

    // Emptied again: the offset is never reset.
    std::ofstream(path, std::ios::trunc).close();
    EXPECT_GE(SECOND(), 1.0E6);
    EXPECT_EQ(countStopMessages(), 1);

    listing().close();
    ::unsetenv("SHUTDOWN");
    std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
}  // namespace quorb
