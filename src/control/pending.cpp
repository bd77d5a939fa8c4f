// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "control/control.hpp"

namespace quorb {


}  // namespace quorb
