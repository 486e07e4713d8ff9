#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "WireBase64.h"

namespace {

using device::DecodeBase64;
using device::EncodeBase64;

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

}  // namespace
