// The watch command of quendal-cli: one variable read again and again on a fixed schedule
// through one client, one line a sample, and a summary at the end.
#pragma once

#include <ostream>

#include "CliOptions.h"

namespace cli {

// Watches until options.count samples are done or SIGINT arrives (the handler is installed
// here), then writes the summary on err. Returns kExitOk when every sample succeeded,
// kExitFailed otherwise or when the client cannot connect. Never throws.
int RunWatch(const CliOptions& options, std::ostream& out, std::ostream& err);

}  // namespace cli
