// The free-format records of the trajectory restart file that DRC and PRTDRC write and read: one
// record per line, real numbers with enough digits to read back unchanged, so that a resumed
// trajectory continues the one that was interrupted. Owns nothing shared.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/format.hpp"
#include "common/stop.hpp"
#include "paths/trajectory.hpp"

namespace quorb {

FreeItem freeReal(double value) {
    FreeItem item;
    item.kind = FreeItem::Kind::Real;
    item.real = value;
    return item;
}

FreeItem freeInteger(int value) {
    FreeItem item;
    item.kind = FreeItem::Kind::Integer;
    item.integer = value;
    return item;
}

FreeItem freeLogical(bool value) {
    FreeItem item;
    item.kind = FreeItem::Kind::Logical;
    item.logical = value;
    return item;
}

namespace {

// 17 significant digits read back to the same double.
std::string roundTripText(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, " %.17G", value);
    return buffer;
}

}  // namespace

void writeFreeRecord(TextFile& file, const std::vector<FreeItem>& items) {
    std::string line;
    for (const FreeItem& item : items) {
        switch (item.kind) {
            case FreeItem::Kind::Real:
                line += roundTripText(item.real);
                break;
            case FreeItem::Kind::Integer:
                line += " " + std::to_string(item.integer);
                break;
            case FreeItem::Kind::Logical:
                line += item.logical ? " T" : " F";
                break;
        }
    }
    file.line(line);
}

void writeFreeVector(TextFile& file, ConstVecView values, int count) {
    std::string line;
    for (int i = 1; i <= count; ++i) line += roundTripText(values(i));
    file.line(line);
}

bool readFreeWords(TextFile& file, std::vector<std::string>& words) {
    words.clear();
    std::string line;
    if (!file.readLine(line)) return false;
    size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        const size_t start = k;
        while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
        if (k > start) words.push_back(line.substr(start, k - start));
    }
    return true;
}

double freeRealOf(const std::string& word) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0' || !std::isfinite(value)) trajectoryRestartDoesNotFit();
    return value;
}

int freeIntegerOf(const std::string& word) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX)
        trajectoryRestartDoesNotFit();
    return static_cast<int>(value);
}

bool freeLogicalOf(const std::string& word) {
    if (word == "T") return true;
    if (word == "F") return false;
    trajectoryRestartDoesNotFit();
}

void readFreeVector(TextFile& file, VecView values, int count) {
    std::vector<std::string> words;
    if (!readFreeWords(file, words) || static_cast<int>(words.size()) != count) trajectoryRestartDoesNotFit();
    for (int i = 1; i <= count; ++i) values(i) = freeRealOf(words[static_cast<size_t>(i - 1)]);
}

// Choice: a record that is missing or holds other values than this calculation needs means the
// file is short or was written for another molecule or by another kind of calculation; nothing of
// it is used.
void trajectoryRestartDoesNotFit() {
    stopWithLines({"", "", X(10) + "RESTART FILE DOES NOT FIT THIS CALCULATION!",
                   X(10) + "IT MUST BE THE ONE A DRC OR IRC OF THIS MOLECULE WROTE"});
}

}  // namespace quorb
