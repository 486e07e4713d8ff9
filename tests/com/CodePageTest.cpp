#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "CodePage.h"
#include "ComSupport.h"
#include "TextPieces.h"
#include "Utf.h"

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

// UTF-8 that cannot be decoded becomes U+FFFD, one for a byte that starts no sequence or
// whose sequence breaks off, one for a whole sequence of a value UTF-8 may not carry; on
// the way to the code page each U+FFFD is one "?".
TEST(CodePage, UndecodableUtf8BecomesReplacementCharacters) {
  struct Row {
    const char* name;
    std::string_view utf8;
    std::u16string_view wide;
  };
  const Row rows[] = {
      {"StrayTrailByte", "a\x80z", u"a\uFFFDz"},
      {"ByteThatStartsNothing", "a\xFFz", u"a\uFFFDz"},
      {"LeadWithoutItsTrail", "a\xC3z", u"a\uFFFDz"},
      {"SequenceBrokenOff", "a\xE4\xB8z", u"a\uFFFD\uFFFDz"},
      {"SequenceCutAtTheEnd", "a\xF0\x9F\x98", u"a\uFFFD\uFFFD\uFFFD"},
      {"Overlong", "a\xC0\x80z", u"a\uFFFDz"},
      {"OverlongInFourBytes", "a\xF0\x80\x80\x80z", u"a\uFFFDz"},
      {"EncodedSurrogate", "a\xED\xA0\x80z", u"a\uFFFDz"},
      {"PastTheLastCodePoint", "a\xF4\x90\x80\x80z", u"a\uFFFDz"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf8ToWide(row.utf8), row.wide);
    EXPECT_EQ(Utf8ToAnsi(row.utf8), WideToAnsi(row.wide));
  }
  EXPECT_EQ(Utf8ToAnsi("a\xED\xA0\x80z"), "a?z");
}

}  // namespace
