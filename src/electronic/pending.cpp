// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "electronic/electronic.hpp"

namespace quorb {

void SOLROT(int, int, ConstVecView, ConstVecView, VecView, VecView, int&, VecView, VecView, double&, double) {
    notAvailable("POLYMER CALCULATIONS");
}

}  // namespace quorb
