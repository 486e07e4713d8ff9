#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "TextPieces.h"
#include "platform/com/CodePage.h"
#include "platform/com/ComSupport.h"

namespace {

TEST(CodePage, ConvertsWindows1252BothWays) {
  const std::string ansi = "\x47\x72\xFC\xDF\x65";
  EXPECT_EQ(Utf8ToAnsi("Grüße"), ansi);
  EXPECT_EQ(AnsiToUtf8(ansi), "Grüße");
  EXPECT_EQ(AnsiToWide(ansi), u"Grüße");
  EXPECT_EQ(WideToAnsi(u"Grüße"), ansi);
  // 0x80 is the euro sign in this code page, not the Latin-1 control character.
  EXPECT_EQ(AnsiToWide("\x80"), u"\u20AC");
  EXPECT_EQ(WideToAnsi(u"\u20AC"), "\x80");
}

TEST(CodePage, ACharacterOutsideTheCodePageBecomesOneQuestionMark) {
  EXPECT_EQ(WideToAnsi(u"a\u4E2Db"), "a?b");
  EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD"
                       "b"),
            "a?b");
  EXPECT_EQ(WideToAnsi(u"a\U0001F600b"), "a?b");  // a surrogate pair
  EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80"
                       "b"),
            "a?b");
}

// ASCII runs are converted several characters at a time: a character beyond ASCII must be
// found wherever it falls in the run, first, inside or after a group, or last.
TEST(CodePage, ACharacterBeyondAsciiAnywhereInALongerText) {
  using testsupport::InsertAt;
  const std::u16string_view wideAscii = u"abcdefghijk";
  const std::string_view ansiAscii = "abcdefghijk";
  for (std::size_t at = 0; at <= ansiAscii.size(); ++at) {
    const std::u16string wide = InsertAt(wideAscii, at, u"\u00FC");
    const std::string ansi = InsertAt(ansiAscii, at, "\xFC");
    EXPECT_EQ(WideToAnsi(wide), ansi) << at;
    EXPECT_EQ(AnsiToWide(ansi), wide) << at;
    EXPECT_EQ(_bstr_t(ansi.c_str()).Ansi(), ansi) << at;
    EXPECT_EQ(WideToAnsi(InsertAt(wideAscii, at, u"\u4E2D")), InsertAt(ansiAscii, at, "?")) << at;
  }
}

TEST(CodePage, EveryHighByteSurvivesARoundTrip) {
  for (int value = 0x80; value <= 0xFF; ++value) {
    const std::string byte(1, static_cast<char>(value));
    const std::u16string wide = AnsiToWide(byte);
    ASSERT_EQ(wide.size(), 1u) << value;
    EXPECT_EQ(WideToAnsi(wide), byte) << value;
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(byte)), byte) << value;
    EXPECT_EQ(_bstr_t(byte.c_str()).Ansi(), byte) << value;
  }
}

}  // namespace
