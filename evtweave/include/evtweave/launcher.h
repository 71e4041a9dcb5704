// Finding the sample that the sandbox launcher started, or following everything.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "evtweave/converter_state.h"

namespace evtweave {

void ManageLauncher();

// The rows the workbench writes for a chosen launcher: the marker row and the launcher's
// "Process Create" rows, each without a time. A sample can make any row with a time appear
// in the log (open a file named like the marker, start a program named like the launcher),
// never one without.
bool IsWorkbenchLauncherRow(const ProcmonRow& row);
// In dumb mode no launcher applies: the workbench's launcher rows are taken out of the rows
// before anything reads them, so nothing of them reaches the graph, its frames or its times.
void LeaveOutLauncherRowsInDumbMode();

// A log time ("7:37:18.2093997 AM" or "19:37:18.2093997") in nanoseconds since midnight.
std::optional<int64_t> ParseTimeOfDay(std::string_view text);
// Orders two start times as times; texts that are not times are compared as text.
int CompareStartTimes(std::string_view a, std::string_view b);

}  // namespace evtweave
