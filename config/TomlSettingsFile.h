// The settings file (TOML, see Settings.h): its devices and its variables, each checked and
// each with the file and line it came from.
#pragma once

#include <string>
#include <vector>

#include "BadSetting.h"
#include "RunSettings.h"
#include "VariableDefinition.h"

namespace config {

struct SettingsFileContent {
  std::vector<RunSettings> devices;           // devices[0] is the default device; then the file's order
  std::vector<VariableDefinition> variables;  // in the file's order, a tag list's where it is named
  std::vector<BadSetting> bad;                // with BadValues::kKeep, the refused values of devices' keys
};

// Every device starts from defaults; the file's keys replace them. No variable of the file may
// take the name of one in reserved (the built-in ones). Throws SettingsError
// "PATH:LINE:COLUMN: ..." (for a tag list, "CSV:LINE: ..."); with BadValues::kKeep, a device's
// key whose value its check refuses takes the value all the same and is listed in bad.
SettingsFileContent ReadTomlSettingsFile(const std::string& path, const RunSettings& defaults,
                                         const std::vector<VariableDefinition>& reserved,
                                         BadValues badValues = BadValues::kThrow);

}  // namespace config
