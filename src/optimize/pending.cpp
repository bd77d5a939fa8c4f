// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "optimize/optimize.hpp"

namespace quorb {

void NLLSQ(VecView, int) { notAvailable("GRADIENT-NORM LEAST SQUARES (NLLSQ)"); }
void POWSQ(VecView, int, double&) { notAvailable("GRADIENT-NORM MINIMISATION (SIGMA)"); }

}  // namespace quorb
