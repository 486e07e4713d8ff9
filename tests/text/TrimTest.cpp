/*
 * Checks the trimming of whitespace at both ends of a text under two grammars: HTTP's, which is
 * space and tab, and XML's, which adds carriage return and line feed. A table compares whole
 * results, a sweep over the 256 byte values pins both character predicates, and the last test
 * shows that the result points into its input.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "Trim.h"

namespace {

TEST(Trim, EachGrammarTrimsItsOwnWhitespace) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view input, http, xml;
  } rows[] = {
      {"", "", ""},
      {" \t ", "", ""},
      {" \t\r\n", "\r\n", ""},
      {"\t value \t", "value", "value"},
      {"\r\nvalue\r\n", "\r\nvalue\r\n", "value"},
      {"\n\t value \r", "\n\t value \r", "value"},
      {"\t\r value \n ", "\r value \n", "value"},
      {"a \t\r\n b", "a \t\r\n b", "a \t\r\n b"},
      // Neither grammar counts these as whitespace.
      {"\v value\f", "\v value\f", "\v value\f"},
      {"\0 value \0"sv, "\0 value \0"sv, "\0 value \0"sv},
      {"\xA0value\xA0", "\xA0value\xA0", "\xA0value\xA0"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(text::TrimmedHttpSpace(row.input), row.http) << '"' << row.input << '"';
    EXPECT_EQ(text::TrimmedXmlSpace(row.input), row.xml) << '"' << row.input << '"';
  }
}

TEST(Trim, TheSetsAreExactlyTheGrammars) {
  constexpr std::string_view kHttp = " \t";
  constexpr std::string_view kXml = " \t\r\n";
  // The counter is an int because an 8-bit char never reaches 256, so the loop would not end.
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    EXPECT_EQ(text::IsHttpSpace(c), kHttp.find(c) != std::string_view::npos) << value;
    EXPECT_EQ(text::IsXmlSpace(c), kXml.find(c) != std::string_view::npos) << value;
  }
}

TEST(Trim, TheResultIsAViewOfTheInput) {
  const std::string_view input = "  value  ";
  const std::string_view trimmed = text::TrimmedXmlSpace(input);
  // Two leading spaces are skipped, so the view starts at offset 2 and spans the 5 bytes of
  // "value".
  EXPECT_EQ(trimmed.data(), input.data() + 2);
  EXPECT_EQ(trimmed.size(), 5u);
  static_assert(text::TrimmedHttpSpace(" a ") == "a", "usable where a constant is needed");
}

}  // namespace
