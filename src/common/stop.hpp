// The run stop: every end of the run other than the normal return of the job loop throws RunStop,
// which only main catches; main closes the files and returns the status.
#pragma once

#include <initializer_list>
#include <string>

namespace quorb {

constexpr int STATUS_NORMAL = 0;  // normal end, also the orderly ends after a time limit
constexpr int STATUS_ERROR = 1;   // bad input, failed SCF, a file that cannot be opened

struct RunStop {
    int status;
};

[[noreturn]] void stopRun(int status);

// Writes the lines to the listing (or to standard output while no listing is open), then stops
// the run with STATUS_ERROR.
[[noreturn]] void stopWithLines(std::initializer_list<std::string> lines);

}  // namespace quorb
