// The watch command of quendal-cli: the variables read again and again on a fixed schedule,
// over one kept-alive connection per device, one line a sample, and a summary at the end.
#pragma once

#include <ostream>

#include "CliOptions.h"
#include "SelectedVariables.h"
#include "Settings.h"

namespace cli {

// Watches until options.count samples are done or SIGINT arrives (the handler is installed
// here), then writes the summary on err. Returns kExitOk when every sample succeeded,
// kExitFailed otherwise or when no device can be reached at the start. Never throws.
int RunWatch(const CliOptions& options, const config::Settings& settings, const SelectedVariables& selected,
             std::ostream& out, std::ostream& err);

}  // namespace cli
