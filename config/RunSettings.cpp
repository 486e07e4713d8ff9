/*
 * Finds the default settings file and narrows the full resolution to one device.
 */
#include "RunSettings.h"

#include <cstdlib>

#include "Settings.h"

namespace config {

std::string SettingsFilePath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/quendal/quendal.toml";
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + "/.config/quendal/quendal.toml";
  return "";
}

RunSettings ResolveRunSettings(const CommandLineSettings& commandLine) {
  // The device is copied out before the temporary Settings that holds it is destroyed.
  return ResolveSettings(commandLine).SelectedDevice();
}

}  // namespace config
