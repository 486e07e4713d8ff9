// A value of a device's key that its check refused, kept rather than thrown when the caller
// wants to see every setting (quendal-cli config) before it gives up.
#pragma once

#include <string>

namespace config {

struct BadSetting {
  std::string device;   // the device's name; "" for the default device
  std::string key;      // "endpoint", "net-id", "namespace-base" or "ca-file"
  std::string source;   // as RunSettings keeps it: "command line", "/path/quendal.toml:3", ...
  std::string problem;  // what the check says is wrong with the value
  std::string message;  // the one line a run that stops here prints: where, key and problem
};

// Whether a bad value of a device's key ends the resolution or is kept in Settings::bad.
enum class BadValues { kThrow, kKeep };

}  // namespace config
