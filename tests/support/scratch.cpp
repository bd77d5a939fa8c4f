// Scratch space and environment of a test process (see scratch.hpp).
#include "scratch.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <system_error>

namespace quorb::test {

namespace fs = std::filesystem;

namespace {

// Removes the folder at the end of the process that made it; a forked child that ends through
// exit() leaves it to its parent.
struct ProcessFolder {
    fs::path path;
    pid_t owner = 0;
    ProcessFolder() : path(fs::temp_directory_path() / ("quorb-test-" + std::to_string(::getpid()))), owner(::getpid()) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        fs::create_directories(path);
    }
    ~ProcessFolder() {
        if (::getpid() != owner) return;
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

const fs::path& processScratch() {
    static ProcessFolder folder;
    return folder.path;
}

fs::path newScratchFolder(const std::string& stem) {
    static std::atomic<int> counter{0};
    const fs::path folder = processScratch() / (stem + "-" + std::to_string(counter++));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() { std::filesystem::current_path(previous_); }

}  // namespace quorb::test
