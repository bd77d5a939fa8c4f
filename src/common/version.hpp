// The version number of the program, printed in the job header, the final results and the
// archive summary. A constant of the build.
#pragma once

namespace quorb {

constexpr double PROGRAM_VERSION = 1.00;

}  // namespace quorb
