// Everything a run works with: the devices, each with its resolved settings (RunSettings), and
// the variables, the three built-in ones first and then those of the settings file in order.
//
// The settings file is TOML. Its top-level keys endpoint, net-id, namespace-base and ca-file
// describe the default device; a table [devices.NAME] holds the same keys for one more device
// (a key it leaves out has its build default). [variables] maps a name to an inline table
// { device, port, group, offset, type, length } (offset and type required), or
// variables = "FILE.csv" imports a tag list (CsvTagList.h) from a path relative to the file.
//
// The built-in variables Boolean (bool at offset 0), Integer (int at offset 1) and String
// (string of 81 bytes at offset 3), in port 801, group 16416, are the dialog's and belong to
// every device: ResolveSettings puts them on the selected device, with source "built in". A
// caller that reads one on another device copies it and sets its device. No file may define a
// variable of their names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "BadSetting.h"
#include "RunSettings.h"
#include "VariableDefinition.h"

namespace config {

struct Settings {
  std::string file;                  // the settings file that was read; "" when there was none
  std::vector<RunSettings> devices;  // devices[0] is the default device (name "")
  std::string selected;              // the device --device or QUENDAL_DEVICE chose; "" for the default
  std::vector<VariableDefinition> variables;
  // What the programs print as "PROGRAM: warning: ..." before they go on: a leftover
  // quendal.conf that is no longer read.
  std::vector<std::string> warnings;
  // With BadValues::kKeep, every refused value of a device's key, in the order they were
  // checked (the file, the environment, the command line); the value stands in the device.
  std::vector<BadSetting> bad;

  // The device of that name ("" the default one). Throws SettingsError that lists the names defined.
  const RunSettings& Device(std::string_view name) const;
  const RunSettings& SelectedDevice() const { return Device(selected); }
  // The variable of that name; nullptr when there is none.
  const VariableDefinition* FindVariable(std::string_view name) const;
  // The defined name closest to name (edit distance), for "did you mean"; "" when none is near.
  std::string ClosestVariable(std::string_view name) const;
};

// Resolves the whole of the settings: the file (--config, else QUENDAL_CONFIG, else
// SettingsFilePath()), with every device's keys; the environment and the command line then
// apply to the selected device (--device, else QUENDAL_DEVICE, else the default one). A file
// named by --config or QUENDAL_CONFIG must exist; the one looked for by default need not.
// Throws SettingsError naming file, line and column; with BadValues::kKeep, a refused value of
// a device's key is kept in bad instead, and only what leaves no setting to show throws.
Settings ResolveSettings(const CommandLineSettings& commandLine, BadValues badValues = BadValues::kThrow);

}  // namespace config
