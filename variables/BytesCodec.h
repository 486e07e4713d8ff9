// Raw bytes as hex text: pairs of hex digits of either case, one space or colon allowed
// between two pairs ("0502", "05 02", "05:02"); printed as lowercase pairs without separators.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace variables {

// Throws ValueError for any other text. An empty text is no bytes.
std::vector<std::uint8_t> ParseHexBytes(std::string_view text);

std::string FormatHexBytes(std::span<const std::uint8_t> bytes);

}  // namespace variables
