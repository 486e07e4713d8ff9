// Everything a run works with: the devices, each with its resolved settings (RunSettings), and
// the variables, the three built-in ones first and then those of the settings file in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "RunSettings.h"
#include "VariableDefinition.h"

namespace config {

struct Settings {
  std::string file;                  // the settings file that was read; "" when there was none
  std::vector<RunSettings> devices;  // devices[0] is the default device (name "")
  std::string selected;              // the device --device or QUENDAL_DEVICE chose; "" for the default
  std::vector<VariableDefinition> variables;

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
// apply to the selected device. Throws SettingsError naming file, line and column.
Settings ResolveSettings(const CommandLineSettings& commandLine);

}  // namespace config
