#include "WireBase64.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "Trim.h"

namespace device {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeReverseTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& value : table) value = kNotInAlphabet;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<std::uint8_t, 256> kReverse = MakeReverseTable();

using Pair = std::array<char, 2>;
constexpr std::array<Pair, 4096> MakePairTable() {
  std::array<Pair, 4096> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return table;
}
constexpr std::array<Pair, 4096> kPairs = MakePairTable();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string text;
  AppendBase64(text, bytes);
  return text;
}

void AppendBase64(std::string& out, std::string_view bytes) {
  const std::size_t start = out.size();
  out.resize(start + Base64Length(bytes.size()));
  char* to = out.data() + start;
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const whole = from + bytes.size() / 3 * 3;
  // Two characters a lookup: a group of three bytes is two halves of twelve bits.
  for (; from != whole; from += 3, to += 4) {
    const std::uint32_t group = std::uint32_t{from[0]} << 16 | std::uint32_t{from[1]} << 8 | from[2];
    std::memcpy(to, kPairs[group >> 12].data(), 2);
    std::memcpy(to + 2, kPairs[group & 0xFFF].data(), 2);
  }
  const std::size_t rest = bytes.size() % 3;
  if (rest > 0) {
    std::uint32_t group = std::uint32_t{from[0]} << 16;
    if (rest == 2) group |= std::uint32_t{from[1]} << 8;
    to[0] = kAlphabet[group >> 18 & 63];
    to[1] = kAlphabet[group >> 12 & 63];
    to[2] = rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
    to[3] = '=';
  }
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  // Written in place and cut to size at the end: whitespace and padding only shorten it.
  std::string bytes(text.size() / 4 * 3, '\0');
  char* out = bytes.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::array<std::uint8_t, 4> group{};
  std::size_t filled = 0;
  std::size_t padding = 0;
  std::size_t i = 0;
  while (i < n) {
    // Whole groups of four from the alphabet, the bulk of any text, need none of the checks
    // below: at a group's start with no padding seen, they decode alike either way.
    if (filled == 0 && padding == 0) {
      while (n - i >= 4) {
        const std::uint8_t a = kReverse[in[i]], b = kReverse[in[i + 1]], c = kReverse[in[i + 2]],
                           d = kReverse[in[i + 3]];
        if ((a | b | c | d) & 0xC0) break;
        const std::uint32_t bits = std::uint32_t{a} << 18 | std::uint32_t{b} << 12 | std::uint32_t{c} << 6 | d;
        out[0] = static_cast<char>(bits >> 16);
        out[1] = static_cast<char>(bits >> 8 & 0xFF);
        out[2] = static_cast<char>(bits & 0xFF);
        out += 3;
        i += 4;
      }
      if (i == n) break;
    }
    const char c = static_cast<char>(in[i++]);
    if (text::IsXmlSpace(c)) continue;
    // Nothing but whitespace may follow the group that carried the padding.
    if (padding > 0 && filled == 0) return std::nullopt;
    if (c == '=') {
      if (filled < 2) return std::nullopt;
      ++padding;
      group[filled++] = 0;
    } else {
      const std::uint8_t value = kReverse[static_cast<unsigned char>(c)];
      if (value == kNotInAlphabet || padding > 0) return std::nullopt;
      group[filled++] = value;
    }
    if (filled < 4) continue;
    const std::uint32_t bits = group[0] << 18 | group[1] << 12 | group[2] << 6 | group[3];
    // A canonical encoder leaves the bits after the last byte zero; anything else is a
    // different text for the same bytes, or garbage.
    if (padding == 1 && (bits & 0xFF) != 0) return std::nullopt;
    if (padding == 2 && (bits & 0xFFFF) != 0) return std::nullopt;
    *out++ = static_cast<char>(bits >> 16);
    if (padding < 2) *out++ = static_cast<char>(bits >> 8 & 0xFF);
    if (padding < 1) *out++ = static_cast<char>(bits & 0xFF);
    filled = 0;
  }
  if (filled != 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

}  // namespace device
