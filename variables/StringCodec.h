// Text variables: UTF-8 on this side, Windows-1252 zero padded on the device.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace variables {

// The length bytes of utf8 in the code page, zero padded. Throws ValueError for a text the
// device would not hold unchanged: a character outside the code page, a zero character (it
// would end the text early) or more characters than length.
std::vector<std::uint8_t> EncodeString(std::string_view utf8, std::uint32_t length);

// The text up to the first zero byte, or all of bytes when there is none.
std::string DecodeString(std::span<const std::uint8_t> bytes);

}  // namespace variables
