// The checks of the values a device and a variable are given, wherever they came from.
#pragma once

#include <string>
#include <string_view>

#include "DeviceKeys.h"

namespace config {

// The text in double quotes, with a quote or a backslash escaped and control characters as
// text::Printable shows them, so that a message shows exactly what was given and never writes
// a control character to a terminal.
std::string Quoted(std::string_view text);

// What is wrong with a value of the key; "" when nothing is.
std::string ValueProblem(const DeviceKey& key, const std::string& value);

// What is wrong with the name of a variable or a device; "" when nothing is. A name is not
// empty and holds ASCII letters, digits, '.', '_', '-', '[' and ']'.
std::string NameProblem(std::string_view name);

}  // namespace config
