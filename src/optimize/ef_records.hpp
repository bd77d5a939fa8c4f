// Records of the eigenvector-following optimiser (EF and the routines it calls): OPTEF, the state
// of the search that the step, the mode following, the Hessian update and print and the restart
// dump share; TIMEX, the CPU time of the runs before a restart; and the options and counters of
// one search, which EFSTR sets at the start of every call of EF; and the line layout of their
// printed vectors. Nothing outside this folder reads them.
#pragma once

#include <algorithm>
#include <string>

#include "common/arrays.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/limits.hpp"

namespace quorb {

struct OptefRecord {
    Vec<double, MAX_VARIABLES> efPreviousGradient;  // gradient at the start of the current cycle
    Vec<double, MAX_VARIABLES> efStep;              // the last step in the variables (FORMD)
    Vec<double, MAX_VARIABLES> followedMode;        // eigenvector of the mode followed (OVERLP)
    Mat<double, MAX_VARIABLES, MAX_VARIABLES> hessianEigenvectors;  // column k = eigenvector k
    double stepLength = 0.0;       // length of efStep (Angstrom or radian)
    double ratioMinimum = 0.0;     // " RMIN=": lowest accepted actual / predicted change (TS)
    double ratioMaximum = 0.0;     // " RMAX=": highest accepted ratio (TS)
    double overlapMinimum = 0.0;   // " OMIN=": smallest accepted overlap of the followed mode
    double lambdaMinimised = 0.0;  // shift of the minimised modes of the last step
    double lambdaMaximised = 0.0;  // shift of the followed mode of the last step
    double stepScale = 1.0;        // factor the last step was scaled by to fit the trust radius
    int followedModeNumber = 0;    // " MODE=": mode followed, 1-based in ascending eigenvalues; 0 none
    int stepCount = 0;             // steps taken in the search; an undo takes one back
    int transitionStateSearch = 0;  // 1 for a transition-state search, 0 for a minimum
    int printLevel = 0;             // " PRNT=": 0 to 5
};
inline OptefRecord OPTEF{};

struct TimexRecord {
    double restartTimeOffset = 0.0;  // seconds; each restore subtracts the CPU time of the dump
};
inline TimexRecord TIMEX{};

constexpr int EF_DUMP_WORDS = 9;

// The options of one search (keywords and defaults in EFSTR).
struct EfOptions {
    double trustRadius = 0.2;          // " DMAX=": the trust radius, adapted from cycle to cycle
    double minimumTrustRadius = 0.001;  // " DDMIN="
    double maximumTrustRadius = 0.5;    // " DDMAX="
    double gradientCutoff = 1.0;        // " PREC", " GNORM=": kcal/mol per Angstrom or radian
    int maximumSteps = 100;             // " CYCLES="
    int recalculationInterval = 999999;  // " RECALC=": steps between Hessian recalculations
    int hessianOption = 0;              // " HESS=": 0 diagonal, 1 one-sided, 2 from the dump,
                                        // 3 two-sided, 4 one-sided continuing a dump
    int updateOption = 2;               // " IUPD=": 0 none, 1 Powell, 2 BFGS
    int hessianStartIndex = 1;          // first variable of the next numerical Hessian; <= 0 none
    bool singleScfJob = false;          // "1SCF"
    bool trustRadiusUpdate = true;      // not " NOUPD"
    bool logWanted = true;              // not "NOLOG"
    bool scaleLongStep = false;         // " RSCAL"
    bool newtonRaphsonFirst = true;     // not " NONR"
    bool gradientNormTest = false;      // " GNMIN"
};

// The counters of one search that EFSTR starts.
struct EfProgress {
    // Word 1 the steps since the Hessian was last computed, word 9 the mode of the next dump;
    // the dump fills in the others.
    Vec<int, EF_DUMP_WORDS> dumpWords;
    int dumpCount = 0;             // periodic dumps so far
    bool dumpJustWritten = false;  // the last cycle ended with a dump
    double previousClock = 0.0;    // seconds of SECOND
    double currentClock = 0.0;
    int& stepsSinceHessian() { return dumpWords(1); }
    int& dumpMode() { return dumpWords(EF_DUMP_WORDS); }
};

// A vector printed 8 values to a line, each F(w, d): the first line begins with `first`, the
// others with `continuation`.
inline void writeValueLines(TextFile& out, const std::string& first, const std::string& continuation,
                            ConstVecView v, int n, int w, int d) {
    constexpr int PER_LINE = 8;
    for (int from = 1; from <= n; from += PER_LINE) {
        std::string text = from == 1 ? first : continuation;
        for (int i = from; i <= std::min(n, from + PER_LINE - 1); ++i) text += F(v(i), w, d);
        out.line(text);
    }
}

}  // namespace quorb
