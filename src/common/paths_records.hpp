// Progress records of the reaction-path and grid drivers. The drivers own them; the restart dump
// of the default optimiser saves and restores them as they stand, so an interrupted scan resumes
// at the point it was working on.
#pragma once

#include <cstdint>

#include "arrays.hpp"
#include "limits.hpp"

namespace quorb {

// Listed-point path: the variables and coordinate values of the last three points (row 1 oldest).
struct AlparmRecord {
    Mat<double, 3, MAX_VARIABLES> recentPathVariables;
    double recentPathValue1 = 0.0;
    double recentPathValue2 = 0.0;
    double recentPathValue3 = 0.0;
    std::int32_t pathPointIndex = 0;  // the next path point
};
inline AlparmRecord ALPARM{};

// Fixed-step path: the next point, the coordinate at the point being optimised, the heats done.
struct KloopRecord {
    std::int32_t pathStepIndex = 0;
};
inline KloopRecord KLOOP{};

struct PparamRecord {
    double pathStepValue = 0.0;
};
inline PparamRecord PPARAM{};

constexpr int MAX_PATH_STEPS = 200;

struct ProficRecord {
    Vec<double, MAX_PATH_STEPS> pathStepHeat;  // kcal/mol, elements 1..pathStepIndex used
};
inline ProficRecord PROFIC{};

// Two-coordinate grid: counters, current coordinate values, heats of the points done.
struct IjlpRecord {
    std::int32_t gridPointsDone = 0;
    std::int32_t gridRow = 0;
    std::int32_t gridColumn = 0;
    std::int32_t gridColumnStart = 0;
    std::int32_t gridScanDirection = 0;
};
inline IjlpRecord IJLP{};

struct GparamRecord {
    double gridValue1 = 0.0;
    double gridValue2 = 0.0;
};
inline GparamRecord GPARAM{};

constexpr int MAX_GRID_POINTS = 529;  // 23 x 23

struct SurfRecord {
    Vec<double, MAX_GRID_POINTS> gridHeat;  // kcal/mol, elements 1..gridPointsDone used
};
inline SurfRecord SURF{};

}  // namespace quorb
