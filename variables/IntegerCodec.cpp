#include "IntegerCodec.h"

#include <limits>

#include "HexDigits.h"
#include "VariableType.h"

namespace variables {
namespace {

struct Range {
  std::int64_t min;
  std::uint64_t max;
};

Range RangeOf(std::uint32_t size, bool isSigned) {
  const unsigned bits = 8 * size;
  if (isSigned) {
    const std::uint64_t max = (std::uint64_t{1} << (bits - 1)) - 1;
    return {-static_cast<std::int64_t>(max) - 1, max};
  }
  return {0, bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1};
}

[[noreturn]] void OutOfRange(std::uint32_t size, bool isSigned) {
  const Range range = RangeOf(size, isSigned);
  throw ValueError("does not fit in " + std::to_string(size) + (size == 1 ? " byte (" : " bytes (") +
                   std::to_string(range.min) + " to " + std::to_string(range.max) + ")");
}

[[noreturn]] void NotANumber() { throw ValueError("not a number (decimal or 0x hex)"); }

}  // namespace

std::uint64_t ParseInteger(std::string_view text, std::uint32_t size, bool isSigned) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  const int base = hex ? 16 : 10;
  if (text.empty()) NotANumber();
  // A number too large for 64 bits is out of range, not "not a number": every digit is looked at.
  std::uint64_t magnitude = 0;
  bool tooLarge = false;
  for (char c : text) {
    const int digit = ::text::HexValue(c);
    if (digit < 0 || digit >= base) NotANumber();
    const auto d = static_cast<std::uint64_t>(digit);
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / static_cast<std::uint64_t>(base))
      tooLarge = true;
    else
      magnitude = magnitude * static_cast<std::uint64_t>(base) + d;
  }
  if (tooLarge) OutOfRange(size, isSigned);
  const Range range = RangeOf(size, isSigned);
  if (negative) {
    // The magnitude of a signed type's minimum is one more than its maximum.
    const std::uint64_t mostNegative = isSigned ? range.max + 1 : 0;
    if (magnitude > mostNegative) OutOfRange(size, isSigned);
    return ~magnitude + 1;  // two's complement; the caller keeps the low size bytes
  }
  if (magnitude > range.max) OutOfRange(size, isSigned);
  return magnitude;
}

std::string FormatInteger(std::uint64_t bits, std::uint32_t size, bool isSigned) {
  const unsigned shift = 64 - 8 * size;
  if (!isSigned) return std::to_string(bits << shift >> shift);
  // Sign extension: the top bit of the low size bytes moved to the top of 64 bits and back.
  return std::to_string(static_cast<std::int64_t>(bits << shift) >> shift);
}

}  // namespace variables
