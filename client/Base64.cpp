#include "Base64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "Base64Blocks.h"
#include "Bstr.h"
#include "CodePage.h"

namespace client {

static_assert(std::endian::native == std::endian::little, "the group tables put byte 0 in the low bits");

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

inline std::uint8_t Val(unsigned char ch) { return kPositions[ch]; }

// The two characters of every 12-bit value, so that a group of three bytes takes two lookups.
constexpr std::array<std::array<char, 2>, 4096> BuildPairs() {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t v = 0; v < pairs.size(); ++v) pairs[v] = {kAlphabet[v >> 6], kAlphabet[v & 0x3F]};
  return pairs;
}
constexpr auto kPairs = BuildPairs();

// The same two characters as UTF-16 units, first in the low half: one store a pair.
constexpr std::array<std::uint32_t, 4096> BuildWidePairs() {
  std::array<std::uint32_t, 4096> pairs{};
  for (std::size_t v = 0; v < pairs.size(); ++v)
    pairs[v] = static_cast<unsigned char>(kAlphabet[v >> 6]) |
               (std::uint32_t{static_cast<unsigned char>(kAlphabet[v & 0x3F])} << 16);
  return pairs;
}
constexpr auto kWidePairs = BuildWidePairs();

// Encodes the n bytes at b into the 4 * ceil(n / 3) characters at out, whole groups first so
// that the loop tests nothing but its end.
template <typename Char, typename Pairs>
void Encode(const unsigned char* b, std::size_t n, Char* out, const Pairs& pairs) {
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3, out += 4) {
    const unsigned v = (unsigned{b[i]} << 16) | (unsigned{b[i + 1]} << 8) | b[i + 2];
    std::memcpy(out, &pairs[v >> 12], 2 * sizeof(Char));
    std::memcpy(out + 2, &pairs[v & 0xFFF], 2 * sizeof(Char));
  }
  if (i < n) {
    const unsigned b1 = i + 1 < n ? b[i + 1] : 0;
    out[0] = static_cast<Char>(kAlphabet[b[i] >> 2]);
    out[1] = static_cast<Char>(kAlphabet[((b[i] & 0x03) << 4) | (b1 >> 4)]);
    out[2] = static_cast<Char>(i + 1 < n ? kAlphabet[(b1 & 0x0F) << 2] : kPad);
    out[3] = static_cast<Char>(kPad);
  }
}

// What a character contributes from each of the four places of a group, already shifted into
// the bytes of the group (byte 0 in bits 0-7): each byte of the group is the OR of the four,
// modulo 256, exactly as the decoding formulas say. A "=" in the third or fourth place, where
// it ends decoding, also sets kStop, which sends the group to the exact per-character path.
constexpr std::uint32_t kStop = 1u << 24;
constexpr std::array<std::array<std::uint32_t, 256>, 4> BuildPlaces() {
  std::array<std::array<std::uint32_t, 256>, 4> places{};
  for (std::size_t c = 0; c < 256; ++c) {
    const std::uint32_t s = kPositions[c];
    places[0][c] = (s << 2) & 0xFF;
    places[1][c] = ((s >> 4) & 0x03) | (((s << 4) & 0xFF) << 8);
    places[2][c] = (((s >> 2) & 0x0F) << 8) | (((s << 6) & 0xFF) << 16);
    places[3][c] = s << 16;
  }
  places[2][static_cast<unsigned char>(kPad)] |= kStop;
  places[3][static_cast<unsigned char>(kPad)] |= kStop;
  return places;
}
constexpr auto kPlaces = BuildPlaces();

// A character's place in the tables: its low byte. Every caller's characters are 8-bit or
// checked ASCII, so this is the character itself.
template <typename Char>
inline unsigned char Byte(Char c) {
  return static_cast<unsigned char>(c);
}

template <typename Char>
inline std::uint32_t Group(const Char* t) {
  return kPlaces[0][Byte(t[0])] | kPlaces[1][Byte(t[1])] | kPlaces[2][Byte(t[2])] | kPlaces[3][Byte(t[3])];
}

}  // namespace

std::string Base64Encode(std::string bytes) {
  std::string text;
  text.resize((bytes.size() + 2) / 3 * 4);
  Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text.data(), kPairs);
  return text;
}

BSTR Base64EncodeBstr(const std::uint8_t* bytes, std::size_t n) {
  // A BSTR counts its bytes in 32 bits.
  if (n / 3 + 1 > 0x7FFFFFFFu / 8) return nullptr;
  const std::size_t length = (n + 2) / 3 * 4;
  BSTR text = SysAllocStringLen(nullptr, static_cast<unsigned>(length));
  if (!text || n == 0) return text;
  // Whole blocks first where the processor can, then the rest group by group.
  const std::size_t done = EncodeWideBlocks(bytes, n, text);
  Encode(bytes + done, n - done, text + done / 3 * 4, kWidePairs);
  return text;
}

// Every byte is taken modulo 256, so a character outside the alphabet enters the formulas
// with its 255 and spoils only the bytes it takes part in.
namespace {

// Decodes the n characters at t into out and returns the count of bytes; no byte past that
// count is written. out may be t itself (8-bit characters): group g writes its bytes at 3g
// only after reading its characters at 4g, so the output never overtakes the input.
template <typename Char>
std::size_t Decode(const Char* t, std::size_t n, unsigned char* out) {
  unsigned char* const start = out;
  std::size_t i = 0;
  // Four groups a turn, one test for a "=" in any; their twelve bytes go out in two stores.
  for (; i + 16 <= n; i += 16, out += 12) {
    const std::uint32_t g0 = Group(t + i), g1 = Group(t + i + 4), g2 = Group(t + i + 8), g3 = Group(t + i + 12);
    if ((g0 | g1 | g2 | g3) & kStop) break;
    const std::uint64_t first = std::uint64_t{g0} | (std::uint64_t{g1} << 24) | (std::uint64_t{g2} << 48);
    const std::uint32_t second = (g2 >> 16) | (g3 << 8);
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &second, 4);
  }
  for (; i + 4 <= n; i += 4, out += 3) {
    const std::uint32_t v = Group(t + i);
    if (v & kStop) break;
    std::memcpy(out, &v, 3);
  }
  // The last group: shorter than four characters, or the one whose "=" ends decoding.
  if (i < n) {
    const std::uint8_t s0 = Val(Byte(t[i]));
    const std::uint8_t s1 = i + 1 < n ? Val(Byte(t[i + 1])) : kOutside;
    *out++ = static_cast<unsigned char>((s0 << 2) | ((s1 >> 4) & 0x03));
    if (i + 2 < n && t[i + 2] != kPad) {
      const std::uint8_t s2 = Val(Byte(t[i + 2]));
      *out++ = static_cast<unsigned char>((s1 << 4) | ((s2 >> 2) & 0x0F));
      if (i + 3 < n && t[i + 3] != kPad) *out++ = static_cast<unsigned char>((s2 << 6) | Val(Byte(t[i + 3])));
    }
  }
  return static_cast<std::size_t>(out - start);
}

// The most bytes a text can give: three a group, one for a tail of one or two, two for
// three; a last group padded with "=" or "==" ends decoding within it, at two or one.
std::size_t MostBytes(std::u16string_view text) {
  static constexpr std::size_t kTail[4] = {0, 1, 1, 2};
  const std::size_t n = text.size();
  std::size_t most = n / 4 * 3 + kTail[n % 4];
  if (n >= 4 && n % 4 == 0 && text[n - 1] == u'=') most -= text[n - 2] == u'=' ? 2 : 1;
  return most;
}

bool IsAscii(std::u16string_view text) {
  char16_t any = 0;
  for (char16_t c : text) any |= c;
  return any < 0x80;
}

}  // namespace

std::string Base64Decode(std::string text) {
  // The text is our own copy and is decoded in place.
  auto* const t = reinterpret_cast<unsigned char*>(text.data());
  text.resize(Decode(t, text.size(), t));
  return text;
}

// An ASCII text is its own 8-bit form, and bytes that fit whatever the padding says can go
// straight to out, decoded from the text's units as they are. Any other text takes the plain
// way, through its 8-bit form and a byte string.
std::size_t Base64DecodeText(std::u16string_view text, std::uint8_t* out, std::size_t capacity) {
  if (MostBytes(text) <= capacity) {
    // Whole blocks of the alphabet first where the processor can: they are ASCII, so only the
    // rest needs the test, and the rest goes group by group.
    const std::size_t done = DecodeAlphabetBlocks(text.data(), text.size(), out);
    const std::u16string_view rest = text.substr(done);
    if (IsAscii(rest)) return done / 4 * 3 + Decode(rest.data(), rest.size(), out + done / 4 * 3);
    // The blocks already written are the ones the plain way gives there. Its bytes always fit
    // here: the 8-bit form has a character a unit or fewer, and ends in the same padding.
  }
  const std::string bytes = Base64Decode(WideToAnsi(text));
  if (bytes.size() > capacity) return kDoesNotFit;
  std::memcpy(out, bytes.data(), bytes.size());
  return bytes.size();
}

}  // namespace client
