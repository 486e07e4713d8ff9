// The settings a run of quendal or quendal-cli works with. Above the build settings, the
// first that gives a value wins: the command line, the environment (QUENDAL_ENDPOINT_URL,
// QUENDAL_NET_ID, QUENDAL_NAMESPACE_BASE, QUENDAL_CA_FILE; an empty variable counts as
// unset), then the settings file (see SettingsFilePath). Every value is checked once, here.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace config {

// A settings file that cannot be read or holds a malformed line, an unknown key or a bad
// value, or a bad value from anywhere else. what() is one line that names where the value
// came from: the option, the environment variable, or the file and its line.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RunSettings {
  std::string endpoint;       // an http or https URL with a host
  std::string netId;          // not empty
  std::string namespaceBase;  // an http or https URI with a host
  std::string caFile;         // a readable file; "" for none
  // Where each value came from: "command line", "environment QUENDAL_NET_ID",
  // "/home/me/.config/quendal/quendal.conf:3" or "build default".
  std::string endpointSource, netIdSource, namespaceBaseSource, caFileSource;
};

// What the command line gave; unset where it gave nothing.
struct CommandLineSettings {
  std::optional<std::string> endpoint = {}, netId = {}, namespaceBase = {}, caFile = {};
};

// $XDG_CONFIG_HOME/quendal/quendal.conf when that variable holds an absolute path, else
// $HOME/.config/quendal/quendal.conf; "" when neither variable is set.
std::string SettingsFilePath();

// Resolves and checks every value. A missing settings file gives nothing; a relative ca-file
// in it is taken from the file's folder. Throws SettingsError.
RunSettings ResolveRunSettings(const CommandLineSettings& commandLine);

}  // namespace config
