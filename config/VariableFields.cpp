/*
 * Builds a VariableDefinition from optional fields and stops at the first problem. The order
 * matters: the type comes before the length, whose check and default depend on it, and offset and
 * length come before the test of the last byte. Each error names the field at fault, or "" when a
 * needed field is missing, so that the caller can place it.
 */
#include "VariableFields.h"

#include <algorithm>
#include <limits>

#include "SettingsValues.h"
#include "VariableType.h"

namespace config {

namespace {

// Held in 64 bits, so that a value is compared before it is narrowed.
constexpr std::int64_t kMaxAddress = std::numeric_limits<std::uint32_t>::max();

std::uint32_t Address(const char* field, const std::optional<std::int64_t>& value, std::uint32_t fallback,
                      const std::string& prefix) {
  if (!value) return fallback;
  if (*value < 0 || *value > kMaxAddress)
    throw VariableFieldError(field, prefix + field + ": " + std::to_string(*value) + " is out of range (0 to " +
                                        std::to_string(kMaxAddress) + ")");
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

std::string DeviceNameList(const std::vector<std::string>& devices) {
  std::string list;
  for (const std::string& device : devices)
    if (!device.empty()) list += (list.empty() ? "" : ", ") + device;
  return list.empty() ? "none" : list;
}

VariableDefinition MakeVariable(const VariableFields& fields, const std::vector<std::string>& devices,
                                std::string source) {
  if (const std::string problem = NameProblem(fields.name); !problem.empty())
    throw VariableFieldError("name", "variable: " + problem);
  const std::string prefix = "variable " + Quoted(fields.name) + ": ";
  VariableDefinition variable;
  variable.name = fields.name;
  variable.source = std::move(source);
  if (!fields.type) throw VariableFieldError("", prefix + "no type (" + variables::TypeNames() + ")");
  variable.type = variables::FindType(*fields.type);
  if (!variable.type)
    throw VariableFieldError(
        "type", prefix + "type: unknown type " + Quoted(*fields.type) + " (" + variables::TypeNames() + ")");
  if (!fields.offset) throw VariableFieldError("", prefix + "no offset");
  // variable.port and variable.group still hold the struct's defaults here, so a missing port
  // gives 801 and a missing group 16416.
  variable.port = Address("port", fields.port, variable.port, prefix);
  variable.group = Address("group", fields.group, variable.group, prefix);
  variable.offset = Address("offset", fields.offset, 0, prefix);
  if (fields.length) {
    variable.length = Address("length", fields.length, 0, prefix);
    if (variable.length == 0) throw VariableFieldError("length", prefix + "length: must be at least 1");
    if (const std::string problem = variables::LengthProblem(*variable.type, variable.length); !problem.empty())
      throw VariableFieldError("length", prefix + "length: " + problem);
  } else {
    // A fixedLength of 0 means that the type has none; when defaultLength is 0 too, the length
    // must be given.
    variable.length = variable.type->fixedLength ? variable.type->fixedLength : variable.type->defaultLength;
    if (variable.length == 0)
      throw VariableFieldError("", prefix + "a " + std::string(variable.type->name) + " variable needs a length");
  }
  // The last byte is offset + length - 1: offset 4294967295 fits with length 1 and is refused with
  // length 2. The sum is made in 64 bits because it would wrap in 32, and length is at least 1 by
  // now.
  if (std::uint64_t{variable.offset} + variable.length - 1 > static_cast<std::uint64_t>(kMaxAddress))
    throw VariableFieldError("offset", prefix + "offset " + std::to_string(variable.offset) + " and length " +
                                           std::to_string(variable.length) + " reach past the 32-bit address space");
  if (fields.device && !fields.device->empty()) {
    if (std::find(devices.begin(), devices.end(), *fields.device) == devices.end())
      throw VariableFieldError("device", prefix + "device " + Quoted(*fields.device) +
                                             " is not defined (devices: " + DeviceNameList(devices) + ")");
    variable.device = *fields.device;
  }
  return variable;
}

}  // namespace config
