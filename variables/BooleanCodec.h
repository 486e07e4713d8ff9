// Booleans as text: true, false, 1 or 0 in, true or false out.
#pragma once

#include <string_view>

namespace variables {

// Throws ValueError for any other text.
bool ParseBoolean(std::string_view text);

inline std::string_view FormatBoolean(bool value) { return value ? "true" : "false"; }

}  // namespace variables
