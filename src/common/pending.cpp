// The stop of entry points that are not built yet.
#include "pending.hpp"

#include "stop.hpp"

namespace quorb {

void notAvailable(const std::string& what) {
    stopWithLines({"", " " + what + " IS NOT AVAILABLE IN THIS VERSION OF THE PROGRAM"});
}

}  // namespace quorb
