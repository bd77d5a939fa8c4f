// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
#include "properties/properties.hpp"

namespace quorb {

void POLAR() { notAvailable("POLARIZABILITIES (POLAR)"); }

}  // namespace quorb
