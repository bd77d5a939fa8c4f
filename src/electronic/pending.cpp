// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "electronic/electronic.hpp"

namespace quorb {

void INITSV(int) { notAvailable("THE SOLVENT MODEL (EPS=)"); }
void CONSTS(ConstMatView) { notAvailable("THE SOLVENT MODEL (EPS=)"); }
void BTOC(ConstMatView) { notAvailable("THE SOLVENT MODEL (EPS=)"); }
void ADDHCR(PackedView) { notAvailable("THE SOLVENT MODEL"); }
void ADDNUC(double&) { notAvailable("THE SOLVENT MODEL"); }
void ADDFCK(PackedView, ConstPackedView, int, BasicVecView<const int>, BasicVecView<const int>) {
    notAvailable("THE SOLVENT MODEL");
}

}  // namespace quorb
