// Printers of CPU time: TIMER writes the time between two marked points of a calculation and
// since its first mark; TIMOUT writes a job's computation time in days, hours, minutes and
// seconds. Write to the listing (TIMOUT to the channel given); read and write no record.
#include <cmath>
#include <string>
#include <string_view>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/numconv.hpp"
#include "common/services.hpp"

namespace quorb {

namespace {

constexpr double MARK_ALLOWANCE = 0.026;  // seconds charged to the marks at every call

// Kept for the whole run.
struct TimerState {
    bool firstCall = true;
    double startMark = 0.0;
    double lastMark = 0.0;
};
TimerState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state = TimerState{}; });

bool isBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

void TIMER(std::string_view label) {
    if (state.firstCall) {
        state.startMark = SECOND();
        state.lastMark = state.startMark;
        state.firstCall = false;
    }
    // Deliberate: the allowance goes on the start mark at every call, so the integral time
    // lags by 0.026 s per call.
    state.startMark += MARK_ALLOWANCE;
    const double now = SECOND();
    if (label.find("BEF") == std::string_view::npos && !isBlank(label))
        listing().line("  " + std::string(label) + " INTERVAL:" + F(now - state.lastMark, 7, 2) +
                       " INTEGRAL:" + F(now - state.startMark, 8, 2));
    else
        listing().line(X(40) + "TIME LOST:" + F(now - state.lastMark, 7, 2));
    state.lastMark = now + MARK_ALLOWANCE;
}

void TIMOUT(int unitNumber, double seconds) {
    TextFile& out = unit(unitNumber);
    const std::string head = X(10) + "COMPUTATION TIME = ";
    // Choice: a negative or non-finite time is printed as plain seconds.
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) {
        out.line(head + F(seconds, 7, 3) + " SECONDS");
        return;
    }
    // The parts come from the time rounded to whole milliseconds, so that a time that prints as
    // a whole number of minutes shows 0.000 seconds and never 60.000.
    constexpr double MS_PER_DAY = 86400000.0, MS_PER_HOUR = 3600000.0, MS_PER_MINUTE = 60000.0;
    double rest = std::round(seconds * 1000.0);
    const double dayCount = std::floor(rest / MS_PER_DAY);
    rest -= dayCount * MS_PER_DAY;
    const double hourCount = std::floor(rest / MS_PER_HOUR);
    rest -= hourCount * MS_PER_HOUR;
    const double minuteCount = std::floor(rest / MS_PER_MINUTE);
    rest -= minuteCount * MS_PER_MINUTE;
    const int d = truncateToInt(dayCount);
    const int h = truncateToInt(hourCount);
    const int m = truncateToInt(minuteCount);
    const double s = rest / 1000.0;

    const std::string hoursOn = I(h, 2) + " HOURS " + I(m, 2) + " MINUTES AND " + F(s, 7, 3) + " SECONDS";
    if (d > 1)
        out.line(head + I(d, 2) + " DAYS  " + hoursOn);
    else if (d == 1)
        out.line(head + I(d, 2) + " DAY  " + hoursOn);
    else if (h > 0)
        out.line(head + hoursOn);
    else if (m > 0)
        out.line(head + I(m, 2) + " MINUTES AND " + F(s, 7, 3) + " SECONDS");
    else
        out.line(head + F(s, 7, 3) + " SECONDS");
}

}  // namespace quorb
