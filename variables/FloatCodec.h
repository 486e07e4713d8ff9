// IEEE 754 binary32 and binary64 values as text: the shortest text that reads back to the same
// bits, and the text std::from_chars reads, with nan, inf and -inf.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace variables {

// The bits of the value as a float of size bytes (4 or 8). Throws ValueError for text that is
// not a number and for one beyond the largest finite value; one too close to zero for the
// type becomes a zero of its sign, as any rounding to the nearest value.
std::uint64_t ParseFloat(std::string_view text, std::uint32_t size);

std::string FormatFloat(std::uint64_t bits, std::uint32_t size);

}  // namespace variables
