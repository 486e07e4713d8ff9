// CString and Qt strings meet in Windows-1252; what it cannot hold becomes "?".
#include <gtest/gtest.h>

#include "DataExchange.h"
#include "QtText.h"

namespace {

TEST(QtTextTest, Windows1252BothWays) {
  const struct {
    const char* ansi;
    const char16_t* text;
  } cases[] = {
      {"", u""},
      {"hello", u"hello"},
      {"Gr\xFC\xDF", u"Grüß"},
      {"\x80 \x9F", u"€ Ÿ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FwAnsiToQString(c.ansi), QString::fromUtf16(c.text)) << c.ansi;
    EXPECT_EQ(FwQStringToAnsi(QString::fromUtf16(c.text)).Str(), c.ansi) << c.ansi;
  }
  EXPECT_EQ(FwQStringToAnsi(QString::fromUtf16(u"a\u4E2Db")).Str(), "a?b");
  // A zero byte is an ordinary character of a counted text.
  EXPECT_EQ(FwAnsiToQString(CString("a\0b", 3)).size(), 3);
}

TEST(ParseIntTest, DecimalIntegersOnly) {
  const struct {
    const char* text;
    bool accepted;
    int value;
  } cases[] = {
      {"0", true, 0},
      {"517", true, 517},
      {"  42 ", true, 42},
      {"-1", true, -1},
      {"+7", true, 7},
      {"65536", true, 65536},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"", false, 0},
      {"  ", false, 0},
      {"abc", false, 0},
      {"12abc", false, 0},
      {"1.5", false, 0},
      {"0x10", false, 0},
      {"2147483648", false, 0},
      {"- 1", false, 0},
      {"+-1", false, 0},
  };
  for (const auto& c : cases) {
    int value = 12345;
    EXPECT_EQ(FwParseInt(c.text, &value), c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(value, c.accepted ? c.value : 12345) << '"' << c.text << '"';
  }
}

}  // namespace
