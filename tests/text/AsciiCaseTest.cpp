#include <gtest/gtest.h>

#include <string_view>

#include "AsciiCase.h"

namespace {

TEST(AsciiCase, LettersOfEitherCaseAndNothingElse) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view a, b;
    bool equal;
  } rows[] = {
      {"", "", true},
      {"http", "HTTP", true},
      {"HtTpS", "hTtPs", true},
      {"UTF-8", "utf-8", true},
      {"text/xml", "TEXT/XML", true},
      {"AZ", "az", true},
      {"chunked", "chunke", false},
      {"chunke", "chunked", false},
      {"a", "", false},
      {"utf-8", "utf_8", false},
      // Each pair differs by the bit that tells an ASCII letter's cases apart, but neither
      // is a letter.
      {"[", "{", false},
      {"@", "`", false},
      {"^", "~", false},
      {"-", "\r", false},
      // Latin-1 letters of both cases: beyond ASCII, whatever the locale.
      {"\xC4", "\xE4", false},
      {"a\0B"sv, "A\0b"sv, true},
      {"a\0b"sv, "a\0c"sv, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(text::EqualsIgnoringAsciiCase(row.a, row.b), row.equal) << '"' << row.a << "\" \"" << row.b << '"';
    EXPECT_EQ(text::EqualsIgnoringAsciiCase(row.b, row.a), row.equal) << '"' << row.b << "\" \"" << row.a << '"';
  }
}

TEST(AsciiCase, LowerChangesTheCapitalLettersAlone) {
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    const char expected = value >= 'A' && value <= 'Z' ? static_cast<char>(value + ('a' - 'A')) : c;
    EXPECT_EQ(text::AsciiLower(c), expected) << value;
  }
}

}  // namespace
