// The command line of quendal-cli: what to do, where, and the value to write, checked in
// full before anything is sent. ParseCommandLine throws UsageError for a command line
// that cannot be carried out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ComTypes.h"
#include "RunSettings.h"
#include "UsageError.h"

namespace cli {

enum class CliCommand { kHelp, kVersion, kConfig, kRead, kWrite, kWatch };
enum class CliType { kBool, kInt, kString, kBytes };
// How read and watch print what they read: for a person, or one record a line for scripts.
enum class CliFormat { kText, kCsv, kJsonl };

struct CliOptions {
  CliCommand command = CliCommand::kHelp;
  // The run-time settings as the command line gives them; the three below are filled from
  // them, the environment and the settings file once resolved (ResolveSettings).
  config::CommandLineSettings given;
  std::string endpoint;
  std::string netId;
  std::string caFile;  // "" for none
  ULONG port = 801;
  ULONG group = 16416;
  ULONG offset = 0;
  ULONG length = 0;
  CliType type = CliType::kBytes;
  // The connector's exchange limit in milliseconds; unset keeps the connector's own.
  std::optional<long> timeoutMs;
  bool insecure = false;  // --insecure: no certificate or host-name checks
  bool verbose = false;   // --verbose: every exchange as it went, on stderr
  CliFormat format = CliFormat::kText;

  // watch: the time from one sample's slot to the next, how many samples (0 for no end), and
  // whether only values that differ from the last printed one are printed.
  long intervalMs = 1000;
  ULONG count = 0;
  bool changesOnly = false;

  // The value of a write, already in the form its typed operation takes.
  bool boolValue = false;
  LONG intValue = 0;
  std::string ansiValue;  // Windows-1252
  std::vector<std::uint8_t> bytesValue;
};

// argv[0] is the program name and is not looked at. Throws UsageError.
CliOptions ParseCommandLine(int argc, const char* const* argv);

// Resolves options.given with the environment and the settings file into endpoint, netId and
// caFile, and returns all the settings in force. Throws SettingsError.
config::RunSettings ResolveSettings(CliOptions& options);

}  // namespace cli
