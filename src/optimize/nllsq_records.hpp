// Records of the gradient-norm least-squares optimiser (NLLSQ), its line search (LOCMIN) and its
// restart dump (PARSAV); no other subsystem reads them. The factors Q and R themselves live in
// NLLCOM (common/optimiser_records.hpp).
#pragma once

#include "common/arrays.hpp"
#include "common/limits.hpp"

namespace quorb {

// The optimiser's state from cycle to cycle; the restart dump writes and reads it whole.
struct Nllco2Record {
    double nllsqSavedReal1 = 0.0;  // reserved: only written to and read from the restart file
    double searchStepScale = 0.0;  // step scale handed to the line search; on return the step taken
    double sumOfSquares = 0.0;     // gradient . gradient at the current point
    double workVectorNorm = 0.0;   // Euclidean length of the last search direction
    Vec<double, 2> nllsqSavedReal2;               // reserved, as nllsqSavedReal1
    Vec<double, MAX_VARIABLES> gradientVector;    // gradient at the current point, kcal/mol per unit
    Vec<double, MAX_VARIABLES> savedVariables;    // variables at the start of the line search and at a dump
    int savedScfCount = 0;        // NUMSCF.scfCount at the dump
    int cycleCount = 0;           // cycles done
    int cyclesSinceSideStep = 0;
    int sideStepDirection = 1;    // index k of the last side-step direction
    int savedFunctionCalls = 0;   // NLLSQI.functionCallCount at the dump
    Vec<int, 2> nllsqSavedInteger;  // reserved, as nllsqSavedReal1
};
inline Nllco2Record NLLCO2{};

struct NllsqiRecord {
    int functionCallCount = 0;  // energy-and-gradient evaluations so far
};
inline NllsqiRecord NLLSQI{};

// Values the restart dump carries along unchanged: zeros, or what a restore read.
struct ValvarRecord {
    Vec<double, MAX_VARIABLES> values;
};
inline ValvarRecord VALVAR{};

}  // namespace quorb
