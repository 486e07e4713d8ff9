#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Printable.h"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Each class of byte on both sides of its boundary, alone and between printable neighbours.
TEST(Printable, EscapesEveryControlCharacterAndNothingElse) {
  const struct {
    std::string_view given;
    std::string_view shown;
  } rows[] = {
      {"\0"sv, "\\x00"},
      {"\x1F", "\\x1f"},
      {" ", " "},
      {"~", "~"},
      {"\x7F", "\\x7f"},
      {"\x1B[2J", "\\x1b[2J"},
      {"a\rb\nc\td", "a\\x0db\\x0ac\\x09d"},
      {"\\x41", "\\x41"},          // a backslash stays what it is
      {"\xC2\x7F", "\\xc2\\x7f"},  // a lead byte without its continuation, then DEL
      {"\xC2\x80", "\\xc2\\x80"},  // U+0080, the first C1 control
      {"\xC2\x9B", "\\xc2\\x9b"},  // CSI
      {"\xC2\x9F", "\\xc2\\x9f"},  // U+009F, the last
      {"\xC2\xA0", "\xC2\xA0"},    // U+00A0, a no-break space, is shown
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // three bytes
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},          // U+FFFD itself is a character
      {"\x9B", "\\x9b"},                         // C1 as a single byte is not UTF-8
      {"\xFF", "\\xff"},
      {"\xC0\x80", "\\xc0\\x80"},           // an overlong NUL
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // an encoded surrogate
      {"\xE2\x82", "\\xe2\\x82"},           // cut short at the end
  };
  for (const auto& row : rows) {
    EXPECT_EQ(text::Printable(row.given), row.shown) << "given " << testing::PrintToString(std::string(row.given));
    // The same bytes in the middle of a text, so that a class is not right only at an end.
    EXPECT_EQ(text::Printable("<"s + std::string(row.given) + ">"), "<"s + std::string(row.shown) + ">");
  }
}

TEST(Printable, AppendsToWhatIsThere) {
  std::string out = "reason: ";
  text::AppendPrintable(out, "bad\x07");
  EXPECT_EQ(out, "reason: bad\\x07");
  EXPECT_EQ(text::Printable(""), "");
}

}  // namespace
