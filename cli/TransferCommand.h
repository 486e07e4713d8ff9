// The read and write commands of quendal-cli: one CSyncClient, one Connect, one transfer.
#pragma once

#include <ostream>

#include "CliOptions.h"

namespace cli {

// Carries out options.command (kRead or kWrite). A read prints its value alone on one line
// on out; a failure prints one "quendal-cli: ..." line with the status on err. Returns the
// exit code. Never throws.
int RunTransfer(const CliOptions& options, std::ostream& out, std::ostream& err);

}  // namespace cli
