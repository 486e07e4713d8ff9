#include "JsonLine.h"

namespace cli {

std::string JsonLine(const nlohmann::json& object) {
  // A device's bytes are hex and its texts converted from Windows-1252, so every text is
  // UTF-8 already; replacing keeps a line whole should one not be.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace cli
