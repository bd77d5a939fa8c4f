// What the scan drivers share (the grid and the two reaction paths): keyword values, the restore
// of an interrupted scan, and the end of a scan whose point ran out of time.
#pragma once

#include <string_view>

namespace quorb {

/// The number of a keyword of the form keyword=value, read from the second character after the
/// keyword's literal (the first is the equals sign); 0 when none follows.
double scanKeywordValue(std::string_view literal);

/// The state of an interrupted scan from the restart file ("FOR009"): the variables, the
/// optimiser's saved state (for the optimiser itself to restore again) and the scan's own records.
/// optimiserTime  out: CPU seconds the interrupted job had used (whole millions of the operator
///                stop removed)
/// heat           out: the heat of formation (kcal/mol) the dump holds
void restoreScan(double& optimiserTime, double& heat);

/// True when the optimisation of the point ended for lack of time (its restart dump written, code
/// -1): then the listing says where the scan stopped and the caller ends the job at once, so that
/// the restart file keeps the interrupted point.
/// scan   in: the scan's name for the line ("GRID", "PATH")
/// point  in: the number of the interrupted point
bool scanTimedOut(std::string_view scan, int point);

/// The archive of the job ("FOR012", opened as the final results open it) with the scan's header:
/// its title, the kind of table, the keyword and text lines and the CPU time spent optimising.
/// Returns the archive's channel.
int openScanArchive(std::string_view title, std::string_view table, double optimiserTime);

/// Stops the run with a restart file whose records do not fit the scan of this job.
[[noreturn]] void scanRestartDoesNotFit(std::string_view scan);

}  // namespace quorb
