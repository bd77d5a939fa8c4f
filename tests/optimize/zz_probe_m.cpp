/*
 * Prints the gradient of MNDO water beside central differences for comparison by eye, then the
 * listing; it asserts nothing.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "gradient_fixture.hpp"
namespace quorb { namespace {
using namespace gradtest;
TEST(Probe, Water) {
    zMatrixJob(water(), {}, "MNDO " + TIGHT);
    auto x = variables();
    printf("nvar %zu\n", x.size());
    double heat=0; auto g = gradientAt(x, &heat);
    auto fd = centralDifferences(x, 1e-4);
    printf("heat %.8f\n", heat);
    // Columns: index from 0, variable, gradient, central difference.
    for (size_t i=0;i<x.size();++i) printf("%zu %.6f %.6f %.6f\n", i, x[i], g[i], fd[i]);
    for (auto& l : listing().memoryLines()) printf("%s\n", l.c_str());
}
}}
