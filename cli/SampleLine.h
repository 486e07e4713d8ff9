// One sample of a watch as it is printed, in the format the options chose.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "CliClient.h"
#include "CliOptions.h"
#include "LocalTime.h"
#include "TransferOutcome.h"

namespace cli {

// Prints one sample of a raw address and flushes: a success on out, a failure on err in text
// form (as read says it) and on out in csv and jsonl, with its status and reason.
void PrintSample(const CliOptions& options, const std::string& time, const plant::TransferOutcome& outcome,
                 std::chrono::microseconds latency, std::ostream& out, std::ostream& err);

}  // namespace cli
