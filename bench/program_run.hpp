// Whole runs of the built program for the benchmarks: a deck in a fresh folder of its own, and the
// numbers read back from its files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef QUORB_BINARY
#error "QUORB_BINARY must name the built program"
#endif

namespace bench {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The number after the first occurrence of the label; -1 when the label is absent.
inline double numberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return -1.0;
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

inline int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs the program on the deck in the folder, emptied first (the files keep their logical names);
// false when the program failed.
inline bool runProgram(const fs::path& folder, const std::string& deck) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "FOR005") << deck;
    const std::string command = "cd '" + folder.string() + "' && '" QUORB_BINARY "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace bench
