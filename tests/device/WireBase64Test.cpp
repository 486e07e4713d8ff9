/*
 * Checks EncodeBase64 and DecodeBase64 of the device in two ways: against fixed tables of accepted
 * and refused texts, and against PlainEncode and PlainDecode, written here as the reference. A
 * refused text is nullopt, which differs from the empty string that an empty or all-blank text
 * decodes to. The last test feeds the same text to both decoders and compares whole results, so
 * they must agree on what is refused as well as on the bytes. A change to the accepted syntax
 * therefore has to be made in PlainDecode too.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "WireBase64.h"

namespace {

using device::DecodeBase64;
using device::EncodeBase64;

// The encoder and the decoder in their plainest forms, one character at a time, that the
// device's faster ones must agree with.
std::string PlainEncode(std::string_view bytes) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Missing bytes of the last group count as zero, so the unused low bits of its last real
      // character are zero, as PlainDecode demands.
      bits = bits << 8 | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // With r bytes left, characters 0 to r come from the alphabet and the rest is padding. For
      // "f", r is 1: the bits are 0x660000, characters 0 and 1 give "Zg", and 2 and 3 give "==".
      text += k <= bytes.size() - i ? kAlphabet[bits >> (18 - 6 * k) & 63] : '=';
    }
  }
  return text;
}

std::optional<std::string> PlainDecode(std::string_view text) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::array<std::uint32_t, 4> group{};
  std::size_t filled = 0, padding = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // padding is not reset after a group, so a full group with padding ends the text: only
    // whitespace may follow, and "Zg==Zg==" is refused at its second Z.
    if (padding > 0 && filled == 0) return std::nullopt;
    if (c == '=') {
      // A byte needs two characters, so padding may start at the third at the earliest. This also
      // keeps padding at 2 or less.
      if (filled < 2) return std::nullopt;
      ++padding;
      group[filled++] = 0;
    } else {
      const std::size_t value = kAlphabet.find(c);
      if (value == std::string_view::npos || padding > 0) return std::nullopt;
      group[filled++] = static_cast<std::uint32_t>(value);
    }
    if (filled < 4) continue;
    const std::uint32_t bits = group[0] << 18 | group[1] << 12 | group[2] << 6 | group[3];
    // Bits under the padding must be zero, so that each byte string has one text. In "Zh==" the h
    // is 33, and 33 << 12 leaves 0x1000 in the low 16 bits: refused, while "Zg==" passes.
    if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0)) return std::nullopt;
    bytes += static_cast<char>(bits >> 16);
    if (padding < 2) bytes += static_cast<char>(bits >> 8 & 0xFF);
    if (padding < 1) bytes += static_cast<char>(bits & 0xFF);
    filled = 0;
  }
  // A group left open at the end, as in "Zm9", is refused and not padded silently.
  if (filled != 0) return std::nullopt;
  return bytes;
}

TEST(WireBase64Test, KnownTextsBothWays) {
  const struct {
    std::string bytes, text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {std::string("\0\xFF\xFE", 3), "AP/+"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.bytes), c.text);
    EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
  }
}

TEST(WireBase64Test, EveryByteValueAndLengthRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes) << "length " << bytes.size();
    // 7 shares no factor with 256, so 256 successive steps give each byte value once. The check
    // comes before the append, so the lengths tested are 0 to 299.
    bytes += static_cast<char>(i * 7 + 3);
  }
}

TEST(WireBase64Test, XmlWhitespaceIsSkipped) {
  EXPECT_EQ(DecodeBase64(" Zm9v\r\nYmFy\t"), "foobar");
  EXPECT_EQ(DecodeBase64("Zm8 ="), "fo");
  EXPECT_EQ(DecodeBase64("   "), "");
}

TEST(WireBase64Test, RejectsWhatIsNotCanonicalBase64) {
  using namespace std::string_view_literals;
  // Short groups, misplaced or surplus padding, foreign characters (the URL alphabet, a zero
  // byte, UTF-8) and padding over bits that are not zero.
  for (const std::string_view text :
       {"Zm9"sv, "Zg"sv, "Z"sv, "Zm9vY"sv, "Zg="sv, "Z==="sv, "===="sv, "Zm9v===="sv, "Zg==Zg=="sv, "Zg==A"sv, "Zm=v"sv,
        "Zm9v*mFy"sv, "Zm9v-_=="sv, "Zm9\0vmFy"sv, "\xC3\xA4\x41\x41"sv, "Zh=="sv, "Zm9="sv}) {
    EXPECT_EQ(DecodeBase64(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(WireBase64Test, AgreesWithThePlainDecoderOnEveryShortTextAndOnMixedLongOnes) {
  // Characters that take each branch: the alphabet (with bits set past a padded byte or not),
  // whitespace, padding and a foreign byte.
  constexpr std::string_view kPieces = "AgQ/+ \n=*";
  std::string text;
  for (std::size_t length = 0; length <= 6; ++length) {
    std::size_t combinations = 1;
    for (std::size_t k = 0; k < length; ++k) combinations *= kPieces.size();
    for (std::size_t n = 0; n < combinations; ++n) {
      text.clear();
      // n is read as a number in base 9, one digit for each character, lowest first: for length 2,
      // n = 7 gives "=A" and n = 10 gives "gg".
      for (std::size_t k = 0, rest = n; k < length; ++k, rest /= kPieces.size()) text += kPieces[rest % kPieces.size()];
      ASSERT_EQ(DecodeBase64(text), PlainDecode(text)) << '"' << text << '"';
    }
  }
  // Long texts: canonical ones with whitespace, padding or a fault dropped in at any place.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 64, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    text = EncodeBase64(bytes);
    ASSERT_EQ(text, PlainEncode(bytes));
    for (int edits = random() % 3; edits > 0; --edits) {
      // The + 1 lets a piece also land after the last character.
      const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
      text.insert(at, 1, kPieces[random() % kPieces.size()]);
    }
    ASSERT_EQ(DecodeBase64(text), PlainDecode(text)) << '"' << text << '"';
  }
}

}  // namespace
