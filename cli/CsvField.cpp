/*
 * Builds one CSV field, doubling inner quotes: a"b becomes "a""b".
 */
#include "CsvField.h"

namespace cli {

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace cli
