/*
 * Runs FLEPO on a four-variable sum of absolute values and prints selected listing lines, the
 * optimiser's message code and the number of evaluations; it asserts nothing, so the output is for
 * reading.
 */
#include <gtest/gtest.h>
#include <iostream>
#include "model_surface.hpp"
namespace quorb::test {
TEST_F(ModelSurface, DebugV) {
    Surface s;
    s.n = 4;
    s.heat = [](const std::vector<double>& x) {
        return 3.0 * std::abs(x[0] - 1.0) + 2.0 * std::abs(x[1] + 1.0) + std::abs(x[2] - 0.5) + std::abs(x[3]);
    };
    s.gradient = [](const std::vector<double>& x) {
        // Away from a kink the slope keeps its full size however near the minimum: (3, 2, 1, 1) at
        // the start, zero only exactly at (1, -1, 0.5, 0).
        const auto sign = [](double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; };
        return std::vector<double>{3.0 * sign(x[0] - 1.0), 2.0 * sign(x[1] + 1.0), sign(x[2] - 0.5), sign(x[3] - 0.0)};
    };
    startModelJob("FLEPO", s);
    Vec<double, MAX_VARIABLES> x; double st[4]={3,2,2.5,1.7};
    for (int i=1;i<=4;++i) x(i)=st[i-1];
    double heat=0; FLEPO(x, 4, heat);
    for (auto& l : listing().memoryLines()) if (l.find("CYCLE")!=std::string::npos || l.find("TEST")!=std::string::npos|| l.find("FUNCTION")!=std::string::npos || l.find("GRAD ")!=std::string::npos|| l.find("XPARAM")!=std::string::npos) std::cout << l << "\n";
    std::cout << "code " << MESAGE.optimiserMessage << " calls " << recorder().calls.size() << "\n";
}
}
