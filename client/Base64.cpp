#include "client/Base64.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// The one alphabet of the process, fixed before any request can run.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr std::uint8_t kOutside = 0xFF;

// The position of every character in the alphabet, kOutside for the others: the same answer
// as searching the alphabet, without the search.
constexpr std::array<std::uint8_t, 256> BuildPositions() {
  std::array<std::uint8_t, 256> positions{};
  positions.fill(kOutside);
  for (std::size_t s = 0; s < kAlphabet.size(); ++s)
    positions[static_cast<unsigned char>(kAlphabet[s])] = static_cast<std::uint8_t>(s);
  return positions;
}
constexpr std::array<std::uint8_t, 256> kPositions = BuildPositions();

inline std::uint8_t Val(char ch) { return kPositions[static_cast<unsigned char>(ch)]; }

}  // namespace

std::string Base64Encode(std::string bytes) {
  const std::size_t n = bytes.size();
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  std::string text;
  text.resize((n + 2) / 3 * 4);
  char* out = text.data();
  std::size_t i = 0;
  // Whole groups of three bytes first, so that the loop tests nothing but its end.
  for (; i + 3 <= n; i += 3) {
    *out++ = kAlphabet[b[i] >> 2];
    *out++ = kAlphabet[((b[i] & 0x03) << 4) | (b[i + 1] >> 4)];
    *out++ = kAlphabet[((b[i + 1] & 0x0F) << 2) | (b[i + 2] >> 6)];
    *out++ = kAlphabet[b[i + 2] & 0x3F];
  }
  if (i < n) {
    const unsigned b1 = i + 1 < n ? b[i + 1] : 0;
    *out++ = kAlphabet[b[i] >> 2];
    *out++ = kAlphabet[((b[i] & 0x03) << 4) | (b1 >> 4)];
    *out++ = i + 1 < n ? kAlphabet[(b1 & 0x0F) << 2] : kPad;
    *out++ = kPad;
  }
  return text;
}

// Every byte is taken modulo 256 (the cast to char), so a character outside the alphabet
// enters the formulas with its 255 and spoils only the bytes it takes part in.
std::string Base64Decode(std::string text) {
  const std::size_t n = text.size();
  const char* t = text.data();
  std::string bytes;
  bytes.resize((n + 3) / 4 * 3);
  char* out = bytes.data();
  for (std::size_t i = 0; i < n; i += 4) {
    const std::uint8_t s0 = Val(t[i]);
    const std::uint8_t s1 = i + 1 < n ? Val(t[i + 1]) : kOutside;
    *out++ = static_cast<char>((s0 << 2) | ((s1 >> 4) & 0x03));
    if (i + 2 >= n || t[i + 2] == kPad) break;
    const std::uint8_t s2 = Val(t[i + 2]);
    *out++ = static_cast<char>((s1 << 4) | ((s2 >> 2) & 0x0F));
    if (i + 3 >= n || t[i + 3] == kPad) break;
    const std::uint8_t s3 = Val(t[i + 3]);
    *out++ = static_cast<char>((s2 << 6) | s3);
  }
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}
