// The low size bytes of a value in either byte order, and back.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace variables {

inline std::vector<std::uint8_t> StoreBits(std::uint64_t bits, std::uint32_t size, std::endian order) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    const std::uint32_t at = order == std::endian::little ? i : size - 1 - i;
    bytes[at] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  return bytes;
}

// bytes holds at least size bytes.
inline std::uint64_t LoadBits(std::span<const std::uint8_t> bytes, std::uint32_t size, std::endian order) {
  std::uint64_t bits = 0;
  for (std::uint32_t i = 0; i < size; ++i) {
    const std::uint32_t at = order == std::endian::little ? i : size - 1 - i;
    bits |= std::uint64_t{bytes[at]} << (8 * i);
  }
  return bits;
}

}  // namespace variables
