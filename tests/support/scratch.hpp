// Scratch space and environment of a test process: every folder a test makes lies under one
// folder of the process, which is removed when the process ends, and a logical name a test points
// somewhere, or the current folder it changes to, is put back when the test is done.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorb::test {

// The process's scratch folder in the system's temporary folder, made on first use and removed
// with everything in it when the process that made it ends.
const std::filesystem::path& processScratch();

// A new, empty folder under the process's scratch folder; stem names it for a reader.
std::filesystem::path newScratchFolder(const std::string& stem);

// Sets an environment variable for the lifetime of the object, then restores the value it had
// (or removes it when it had none).
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Makes the folder the current one for the lifetime of the object, then goes back: for code that
// writes files of fixed names into the current folder.
class ScopedCurrentFolder {
  public:
    explicit ScopedCurrentFolder(const std::filesystem::path& folder);
    ~ScopedCurrentFolder();
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

  private:
    std::filesystem::path previous_;
};

}  // namespace quorb::test
