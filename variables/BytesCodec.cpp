/*
 * Reads hex text pair by pair into bytes, throwing where no full pair follows, and writes bytes
 * back as hex.
 */
#include "BytesCodec.h"

#include "HexDigits.h"
#include "VariableType.h"

namespace variables {

std::vector<std::uint8_t> ParseHexBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
  while (at < text.size()) {
    // Skips one separator, but neither before the first byte nor at the very end: "05:" keeps its
    // colon, finds no pair there and throws, as "05::02" does at the second colon.
    if (!bytes.empty() && (text[at] == ' ' || text[at] == ':') && at + 1 < text.size()) ++at;
    const int high = at + 1 < text.size() ? ::text::HexValue(text[at]) : -1;
    const int low = at + 1 < text.size() ? ::text::HexValue(text[at + 1]) : -1;
    if (high < 0 || low < 0) throw ValueError("not hex bytes (pairs of hex digits such as 0502 or 05:02)");
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    at += 2;
  }
  return bytes;
}

std::string FormatHexBytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (std::uint8_t byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

}  // namespace variables
