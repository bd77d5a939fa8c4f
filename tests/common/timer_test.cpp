// Timing print. TIMOUT's expected lines are composed by hand from the field layout (I2, F7.3)
// after splitting the seconds into days, hours and minutes on paper.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/services.hpp"
#include "support/scratch.hpp"

namespace quorb {
namespace {

TEST(Timout, SplitsTheTime) {
    struct Case {
        const char* name;
        double seconds;
        const char* line;
    };
    const Case cases[] = {
        {"seconds only", 59.5, "          COMPUTATION TIME =  59.500 SECONDS"},
        {"one hour", 3600.0, "          COMPUTATION TIME =  1 HOURS  0 MINUTES AND   0.000 SECONDS"},
        {"one day", 90000.0, "          COMPUTATION TIME =  1 DAY   1 HOURS  0 MINUTES AND   0.000 SECONDS"},
        {"two days", 200000.0, "          COMPUTATION TIME =  2 DAYS   7 HOURS 33 MINUTES AND  20.000 SECONDS"},
        {"whole minutes print no 60 seconds", 780.0, "          COMPUTATION TIME = 13 MINUTES AND   0.000 SECONDS"},
        {"rounds up to the next minute", 779.9996, "          COMPUTATION TIME = 13 MINUTES AND   0.000 SECONDS"},
        {"stays below the minute", 779.9994, "          COMPUTATION TIME = 12 MINUTES AND  59.999 SECONDS"},
        {"rounds up to the next hour", 3599.9999, "          COMPUTATION TIME =  1 HOURS  0 MINUTES AND   0.000 SECONDS"},
        {"zero", 0.0, "          COMPUTATION TIME =   0.000 SECONDS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listing().openMemory();
        TIMOUT(6, c.seconds);
        ASSERT_EQ(listing().memoryLines().size(), 1u);
        EXPECT_EQ(listing().memoryLines()[0], c.line);
    }
    listing().close();
}

TEST(Timer, FirstCallAndBlankLabel) {
    beginJob(1);  // a new run: the first call of the timer
    const std::string folder = test::newScratchFolder("qtm").string();
    ::setenv("SHUTDOWN", (folder + "/SHUTDOWN").c_str(), 1);
    listing().openMemory();

    TIMER("FIRST");   // interval about 0, integral about -0.026
    TIMER(" ");       // a blank label: the time-lost line
    TIMER("BEFORE");  // a label holding BEF: the time-lost line
    const auto lines = listing().memoryLines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string head = "  FIRST INTERVAL:";
    ASSERT_EQ(lines[0].substr(0, head.size()), head);
    ASSERT_EQ(lines[0].size(), head.size() + 7 + 10 + 8);
    const double interval = std::atof(lines[0].substr(head.size(), 7).c_str());
    EXPECT_EQ(lines[0].substr(head.size() + 7, 10), " INTEGRAL:");
    const double integral = std::atof(lines[0].substr(head.size() + 17).c_str());
    EXPECT_NEAR(interval, 0.0, 0.011);
    EXPECT_NEAR(integral, -0.026, 0.011);  // printed with two decimals
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(lines[k].substr(0, 50), std::string(40, ' ') + "TIME LOST:");
        EXPECT_EQ(lines[k].size(), 57u);
    }
    listing().close();
    ::unsetenv("SHUTDOWN");
    std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
}  // namespace quorb
