// read and write of quendal-cli: every variable once, the devices at once, one kept-alive
// connection each.
#pragma once

#include <ostream>

#include "CliOptions.h"
#include "LinkOptions.h"
#include "SelectedVariables.h"
#include "Settings.h"
#include "TransferOutcome.h"

namespace cli {

// How the options want the links made.
plant::LinkOptions LinkOptionsOf(const CliOptions& options);

// The notes of the failures that were tried again, on err, for the variable's name when it has one.
void PrintRetries(const SelectedVariables& selected, const plant::TransferOutcome& outcome, std::ostream& err);

// Prints the values read (or nothing for a write, in text) on out, each failure on err.
// Returns the exit status: 1 when any variable failed.
int RunTransfer(const CliOptions& options, const config::Settings& settings, const SelectedVariables& selected,
                std::ostream& out, std::ostream& err);

}  // namespace cli
