// The helpers of the scan drivers: keyword values, the restore of an interrupted scan through the
// optimiser's restart dump, and the end of a scan after a time-out.
// Writes GEOVAR (variableValue, on a restore) and what DFPSAV restores. Reads KEYWRD, MESAGE.
#include <cmath>
#include <string>

#include "common/arrays.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "optimize/optimize.hpp"
#include "paths/scan.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

constexpr int DFPSAV_WORDS = 9;
constexpr double OPERATOR_STOP_OFFSET = 1.0E6;  // seconds the operator stop adds to the clock

}  // namespace

double scanKeywordValue(std::string_view literal) {
    const int at = keywordAt(literal);
    if (at == 0) return 0.0;
    return READA(KEYWRD.keywords.view(), at + static_cast<int>(literal.size()) + 1);
}

void restoreScan(double& optimiserTime, double& heat) {
    // The optimiser's own part goes to scratch: the optimiser reads it again on its first call.
    Vec<double, MAX_VARIABLES> trialGradient, lastVariables;
    Vec<int, DFPSAV_WORDS> words;
    Vec<double, DFPSAV_WORDS> values;
    words(DFPSAV_WORDS) = 0;
    DFPSAV(optimiserTime, VecView(GEOVAR.variableValue), VecView(trialGradient), VecView(lastVariables), heat,
           IntView(words), VecView(values));
    optimiserTime = std::fmod(optimiserTime, OPERATOR_STOP_OFFSET);
}

bool scanTimedOut(std::string_view scan, int point) {
    if (MESAGE.optimiserMessage != -1) return false;
    TextFile& out = listing();
    out.line("");
    out.line("");
    out.line(X(10) + std::string(scan) + " STOPPED FOR LACK OF TIME AT POINT" + I(point, 4));
    out.line(X(10) + "THE RESTART FILE HOLDS THAT POINT: RESUME WITH \"RESTART\"");
    return true;
}

int openScanArchive(std::string_view title, std::string_view table, double optimiserTime) {
    const int archiveUnit = openJobArchive();
    TextFile& archive = unit(archiveUnit);
    archive.line(std::string(title));
    archive.line(std::string(table));
    archive.line("");
    WRTTXT(archiveUnit);
    archive.line("");
    archive.line(" TOTAL CPU TIME IN FLEPO : " + F(optimiserTime, 10, 3));
    archive.line("");
    return archiveUnit;
}

void scanRestartDoesNotFit(std::string_view scan) {
    stopWithLines({"", "", X(10) + "THE RESTART FILE DOES NOT FIT THIS " + std::string(scan) + " CALCULATION!",
                   X(10) + "THE KEYWORDS AND THE GEOMETRY MUST BE THOSE OF THE INTERRUPTED JOB"});
}

}  // namespace quorb
