#include "ExpositionText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace exporter {
namespace {

std::string Escape(std::string_view text, bool quotes) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '"' && quotes) {
      escaped += "\\\"";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string EscapeLabelValue(std::string_view value) { return Escape(value, true); }

std::string EscapeHelpText(std::string_view text) { return Escape(text, false); }

std::string SampleValueText(std::string_view text) {
  if (text == "true") return "1";
  if (text == "false") return "0";
  if (text == "nan" || text == "-nan") return "NaN";
  if (text == "inf" || text == "+inf") return "+Inf";
  if (text == "-inf") return "-Inf";
  // Whatever the codecs print for a number parses as a double; the text itself goes out, so
  // that no digit of a large integer is rounded away.
  double parsed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || ec != std::errc() || stop != end) return "";
  return std::string(text);
}

std::string SampleValueOf(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return ec == std::errc() ? std::string(buffer.data(), end) : "NaN";
}

}  // namespace exporter
