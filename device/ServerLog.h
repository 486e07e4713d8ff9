// The device's log on stderr: one line per event, each stamped with the time in UTC.
#pragma once

#include <chrono>
#include <string>

namespace device {

// 2026-01-31T23:59:59.123Z: UTC to the millisecond, so that lines of devices on machines in
// other time zones compare.
std::string LogTimestamp(std::chrono::system_clock::time_point when);
std::string LogTimestamp();

// Queued for stderr (LogQueue), one write(2) per line: lines of concurrent connections never
// interleave, and a stderr that blocks never holds up the caller.
void WriteLogLine(std::string line);
// Waits at most within for the queued lines to reach stderr: before the program ends.
bool FlushLog(std::chrono::milliseconds within);

}  // namespace device
