// The run stop (see stop.hpp).
#include "stop.hpp"

#include <cstdio>

#include "io.hpp"

namespace quorb {

void stopRun(int status) { throw RunStop{status}; }

void stopWithLines(std::initializer_list<std::string> lines) {
    TextFile& out = listing();
    for (const auto& l : lines) {
        // When openListing cannot create the listing it reports the failure through this function,
        // so those lines have to go to standard output.
        if (out.isOpen())
            out.line(l);
        else
            std::printf("%s\n", l.c_str());
    }
    stopRun(STATUS_ERROR);
}

}  // namespace quorb
