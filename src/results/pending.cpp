// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "results/results.hpp"
#include "results/symmetry_package.hpp"

namespace quorb {

void WRITMO(double&, double&) { notAvailable("THE FINAL RESULTS LISTING"); }
// The orbital classification is not built yet: the labels stay "????" as the point-group step
// set them, and the run goes on.
void SYMAN2(int, int, MatView, int) {}

}  // namespace quorb
