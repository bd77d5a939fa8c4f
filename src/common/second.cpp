// SECOND: the one clock of the program, the process's user CPU time, plus the operator stop: a
// line in the shutdown file ("SHUTDOWN") moves the clock forward by a million seconds once, so
// that the running job ends by its time-limit path. Writes the stop message to the listing;
// reads and writes no record.
#include <sys/resource.h>

#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/services.hpp"

namespace quorb {

namespace {

constexpr double SHUTDOWN_OFFSET = 1.0E6;  // seconds added once the shutdown file holds a line

// Kept for the whole run.
struct ClockState {
    double shutdownOffset = 0.0;
    bool stopMessagePending = true;
};
ClockState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state = ClockState{}; });

// Choice: the user time in double precision, microseconds as the system reports them.
double userCpuSeconds() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0.0;
    return static_cast<double>(usage.ru_utime.tv_sec) + 1.0E-6 * static_cast<double>(usage.ru_utime.tv_usec);
}

// True when the shutdown file holds a line, even an empty one. A missing file is created empty;
// a file that can be neither opened nor created (a read-only folder) holds no line.
bool shutdownRequested() {
    TextFile file;
    if (!file.open(pathOf("SHUTDOWN"), OpenMode::ReadOrCreate)) {
        if (!file.open(pathOf("SHUTDOWN"), OpenMode::ReadExisting)) return false;
    }
    std::string line;
    const bool hasLine = file.readLine(line);
    file.close();
    return hasLine;
}

}  // namespace

double SECOND() {
    const double userTime = userCpuSeconds();
    if (shutdownRequested()) {
        state.shutdownOffset = SHUTDOWN_OFFSET;
        if (state.stopMessagePending) {
            TextFile& out = listing();
            out.line("");
            out.line("");
            out.line("");
            out.line(X(10) + "****   JOB STOPPED BY OPERATOR   ****");
            state.stopMessagePending = false;
        }
    }
    return state.shutdownOffset + userTime;
}

}  // namespace quorb
