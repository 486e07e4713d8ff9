// The dialog's three variables, which every device has (see Settings.h).
#pragma once

#include <string>
#include <vector>

#include "VariableDefinition.h"

namespace config {

// Boolean, Integer and String on that device, with source "built in".
std::vector<VariableDefinition> BuiltInVariables(const std::string& device);

}  // namespace config
