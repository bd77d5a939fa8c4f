// The compilations of the lane kernels that the processor can run, for the tests that compare
// them: the widest it has (AVX-512), AVX2 and the portable one.
#pragma once

#include <gtest/gtest.h>

#include "numeric/lanes.hpp"

namespace quorb::test {

// Runs body once with each form the processor runs, widest first, inside a trace of its name;
// the flags are put back afterwards.
template <class Body>
void forEachLaneForm(Body&& body) {
    struct Form {
        const char* name;
        bool narrowOnly, wideAtMost;
        bool available;
    };
    const Form forms[] = {{"AVX-512 kernels", false, false, widestLanes()},
                          {"AVX2 kernels", false, true, wideLanes()},
                          {"portable kernels", true, false, true}};
    for (const Form& f : forms) {
        if (!f.available) continue;
        SCOPED_TRACE(f.name);
        narrowLanesOnly = f.narrowOnly;
        wideLanesAtMost = f.wideAtMost;
        body();
        narrowLanesOnly = false;
        wideLanesAtMost = false;
    }
}

}  // namespace quorb::test
