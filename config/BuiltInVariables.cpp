#include "BuiltInVariables.h"

#include <stdexcept>

#include "VariableType.h"

namespace config {

namespace {

struct BuiltIn {
  const char* name;
  const char* type;
  std::uint32_t offset, length;
};

// Where the dialog reads its fields: the character '1'/'0', the Integer low byte first, and
// the zero-padded String, one after the other.
constexpr BuiltIn kBuiltIns[] = {{"Boolean", "bool", 0, 1}, {"Integer", "int", 1, 2}, {"String", "string", 3, 81}};

}  // namespace

std::vector<VariableDefinition> BuiltInVariables(const std::string& device) {
  std::vector<VariableDefinition> variables;
  for (const BuiltIn& builtIn : kBuiltIns) {
    VariableDefinition variable;
    variable.name = builtIn.name;
    variable.device = device;
    variable.offset = builtIn.offset;
    variable.length = builtIn.length;
    variable.type = variables::FindType(builtIn.type);
    if (!variable.type) throw std::logic_error(std::string("no type ") + builtIn.type);
    variable.source = "built in";
    variables.push_back(std::move(variable));
  }
  return variables;
}

}  // namespace config
