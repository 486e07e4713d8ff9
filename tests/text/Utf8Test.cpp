#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "TextPieces.h"
#include "Utf8.h"

namespace {

// Each length's first and last code point, and the last of all.
struct Boundary {
  char32_t codePoint;
  std::u16string_view utf16;
  std::string_view utf8;
};

constexpr Boundary kBoundaries[] = {
    {0x0000, {u"\0", 1}, {"\0", 1}},
    {0x007F, u"\u007F", "\x7F"},
    {0x0080, u"\u0080", "\xC2\x80"},
    {0x07FF, u"\u07FF", "\xDF\xBF"},
    {0x0800, u"\u0800", "\xE0\xA0\x80"},
    {0xFFFF, u"\uFFFF", "\xEF\xBF\xBF"},
    {0x10000, u"\xD800\xDC00", "\xF0\x90\x80\x80"},
    {0x10FFFF, u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
};

TEST(Utf8, ACodePointAtEachLengthBoundary) {
  for (const Boundary& row : kBoundaries) {
    std::string out = "x";
    text::AppendUtf8(out, row.codePoint);
    EXPECT_EQ(out, "x" + std::string(row.utf8)) << std::hex << static_cast<unsigned>(row.codePoint);
  }
}

// The second half of the table comes as surrogate pairs: the pair is one code point.
TEST(Utf8, UnitsOfUtf16AtEachLengthBoundary) {
  for (const Boundary& row : kBoundaries) {
    std::string out = "x";
    text::AppendUtf8(out, row.utf16);
    EXPECT_EQ(out, "x" + std::string(row.utf8)) << std::hex << static_cast<unsigned>(row.codePoint);
  }
}

TEST(Utf8, ASurrogateWithoutItsPartnerBecomesTheReplacementCharacter) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    std::u16string_view utf16;
    std::string utf8;
  } rows[] = {
      {"high at the end", u"a\xD83D", "a" + std::string(kReplacement)},
      {"high before a letter",
       u"\xD83D"
       u"b",
       std::string(kReplacement) + "b"},
      {"high before a high", u"\xD83D\xD83D\xDE00", std::string(kReplacement) + "\xF0\x9F\x98\x80"},
      {"low alone",
       u"a\xDE00"
       u"b",
       "a" + std::string(kReplacement) + "b"},
      {"low before high", u"\xDE00\xD83D", std::string(kReplacement) + std::string(kReplacement)},
  };
  for (const auto& row : rows) {
    std::string out;
    text::AppendUtf8(out, row.utf16);
    EXPECT_EQ(out, row.utf8) << row.name;
  }
}

// The ASCII start is copied several units at a time: the first unit beyond ASCII must be
// found wherever it falls, first, inside or after a group, or last. U+0141's low byte is
// an ASCII letter, so only a test of the whole unit finds it.
TEST(Utf8, TheFirstUnitBeyondAsciiAnywhereInALongerText) {
  using testsupport::InsertAt;
  const std::u16string_view wideAscii = u"abcdefghijk";
  const std::string_view ascii = "abcdefghijk";
  const struct {
    std::u16string_view utf16;
    std::string_view utf8;
  } pieces[] = {{u"\u0080", "\xC2\x80"}, {u"\u0141", "\xC5\x81"}, {u"\U0001F600", "\xF0\x9F\x98\x80"}};
  for (const auto& piece : pieces) {
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
      const std::u16string wide = InsertAt(wideAscii, at, piece.utf16);
      std::string narrow(wide.size(), '\0');
      EXPECT_EQ(text::NarrowAscii(wide, narrow.data()), at);
      EXPECT_EQ(narrow.substr(0, at), ascii.substr(0, at));
      std::string out = "pre";
      text::AppendUtf8(out, wide);
      EXPECT_EQ(out, "pre" + InsertAt(ascii, at, piece.utf8)) << at;
    }
  }
}

TEST(Utf8, AnAsciiTextIsCopiedWhole) {
  const std::u16string_view wide = u"0123456789ABCDEF\u007F";
  std::string narrow(wide.size(), '\0');
  EXPECT_EQ(text::NarrowAscii(wide, narrow.data()), wide.size());
  EXPECT_EQ(narrow, "0123456789ABCDEF\x7F");
  std::string out = "pre";
  text::AppendUtf8(out, wide);
  EXPECT_EQ(out, "pre0123456789ABCDEF\x7F");
  text::AppendUtf8(out, std::u16string_view());
  EXPECT_EQ(out, "pre0123456789ABCDEF\x7F");
}

}  // namespace
