// The program entry: runs the job loop and turns a run stop into the exit status.
#include <cstdio>

#include "common/io.hpp"
#include "common/stop.hpp"
#include "control/control.hpp"

int main() {
    int status = quorb::STATUS_NORMAL;
    try {
        quorb::runProgram();
    } catch (const quorb::RunStop& stop) {
        status = stop.status;
    }
    quorb::closeAllUnits();
    std::fflush(stdout);
    return status;
}
