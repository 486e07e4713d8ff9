// The JSON lines that read and watch print for scripts.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace cli {

// One object on one line, without its newline.
std::string JsonLine(const nlohmann::json& object);

}  // namespace cli
