// The gradient criterion of the gradient-norm optimisers from the keywords.
#pragma once

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/services.hpp"

namespace quorb {

/// The number after "GNORM" in place of the given default; a value below 0.01 without " LET" is
/// raised to 0.01 with a line saying so.
inline double gnormCriterion(double defaultValue) {
    if (!keyword("GNORM")) return defaultValue;
    const double value = READA(KEYWRD.keywords.view(), keywordAt("GNORM"));
    if (value < 0.01 && !keyword(" LET")) {
        listing().line("");
        listing().line("  GNORM HAS BEEN SET TOO LOW, RESET TO 0.01");
        return 0.01;
    }
    return value;
}

}  // namespace quorb
