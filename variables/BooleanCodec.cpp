/*
 * Matches the text exactly, so "True" or "1 " throws instead of being read leniently.
 */
#include "BooleanCodec.h"

#include "VariableType.h"

namespace variables {

bool ParseBoolean(std::string_view text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  throw ValueError("not a Boolean (true, false, 1 or 0)");
}

}  // namespace variables
