// SCHMIT and SCHMIB on a column that is not a number: they must return (the SCF then fails on
// its energy) rather than repeat the Gram-Schmidt pass for ever, as they did.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "electronic/electronic.hpp"

namespace quorb {
namespace {

TEST(SchmibNan, ColumnThatIsNotANumberEndsTheOrthonormalisation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "SCHMIB" : "SCHMIT");
        // Column 2 holds a NaN; columns 1 and 3 are sound.
        std::vector<double> u = {1.0, 0.0, 0.0, nan, 1.0, 0.0, 0.0, 0.0, 1.0};
        if (backwards) {
            SCHMIB(MatView(u.data(), 3, 3), 3);
            // The last column is handled first and is untouched by the others.
            EXPECT_EQ(u[8], 1.0);
        } else {
            SCHMIT(MatView(u.data(), 3, 3), 3);
            EXPECT_EQ(u[0], 1.0);
        }
    }
}

}  // namespace
}  // namespace quorb
