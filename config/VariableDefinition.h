// One variable of the plant: where it lies on which device, and its type.
#pragma once

#include <cstdint>
#include <string>

#include "VariableType.h"

namespace config {

struct VariableDefinition {
  std::string name;    // letters, digits, '.', '_', '-', '[', ']'; case-sensitive
  std::string device;  // the name of its device; "" for the default device
  std::uint32_t port = 801;
  std::uint32_t group = 16416;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;  // in bytes; the type's fixed length, or the one given or defaulted
  const variables::TypeInfo* type = nullptr;
  // Where it was defined: "/home/me/.config/quendal/quendal.toml:12", "/home/me/tags.csv:4",
  // "built in", or "command line" for a raw address.
  std::string source;
};

}  // namespace config
