// The four keys of a device: its key in the settings file, its environment variable, its
// command-line value and where its value and source live in RunSettings.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "RunSettings.h"

namespace config {

struct DeviceKey {
  const char* key;
  const char* variable;
  std::string RunSettings::*value;
  std::string RunSettings::*source;
  std::optional<std::string> CommandLineSettings::*given;
};

std::span<const DeviceKey> DeviceKeys();

// The key of that name; nullptr when there is none.
const DeviceKey* FindDeviceKey(std::string_view key);

// "endpoint, net-id, namespace-base or ca-file", for a message about an unknown key.
std::string DeviceKeyNames();

}  // namespace config
