// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "paths/paths.hpp"

namespace quorb {

void REACT1(double&) { notAvailable("THE SADDLE-POINT SEARCH (SADDLE)"); }
void GRID() { notAvailable("THE TWO-DIMENSIONAL GRID (STEP1)"); }
void PATHS() { notAvailable("THE REACTION PATH"); }
void PATHK() { notAvailable("THE FIXED-STEP REACTION PATH (STEP, POINT)"); }
void DRC(VecView, VecView) { notAvailable("THE REACTION COORDINATE DYNAMICS (DRC, IRC)"); }

}  // namespace quorb
