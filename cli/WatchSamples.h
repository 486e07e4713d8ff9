// One sample of a watch of named variables, as it is printed: a column or a key for each.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "SelectedVariables.h"
#include "TransferOutcome.h"

namespace cli {

// The csv header: time, a column for each variable (its name), latency_ms, status, reason.
void PrintSampleHeader(const SelectedVariables& selected, std::ostream& out);

// Prints one sample and flushes. text: the values as NAME=VALUE on one line of out, each
// failure on err; csv: the values in their columns and the failures, "NAME: ..." joined by
// "; ", in status and reason; jsonl: a values object, and a failures object of NAME:
// {status, reason} when any failed.
void PrintNamedSample(const CliOptions& options, const SelectedVariables& selected, const std::string& time,
                      const std::vector<plant::TransferOutcome>& outcomes, std::chrono::microseconds latency,
                      std::ostream& out, std::ostream& err);

}  // namespace cli
