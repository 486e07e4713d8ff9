// The settings of one device that a run of quendal or quendal-cli works with. Above the build
// settings, the first that gives a value wins: the command line, the environment
// (QUENDAL_ENDPOINT_URL, QUENDAL_NET_ID, QUENDAL_NAMESPACE_BASE, QUENDAL_CA_FILE; an empty
// variable counts as unset), then the settings file (see Settings.h). The command line and the
// environment apply to the selected device only. Every value is checked once, here.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace config {

// A settings file that cannot be read, is no TOML or holds an unknown key or a bad value, or a
// bad value from anywhere else. what() is one line that names where the value came from: the
// option, the environment variable, or the file with its line and column.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RunSettings {
  std::string name;           // the device's name in the settings file; "" for the default device
  std::string endpoint;       // an http or https URL with a host
  std::string netId;          // not empty
  std::string namespaceBase;  // an http or https URI with a host
  std::string caFile;         // a readable file; "" for none
  // Where each value came from: "command line", "environment QUENDAL_NET_ID",
  // "/home/me/.config/quendal/quendal.toml:3" or "build default".
  std::string endpointSource, netIdSource, namespaceBaseSource, caFileSource;
};

// What the command line gave; unset where it gave nothing.
struct CommandLineSettings {
  std::optional<std::string> endpoint = {}, netId = {}, namespaceBase = {}, caFile = {};
  std::optional<std::string> config = {};  // the settings file to read (--config)
  std::optional<std::string> device = {};  // the device to select (--device)
};

// $XDG_CONFIG_HOME/quendal/quendal.toml when that variable holds an absolute path, else
// $HOME/.config/quendal/quendal.toml; "" when neither variable is set.
std::string SettingsFilePath();

// The selected device of ResolveSettings (Settings.h), for a program that talks to one device.
// Throws SettingsError.
RunSettings ResolveRunSettings(const CommandLineSettings& commandLine);

}  // namespace config
