// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

void EF(VecView, int, double&) { notAvailable("EIGENVECTOR FOLLOWING (EF, TS)"); }

}  // namespace quorb
