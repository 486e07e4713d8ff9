// The one-pass text writer against the plain form it stands for (IsXmlText, then
// AppendEscaped): the same verdict and, for a text it takes, the same bytes, with each kind of
// character at every position class of the sixteen-character blocks and of the pairs of them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "RequestText.h"
#include "XmlMarkup.h"

namespace {

struct Plain {
  bool taken;
  std::string bytes;
};

Plain PlainForm(std::u16string_view text) {
  if (!soap::IsXmlText(text)) return {false, ""};
  soap::RequestText out;
  std::string scratch;
  soap::AppendEscaped(out, text, soap::EscapeContext::kText, scratch);
  return {true, std::string(out.View())};
}

// Base64's alphabet and its pad, the text a large Write carries.
std::u16string Filler(std::size_t n) {
  static constexpr std::u16string_view kChars = u"ABCXYZabcxyz0189+/=";
  std::u16string text;
  for (std::size_t i = 0; i < n; ++i) text += kChars[i % kChars.size()];
  return text;
}

struct Odd {
  const char* name;
  std::u16string units;
};

// Every class of character the two forms treat differently, and the edges of the plain range.
const std::vector<Odd> kOdd = {
    {"amp", u"&"},
    {"lt", u"<"},
    {"gt", u">"},
    {"quote", u"\""},
    {"tab", u"\t"},
    {"lf", u"\n"},
    {"cr", u"\r"},
    {"nul", std::u16string(1, u'\0')},
    {"u1f", u"\x1F"},
    {"space", u" "},
    {"del", u"\x7F"},
    {"u80", u"\x80"},
    {"uuml", u"\u00FC"},
    {"euro", u"\u20AC"},
    {"pair", u"\U0001F600"},
    {"lonelow", u"\xDC00"},
    {"lonehigh", u"\xD800"},
    {"ufffd", u"\uFFFD"},
    {"ufffe", u"\uFFFE"},
    {"uffff", u"\uFFFF"},
    {"u8000", u"\x8000"},
    {"u0120", u"\x0120"},
    {"u1026", u"\x1026"},
    {"u0026", u"\x0026"},
    // Next to the bracket test's bytes, and characters whose low byte is markup.
    {"semicolon", u";"},
    {"equals", u"="},
    {"question", u"?"},
    {"u013c", u"\x013C"},
    {"u013e", u"\x013E"},
    {"uff3e", u"\xFF3E"},
    {"u803c", u"\x803C"},
    {"u00ff", u"\x00FF"},
    {"u0100", u"\x0100"},
};

TEST(AppendCheckedText, MatchesThePlainFormAtEveryPositionOfABlock) {
  // Blocks go two at a time, then one. Positions: first, second, middle and last of the first
  // block, across into the second, first and last of the second, into a third and its last,
  // and the text's last; lengths short of, at and past one, two, three and four blocks.
  const std::size_t lengths[] = {1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 80};
  const std::size_t positions[] = {0, 1, 7, 8, 14, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64};
  for (const std::size_t n : lengths)
    for (const Odd& odd : kOdd)
      for (std::size_t at : positions) {
        for (const bool last : {false, true}) {
          if (last) at = n - 1;
          if (at >= n) continue;
          // Plain characters follow the text in memory: none of them may be taken into it.
          std::u16string memory = Filler(n + 64);
          memory.replace(at, 1, odd.units);
          const std::u16string_view text = std::u16string_view(memory).substr(0, n + odd.units.size() - 1);
          const Plain plain = PlainForm(text);
          soap::RequestText out;
          out.Append("<t>");
          std::string scratch;
          const bool taken = soap::AppendCheckedText(out, text, scratch);
          ASSERT_EQ(taken, plain.taken) << odd.name << " at " << at << " of " << n;
          if (taken) {
            ASSERT_EQ(out.View(), "<t>" + plain.bytes) << odd.name << " at " << at << " of " << n;
          }
        }
      }
}

TEST(AppendCheckedText, WritesAPlainTextOfManyBlocksAsItIs) {
  const std::u16string text = Filler(16 * 1000 + 5);
  soap::RequestText out;
  std::string scratch;
  ASSERT_TRUE(soap::AppendCheckedText(out, text, scratch));
  EXPECT_EQ(out.View(), std::string(text.begin(), text.end()));
}

TEST(AppendCheckedText, EscapesMarkupInEveryBlockOfALongText) {
  std::u16string text = Filler(16 * 8);
  for (std::size_t i = 3; i < text.size(); i += 16) text[i] = u'<';
  text.back() = u'&';
  soap::RequestText out;
  std::string scratch;
  ASSERT_TRUE(soap::AppendCheckedText(out, text, scratch));
  EXPECT_EQ(out.View(), PlainForm(text).bytes);
}

}  // namespace
