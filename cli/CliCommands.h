// The read and write commands of quendal-cli: one CSyncClient, one Connect, one transfer.
#pragma once

#include <ostream>

#include "CliOptions.h"

// Exit codes of quendal-cli.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the connection or the transfer failed
constexpr int kExitUsage = 2;

// Carries out options.command (kRead or kWrite). A read prints its value alone on one line
// on out; a failure prints one "quendal-cli: ..." line with the status on err. Returns the
// exit code. Never throws.
int RunTransfer(const CliOptions& options, std::ostream& out, std::ostream& err);
