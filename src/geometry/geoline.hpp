// Line helpers shared by the two geometry readers.
#pragma once

#include <algorithm>
#include <string>

#include "common/limits.hpp"
#include "common/text.hpp"

namespace quorb {

// Choice: a line of blanks and tab characters counts as blank.
inline bool isBlankLine(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Cuts the label, from the first "(" to the next ")", both included, out of the line and closes
// the line up; without ")" the label runs to the end of its word. Returns "" when there is none.
inline std::string cutLabel(std::string& line) {
    const size_t open = line.find('(');
    if (open == std::string::npos) return std::string();
    size_t end = line.find(')', open);
    if (end != std::string::npos) {
        ++end;
    } else {
        end = line.find_first_of(" ,\t", open);
        if (end == std::string::npos) end = line.size();
    }
    const std::string label = line.substr(open, end - open);
    line = padRight(line.substr(0, open) + line.substr(end), DECK_LINE_LENGTH);
    return label;
}

}  // namespace quorb
