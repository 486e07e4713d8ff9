/*
 * Reads decimal text digit by digit; the signed form strips its sign and hands the digits to the
 * unsigned one, which also deals with trailing whitespace.
 */
#include "Decimal.h"

#include "Trim.h"

namespace device {

std::optional<std::uint32_t> ParseUnsigned32(std::string_view text) {
  text = text::TrimmedXmlSpace(text);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value never exceeds 42,949,672,959 and the 64-bit sum cannot
    // wrap.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> ParseXsdUnsignedInt(std::string_view text) {
  while (!text.empty() && text::IsXmlSpace(text.front())) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const char sign = text.front();
  if (sign != '+' && sign != '-') return ParseUnsigned32(text);
  text.remove_prefix(1);
  // After a sign the digits follow at once: "+ 1" is no number.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const std::optional<std::uint32_t> value = ParseUnsigned32(text);
  // A nullopt also differs from 0, so a minus before an overflowing number is refused too.
  if (sign == '-' && value != 0u) return std::nullopt;
  return value;
}

}  // namespace device
