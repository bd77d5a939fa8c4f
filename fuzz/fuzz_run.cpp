// Fuzz target of whole runs: the input bytes are the deck "FOR005" of a run, and the program's own
// job loop (runProgram) reads and calculates job after job from it: set-up, SCF, C.I., gradients,
// optimisation, results. A stop of the run is an ordinary outcome; a crash, a hang, a sanitizer
// report or a failed bounds check is a fault. The run's files (deck, listing, archive, density
// and restart files, files named by keywords) live in a temporary folder of the fuzzer's own,
// emptied before every input; the environment is empty, so every logical name is its own file
// there.
//
// Bounds: inputs longer than MAX_INPUT_BYTES or with more than MAX_INPUT_LINES lines are skipped
// (not run), which keeps the atoms, and with them the SCF, small. Nothing is added to the deck.
//
// Deliberate: the program keeps per-job state in file-local records keyed on the job number, and
// every run starts again with job 1, so runs in one process would hand state from one input to
// the next. Each run is therefore made in a forked child, which starts from the untouched state
// of this process as a new program does; the child hands its coverage counters back through
// shared memory, and a child that dies of a signal or a sanitizer report makes this process
// abort, so the fuzzer records the input as a crash (the child's report is above it).
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/io.hpp"
#include "common/stop.hpp"
#include "control/control.hpp"

// The coverage counters of the instrumented code (one section, bounded by the linker).
extern "C" __attribute__((weak)) uint8_t __start___sancov_cntrs[];
extern "C" __attribute__((weak)) uint8_t __stop___sancov_cntrs[];

namespace {

constexpr size_t MAX_INPUT_BYTES = 1200;
constexpr int MAX_INPUT_LINES = 24;

// The fuzzer's folder, removed when the process ends.
std::string fuzzFolder;
void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(fuzzFolder, ignored);
}

// Every file of the folder goes, so that each run finds no listing and no file of another run.
void emptyFolder() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(fuzzFolder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// The child's counters on their way back; the same size as the counter section.
uint8_t* sharedCounters = nullptr;
size_t counterBytes = 0;

// The deck as the file FOR005. A file named by a keyword cannot leave the folder: every "/" goes,
// except the one of "MINDO/3", which can only stand inside a relative name.
bool writeDeck(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool method = i >= 5 && text.compare(i - 5, 7, "MINDO/3") == 0;
        if (text[i] == '/' && !method) text[i] = '_';
        if (text[i] == '\n' && ++lines > MAX_INPUT_LINES) return false;
    }
    std::ofstream deck("FOR005", std::ios::binary);
    deck << text;
    return static_cast<bool>(deck);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/quorb-fuzz-run-XXXXXX";
    if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0) {
        std::perror("quorb fuzz: temporary folder");
        std::abort();
    }
    fuzzFolder = folder;
    std::atexit(removeFolder);
    ::clearenv();
    counterBytes = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
    if (counterBytes > 0) {
        void* shared = ::mmap(nullptr, counterBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) {
            std::perror("quorb fuzz: shared counters");
            std::abort();
        }
        sharedCounters = static_cast<uint8_t*>(shared);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorb;
    if (size > MAX_INPUT_BYTES) return 0;
    emptyFolder();
    if (!writeDeck(data, size)) return 0;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("quorb fuzz: fork");
        std::abort();
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a run that hangs ends with the fuzzer
        try {
            runProgram();
        } catch (const RunStop&) {
            // The run ended: the deck is used up or a job was refused.
        }
        closeAllUnits();
        if (counterBytes > 0) std::memcpy(sharedCounters, __start___sancov_cntrs, counterBytes);
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("quorb fuzz: waitpid");
            std::abort();
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "quorb fuzz: the run died (wait status %d)\n", status);
        std::abort();
    }
    if (counterBytes > 0) std::memcpy(__start___sancov_cntrs, sharedCounters, counterBytes);
    return 0;
}
