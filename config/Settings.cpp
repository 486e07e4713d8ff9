/*
 * Resolves the settings in layers: build defaults, the settings file, the environment, then the
 * command line. The file fills in the devices and variables, the selected device is looked up
 * among them, and only that device takes the two upper layers, through Apply, which checks each
 * value and records its source. The built-in variables are added last, since they carry the
 * selected device's name. The lookups on Settings then search the finished lists in order.
 */
#include "Settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "BuiltInVariables.h"
#include "DeviceKeys.h"
#include "QuendalSettings.h"
#include "SettingsValues.h"
#include "TomlSettingsFile.h"
#include "VariableFields.h"

namespace config {

namespace {

namespace fs = std::filesystem;

// An empty variable counts as unset.
std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

// lstat does not follow links, so a dangling link counts as present and ResolveSettings goes on to
// read it rather than quietly using the defaults.
bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Levenshtein distance with a single row of the table: before row i is computed, row[j] holds the
// distance from the first i - 1 characters of a to the first j of b.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, as it is the diagonal neighbour of the next column.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The name stays "", which makes the result usable as the default device when there is no file.
// caFile stays "" too, but still gets a source.
RunSettings BuildDefaults() {
  RunSettings defaults;
  defaults.endpoint = kQuendalEndpointUrl;
  defaults.netId = kQuendalNetId;
  defaults.namespaceBase = kQuendalNamespaceBase;
  for (const DeviceKey& key : DeviceKeys()) defaults.*key.source = "build default";
  return defaults;
}

// The file to read and whether it was asked for by name (then it must exist).
struct FileChoice {
  std::string path;
  bool named = false;
};

FileChoice ChooseFile(const CommandLineSettings& commandLine) {
  if (commandLine.config) {
    if (commandLine.config->empty()) throw SettingsError("--config: must not be empty");
    return {*commandLine.config, true};
  }
  if (std::optional<std::string> file = Environment("QUENDAL_CONFIG")) return {*file, true};
  return {SettingsFilePath(), false};
}

// where names the value in a message, source in RunSettings.
void Apply(const DeviceKey& key, const std::string& value, const std::string& where, const std::string& source,
           RunSettings& device, BadValues badValues, std::vector<BadSetting>& bad) {
  if (const std::string problem = ValueProblem(key, value); !problem.empty()) {
    if (badValues == BadValues::kThrow) throw SettingsError(where + ": " + problem);
    // No return follows: with kKeep the refused value is also stored in the device, so that it can
    // be shown with its source.
    bad.push_back({device.name, key.key, source, problem, where + ": " + problem});
  }
  device.*key.value = value;
  device.*key.source = source;
}

std::string UnknownDevice(const std::vector<RunSettings>& devices, std::string_view name) {
  std::vector<std::string> names;
  for (const RunSettings& device : devices) names.push_back(device.name);
  return "unknown device " + Quoted(name) + " (devices: " + DeviceNameList(names) + ")";
}

}  // namespace

// The reference points into devices and is good only while that list is unchanged.
const RunSettings& Settings::Device(std::string_view name) const {
  for (const RunSettings& device : devices)
    if (device.name == name) return device;
  throw SettingsError(UnknownDevice(devices, name));
}

const VariableDefinition* Settings::FindVariable(std::string_view name) const {
  for (const VariableDefinition& variable : variables)
    if (variable.name == name) return &variable;
  return nullptr;
}

std::string Settings::ClosestVariable(std::string_view name) const {
  const VariableDefinition* closest = nullptr;
  std::size_t best = 0;
  for (const VariableDefinition& variable : variables) {
    const std::size_t distance = EditDistance(name, variable.name);
    if (!closest || distance < best) {
      closest = &variable;
      best = distance;
    }
  }
  // Near: a slip of a few characters, never most of the name.
  const std::size_t near = std::max<std::size_t>(1, std::min<std::size_t>(3, name.size() / 3));
  // "Integre" is 2 edits from "Integer" and 7 / 3 allows 2, so it is suggested; a name of up to
  // five characters allows 1. On a tie the variable defined first wins.
  return closest && best <= near ? closest->name : "";
}

Settings ResolveSettings(const CommandLineSettings& commandLine, BadValues badValues) {
  const RunSettings defaults = BuildDefaults();
  Settings settings;
  const FileChoice choice = ChooseFile(commandLine);
  if (!choice.named && !choice.path.empty()) {
    // Looks beside the default file only, so /home/me/.config/quendal/quendal.toml leads to
    // quendal.conf in the same directory. A file chosen by name gives no such warning.
    const std::string leftover = (fs::path(choice.path).parent_path() / "quendal.conf").string();
    if (Exists(leftover))
      settings.warnings.push_back(leftover + " is not read any more: the settings are now in " + choice.path +
                                  " (TOML)");
  }
  // Lowest first, so that each layer overwrites the one below; each value is checked where
  // it is read, even if a higher layer replaces it, so a bad file is never ignored.
  const std::vector<VariableDefinition> builtIns = BuiltInVariables("");
  if (!choice.path.empty() && (choice.named || Exists(choice.path))) {
    SettingsFileContent content = ReadTomlSettingsFile(choice.path, defaults, builtIns, badValues);
    settings.bad = std::move(content.bad);
    settings.file = choice.path;
    settings.devices = std::move(content.devices);
    settings.variables = std::move(content.variables);
  } else {
    settings.devices.push_back(defaults);
  }

  std::string selectedFrom;
  if (commandLine.device) {
    settings.selected = *commandLine.device;
    selectedFrom = "--device";
  } else if (std::optional<std::string> device = Environment("QUENDAL_DEVICE")) {
    settings.selected = *device;
    selectedFrom = "environment QUENDAL_DEVICE";
  }
  // Without this check, --device "" would select the default device. Environment already treats an
  // empty QUENDAL_DEVICE as unset.
  if (!selectedFrom.empty() && settings.selected.empty()) throw SettingsError(selectedFrom + ": must not be empty");
  // Apply writes through this iterator in both loops below, so devices must not grow or shrink
  // until they are done.
  const auto selected = std::find_if(settings.devices.begin(), settings.devices.end(),
                                     [&](const RunSettings& device) { return device.name == settings.selected; });
  if (selected == settings.devices.end())
    throw SettingsError(selectedFrom + ": " + UnknownDevice(settings.devices, settings.selected));

  for (const DeviceKey& key : DeviceKeys())
    if (std::optional<std::string> value = Environment(key.variable))
      Apply(key, *value, std::string("environment ") + key.variable, std::string("environment ") + key.variable,
            *selected, badValues, settings.bad);
  // Runs after the environment loop so that its values overwrite those; a bad environment value
  // has been thrown or kept by then.
  for (const DeviceKey& key : DeviceKeys())
    if (const std::optional<std::string>& given = commandLine.*key.given)
      Apply(key, *given, std::string("--") + key.key, "command line", *selected, badValues, settings.bad);

  // Built only now that the selection is known, and placed ahead of the file's variables, which
  // keep their order.
  std::vector<VariableDefinition> variables = BuiltInVariables(settings.selected);
  variables.insert(variables.end(), settings.variables.begin(), settings.variables.end());
  settings.variables = std::move(variables);
  return settings;
}

}  // namespace config
