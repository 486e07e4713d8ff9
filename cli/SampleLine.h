// One sample of a watch as it is printed, in the format the options chose.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "CliClient.h"
#include "CliOptions.h"
#include "TransferOutcome.h"

namespace cli {

// The local wall-clock time, ISO-8601 with milliseconds and the offset from UTC.
std::string LocalTime(std::chrono::system_clock::time_point when);

// Prints one sample of a raw address and flushes: a success on out, a failure on err in text
// form (as read says it) and on out in csv and jsonl, with its status and reason.
void PrintSample(const CliOptions& options, const std::string& time, const plant::TransferOutcome& outcome,
                 std::chrono::microseconds latency, std::ostream& out, std::ostream& err);

}  // namespace cli
