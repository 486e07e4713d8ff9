// The command line of quendal-trend: the names of the variables, the schedule, the history and
// the settings options the other programs take.
#pragma once

#include <QStringList>
#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trend {

// A command line that cannot be run; what() is one line that names the option.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TrendOptions {
  bool help = false;
  bool version = false;
  std::vector<std::string> names;
  std::chrono::milliseconds interval{1000};
  std::size_t historySamples = 3600;  // an hour at the interval unless --history says
  std::optional<std::string> configFile, device, endpoint, netId, caFile;
  std::optional<long> timeoutMs;
  bool insecure = false;
};

// The history is at most this many samples, so that a mistyped --history cannot take the
// machine's memory: ten million is more than a day at 10 ms.
inline constexpr std::size_t kMostHistorySamples = 10'000'000;
// The shortest interval, as the watch's.
inline constexpr std::chrono::milliseconds kShortestInterval{10};

// arguments as QCoreApplication::arguments() gives them (the program first). Throws UsageError.
TrendOptions ParseTrendOptions(const QStringList& arguments);

// What --help prints.
QString TrendHelp();

}  // namespace trend
