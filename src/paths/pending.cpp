// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "paths/paths.hpp"

namespace quorb {

void DRC(VecView, VecView) { notAvailable("THE REACTION COORDINATE DYNAMICS (DRC, IRC)"); }

}  // namespace quorb
