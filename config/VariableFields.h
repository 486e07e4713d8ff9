// A variable as the settings file or a tag list gives it, field by field, and the one place
// that turns it into a checked VariableDefinition.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "VariableDefinition.h"

namespace config {

struct VariableFields {
  std::string name;
  std::optional<std::string> type = {}, device = {};
  std::optional<std::int64_t> port = {}, group = {}, offset = {}, length = {};
};

// A field that cannot be used. field() names it ("type", "length", ...; "" for the variable
// as a whole), so that the reader can point at it; what() is the whole message.
class VariableFieldError : public std::runtime_error {
 public:
  VariableFieldError(std::string field, const std::string& message)
      : std::runtime_error(message), m_field(std::move(field)) {}
  const std::string& Field() const { return m_field; }

 private:
  std::string m_field;
};

// Checks the fields: the name, a known type, port, group, offset and length in 32 bits, a
// length that fits the type (or the type's default), the last byte inside the 32-bit address
// space, and a device among devices ("" or no device: the default one). Throws
// VariableFieldError.
VariableDefinition MakeVariable(const VariableFields& fields, const std::vector<std::string>& devices,
                                std::string source);

// "press1, press2", or "none" when only the default device is defined.
std::string DeviceNameList(const std::vector<std::string>& devices);

}  // namespace config
