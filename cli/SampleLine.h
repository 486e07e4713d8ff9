// One sample of a watch as it is printed, in the format the options chose.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "CliClient.h"
#include "CliOptions.h"
#include "LocalTime.h"

namespace cli {

// Prints one sample and flushes: a success (status empty) on out, a failure on err in text
// form and on out in csv and jsonl, with its status and reason.
void PrintSample(const CliOptions& options, const std::string& time, const std::string& status,
                 const ReadResult& result, const std::string& reason, std::chrono::microseconds latency,
                 std::ostream& out, std::ostream& err);

}  // namespace cli
