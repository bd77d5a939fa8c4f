// Entry points whose calculation is not built yet stop the run with a clear listing message.
#pragma once

#include <string>

namespace quorb {

[[noreturn]] void notAvailable(const std::string& what);

}  // namespace quorb
