// Response and fitted properties that other folders call.
#pragma once

namespace quorb {

void POLAR();
void ESP();

}  // namespace quorb
