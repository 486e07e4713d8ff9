/*
 * Turns the texts of command-line options into numbers, durations, bytes and Booleans, taking each
 * text whole or not at all. Whatever does not fit goes through Refuse, which throws a UsageError
 * that names the option and quotes the text. The parsers share no state and can be called in any
 * order.
 */
#include "OptionValues.h"

#include <cstdint>
#include <limits>

#include "HexDigits.h"
#include "UsageError.h"

namespace cli {
namespace {

// A hex letter is no decimal digit: 'a' gives 10 in base 16 but -1 in base 10.
int DigitValue(char c, int base) {
  const int value = text::HexValue(c);
  return value < base ? value : -1;
}

}  // namespace

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void Refuse(const std::string& option, const std::string& what, const std::string& text) {
  throw UsageError("--" + option + ": " + what + ": " + Quoted(text));
}

ULONG ParseNumber(const std::string& option, const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const int base = hex ? 16 : 10;
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) Refuse(option, "not a number", text);
  std::uint64_t value = 0;
  for (char c : digits) {
    const int digit = DigitValue(c, base);
    if (digit < 0) Refuse(option, "not a number", text);
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    // Checked after each digit, so value never grows far enough to wrap 64 bits.
    if (value > std::numeric_limits<ULONG>::max()) Refuse(option, "out of range (0 to 4294967295)", text);
  }
  return static_cast<ULONG>(value);
}

long ParseSeconds(const std::string& option, const std::string& text, std::uint64_t minMs) {
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  const auto allDigits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  if (whole.empty() || !allDigits(whole) || !allDigits(fraction) || fraction.size() > 3 ||
      (point != std::string::npos && fraction.empty()))
    Refuse(option, "not a number of seconds", text);
  // Padding on the right turns the fraction into milliseconds: "1.5" gives "500" and so 1500 in
  // all.
  fraction.resize(3, '0');
  constexpr std::uint64_t kMaxMs = std::numeric_limits<std::int32_t>::max();
  const std::string range = "out of range (" + std::to_string(minMs / 1000) + "." +
                            std::string(minMs % 1000 < 100 ? (minMs % 1000 < 10 ? "00" : "0") : "") +
                            std::to_string(minMs % 1000) + " to 2147483.647)";
  // At most ten digits keep stoull and the product below within 64 bits.
  if (whole.size() > 10) Refuse(option, range, text);
  const std::uint64_t ms = std::stoull(whole) * 1000 + std::stoull(fraction);
  if (ms < minMs || ms > kMaxMs) Refuse(option, range, text);
  return static_cast<long>(ms);
}

std::vector<std::uint8_t> ParseHexBytes(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
  while (at < text.size()) {
    // One separator is skipped between bytes only; a leading or trailing one is refused below.
    if (!bytes.empty() && (text[at] == ' ' || text[at] == ':') && at + 1 < text.size()) ++at;
    if (at + 1 >= text.size()) Refuse("value", "not hex bytes (pairs of hex digits such as 0502 or 05:02)", text);
    const int high = text::HexValue(text[at]);
    const int low = text::HexValue(text[at + 1]);
    if (high < 0 || low < 0) Refuse("value", "not hex bytes (pairs of hex digits such as 0502 or 05:02)", text);
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    at += 2;
  }
  return bytes;
}

bool ParseBool(const std::string& text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  // Refuse throws, so no return value is needed after it.
  Refuse("value", "not a Boolean (true, false, 1 or 0)", text);
}

}  // namespace cli
