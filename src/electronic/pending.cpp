// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "electronic/electronic.hpp"

namespace quorb {

void MOLDAT(int) { notAvailable("THE METHOD SET-UP"); }
void DATIN() { notAvailable("EXTERNAL PARAMETERS"); }
void COMPFG(VecView, bool, double&, bool, VecView, bool) { notAvailable("THE ENERGY CALCULATION"); }

}  // namespace quorb
