// Exit codes of quendal-cli.
#pragma once

namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the connection or the transfer failed
constexpr int kExitUsage = 2;

}  // namespace cli
