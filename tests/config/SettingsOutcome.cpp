/*
 * Turns what config::ResolveSettings throws, and the variables in the settings it returns, into
 * plain text, so that a test can compare a whole outcome as one string, with $FILE and $DIR in the
 * expected text filled in.
 */
#include "SettingsOutcome.h"

namespace configtest {

// These lines have the form that DescribeVariables gives, so the two must change together.
const std::string kBuiltIns =
    "Boolean bool device= port=801 group=16416 offset=0 length=1 (built in)\n"
    "Integer int device= port=801 group=16416 offset=1 length=2 (built in)\n"
    "String string device= port=801 group=16416 offset=3 length=81 (built in)\n";

std::string Expand(std::string text, const std::string& file, const std::string& dir) {
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"$FILE", file}, {"$DIR", dir}})
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  return text;
}

std::string ErrorOf(const config::CommandLineSettings& given) {
  try {
    // Settings that resolve give an empty string, so a test that expects acceptance compares with
    // "".
    config::ResolveSettings(given);
    return "";
  } catch (const config::SettingsError& e) {
    return std::string("error: ") + e.what();
  }
}

std::string DescribeVariables(const config::Settings& settings) {
  std::string text;
  for (const config::VariableDefinition& v : settings.variables)
    text += v.name + " " + std::string(v.type ? v.type->name : "?") + " device=" + v.device +
            " port=" + std::to_string(v.port) + " group=" + std::to_string(v.group) +
            " offset=" + std::to_string(v.offset) + " length=" + std::to_string(v.length) + " (" + v.source + ")\n";
  return text;
}

}  // namespace configtest
