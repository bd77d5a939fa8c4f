// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "results/results.hpp"

namespace quorb {

void WRITMO(double&, double&) { notAvailable("THE FINAL RESULTS LISTING"); }
void SYMTRZ(MatView, MatView, int, int, bool, bool) { notAvailable("THE POINT-GROUP SEARCH"); }

}  // namespace quorb
