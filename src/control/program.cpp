// The main program and its job loop.
#include "common/io.hpp"
#include "common/stop.hpp"
#include "control/control.hpp"

namespace quorb {

void runProgram() { stopWithLines({" THE JOB LOOP IS NOT AVAILABLE YET"}); }

}  // namespace quorb
