#include <gtest/gtest.h>

#include <string>

#include "Windows1252.h"

namespace {

using text::UnicodeToWindows1252;
using text::Windows1252ToUnicode;

// Each byte stands for one character and each character that has a byte has one: the
// conversion is a one-to-one map of 256 characters.
TEST(Windows1252, EveryByteIsOneCharacterAndBack) {
  int mapped = 0;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    if (const auto byte = UnicodeToWindows1252(c)) {
      EXPECT_EQ(Windows1252ToUnicode(*byte), c) << std::hex << static_cast<unsigned>(c);
      ++mapped;
    }
  }
  EXPECT_EQ(mapped, 256);
  EXPECT_EQ(UnicodeToWindows1252(0x1F600), std::nullopt);
}

TEST(Windows1252, TheHighControlRangeAndItsEdges) {
  struct Row {
    unsigned byte;
    char16_t character;
  };
  const Row rows[] = {{0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
                      {0x90, 0x0090}, {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xFF, 0x00FF}};
  for (const Row& row : rows)
    EXPECT_EQ(Windows1252ToUnicode(static_cast<unsigned char>(row.byte)), row.character) << row.byte;
  // The Latin-1 controls in the place of the code page's own characters have no byte.
  for (char32_t c : {0x80, 0x82, 0x9F, 0x100})
    EXPECT_EQ(UnicodeToWindows1252(c), std::nullopt) << static_cast<unsigned>(c);
}

TEST(Windows1252, Utf8ExactlyOrNotAtAll) {
  EXPECT_EQ(text::Utf8ToWindows1252Exactly("Gr\u00fc\u00dfe \u20ac"),
            "Gr\xFC\xDF"
            "e \x80");
  EXPECT_EQ(text::Utf8ToWindows1252Exactly(""), "");
  for (const char* utf8 : {"a\u4e2d", "\u0080", "a\xff", "a\xc3", "\xed\xa0\x80", "\xef\xbf\xbd"})
    EXPECT_EQ(text::Utf8ToWindows1252Exactly(utf8), std::nullopt) << utf8;
  EXPECT_EQ(text::Windows1252ToUtf8("Gr\xFC\xDF"
                                    "e \x80\x81"),
            "Gr\u00fc\u00dfe \u20ac\u0081");
}

}  // namespace
