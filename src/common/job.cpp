// The job lifecycle: the serial number of the current job and the resets of the state that
// routines keep across jobs. Writes NUMCAL.
#include "job.hpp"

#include <vector>

namespace quorb {

namespace {

// Kept across jobs: the serial of the current job and the registered run resets.
struct LifecycleState {
    std::uint64_t jobSerial = 0;
    std::vector<void (*)()> runResets;
};

LifecycleState& lifecycle() {
    static LifecycleState state;  // built on first use, so registrations from any file's initialiser find it
    return state;
}

}  // namespace

void beginJob(int jobNumber, bool stateAsLoaded) {
    LifecycleState& s = lifecycle();
    NUMCAL.jobNumber = jobNumber;
    ++s.jobSerial;
    if (jobNumber <= 1 && !stateAsLoaded)
        for (void (*reset)() : s.runResets) reset();
}

std::uint64_t currentJobSerial() { return lifecycle().jobSerial; }

bool registerRunReset(void (*reset)()) {
    lifecycle().runResets.push_back(reset);
    return true;
}

}  // namespace quorb
