// A value read, as the commands of quendal-cli print it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace cli {

// As read prints it and as its JSON value (true/false, a number, a text; bytes as their hex
// text). shortfall says "delivered N of M bytes" when a bytes read got fewer bytes than its
// length, and is empty otherwise: a text may be shorter by design.
struct ReadResult {
  std::string printed;
  nlohmann::json json;
  std::string shortfall;
};

}  // namespace cli
