// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "control/control.hpp"

namespace quorb {

void READMO() { notAvailable("THE JOB READER"); }

}  // namespace quorb
