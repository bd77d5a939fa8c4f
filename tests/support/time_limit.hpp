// A time limit for one test of code that could hang (a NaN that no convergence test catches):
// when it passes, the process ends at once with a message and status 124, so the test fails
// instead of holding the run until the suite's own timeout.
#pragma once

#include <unistd.h>

#include <csignal>

namespace quorb::test {

class TimeLimit {
  public:
    explicit TimeLimit(unsigned seconds) {
        std::signal(SIGALRM, onAlarm);
        ::alarm(seconds);
    }
    ~TimeLimit() { ::alarm(0); }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

  private:
    static void onAlarm(int) {
        const char message[] = "\nthe test's time limit has passed: it hangs\n";
        [[maybe_unused]] const auto written = ::write(2, message, sizeof message - 1);
        ::_exit(124);
    }
};

}  // namespace quorb::test
