// Integers of 1 to 8 bytes as text: decimal or 0x hex, a minus sign before either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace variables {

// The two's complement bits of the value, in the low size bytes. Throws ValueError for text
// that is not a number and for a number outside the range, which the message names.
std::uint64_t ParseInteger(std::string_view text, std::uint32_t size, bool isSigned);

// The low size bytes of bits in decimal.
std::string FormatInteger(std::uint64_t bits, std::uint32_t size, bool isSigned);

}  // namespace variables
