// Whole-run test helper: runs the built program on a deck in a fresh temporary folder, with the
// logical names pointing at files there, and returns the listing, exit status and standard output.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace quorb::test {

/// Water in internal coordinates, the geometry lines of a deck (ending with the blank line).
inline const std::string WATER_DECK =
    " O\n"
    " H 0.96 1\n"
    " H 0.96 1 104.5 1 0 0 1 2\n"
    "\n";

struct RunResult {
    int status = -1;          // exit status of the program
    std::string listing;      // contents of FOR006 ("" when none was written)
    std::string stdoutText;   // what the program wrote to standard output
    std::string folder;       // the run's folder, removed when the test process ends
    std::string file(const std::string& name) const;  // contents of a file of the folder, "" if absent
    bool hasFile(const std::string& name) const;
};

// files: extra files to create in the folder first (name -> contents), e.g. an existing listing.
// env: extra environment variables for the run (values may name files of the folder by
// relative path; the program runs with the folder as its current directory).
RunResult runDeck(const std::string& deck, const std::map<std::string, std::string>& files = {},
                  const std::map<std::string, std::string>& env = {});

// The listing with the run-dependent parts masked: dates, CPU seconds and times.
std::string masked(const std::string& listing);

using Lines = std::vector<std::string>;

// The lines of a text, without their line ends.
Lines linesOf(const std::string& text);

// How often a text stands in another.
int occurrences(const std::string& text, const std::string& what);

// The listing of each job of a run, up to its " == QUORB DONE ==".
std::vector<std::string> jobsOf(const std::string& listing);

// The number after the first occurrence of the label; NaN when the label is absent.
double numberAfter(const std::string& text, const std::string& label);

// The number after each occurrence of the label, in order (occurrences without one are skipped).
std::vector<double> numbersAfter(const std::string& text, const std::string& label);

// True when the block stands in the listing as consecutive lines, at or after line `from`;
// `found` receives the index of its first line.
bool hasBlock(const Lines& listing, const Lines& block, size_t from = 0, size_t* found = nullptr);

}  // namespace quorb::test
