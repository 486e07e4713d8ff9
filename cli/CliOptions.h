// The command line of quendal-cli: what to do, on which variables or where, and the values to
// write, checked before anything is sent. ParseCommandLine throws UsageError for a command
// line that cannot be carried out; what needs the settings (the names of variables, the
// values of a named write) is checked once they are resolved (SelectedVariables.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ComTypes.h"
#include "RunSettings.h"
#include "UsageError.h"
#include "VariableType.h"

namespace cli {

enum class CliCommand { kHelp, kVersion, kConfig, kList, kRead, kWrite, kWatch };
// How the commands print: for a person, or one record a line for scripts.
enum class CliFormat { kText, kCsv, kJsonl };
// What list prints: everything, or only the names of variables, devices or types (for completion).
enum class ListWhat { kAll, kNames, kDevices, kTypes };

struct CliOptions {
  CliCommand command = CliCommand::kHelp;
  // The run-time settings as the command line gives them (--config and --device too).
  config::CommandLineSettings given;

  // read and watch: the variables named; write: the names before "=", values[i] after it.
  std::vector<std::string> names;
  std::vector<std::string> values;

  // A raw address, when no name is given: the offset is required then.
  std::optional<ULONG> offset;
  ULONG port = 801;
  ULONG group = 16416;
  ULONG length = 0;
  const variables::TypeInfo* type = nullptr;
  std::string rawText;                 // a raw write's --value
  std::vector<std::uint8_t> rawValue;  // its bytes, as EncodeValue made them

  // The connector's exchange limit in milliseconds; unset keeps the connector's own.
  std::optional<long> timeoutMs;
  bool insecure = false;     // --insecure: no certificate or host-name checks
  bool verbose = false;      // --verbose: every exchange as it went, on stderr
  unsigned retries = 0;      // --retry N: a failed exchange tried again up to N times
  bool retryWrites = false;  // --retry-writes: a Write too that may have reached the device
  CliFormat format = CliFormat::kText;
  ListWhat listWhat = ListWhat::kAll;

  // watch: the time from one sample's slot to the next, how many samples (0 for no end), and
  // whether only values that differ from the last printed one are printed.
  long intervalMs = 1000;
  ULONG count = 0;
  bool changesOnly = false;

  bool Named() const { return !names.empty(); }
};

// argv[0] is the program name and is not looked at. Throws UsageError.
CliOptions ParseCommandLine(int argc, const char* const* argv);

}  // namespace cli
