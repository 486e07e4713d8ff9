#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Base64.h"
#include "Bstr.h"
#include "CodePage.h"

namespace {

using namespace std::string_literals;

struct Case {
  std::string bytes;
  std::string text;
};

TEST(Base64Encode, GivesThePaddedText) {
  const Case cases[] = {
      {"", ""},          {"\x41", "QQ=="},      {"\x41\x42", "QUI="},     {"\x41\x42\x43", "QUJD"},
      {"\x00"s, "AA=="}, {"\x00\x00"s, "AAA="}, {"\xFF\xFF\xFF", "////"}, {"\x31", "MQ=="},
      {"\x30", "MA=="},  {"\x34\x12", "NBI="},
  };
  for (const Case& c : cases) EXPECT_EQ(client::Base64Encode(c.bytes), c.text) << c.text;
}

TEST(Base64Encode, EncodesZeroBytesInsideTheInputLikeAnyOther) {
  const std::string bytes = "abc" + std::string(78, '\0');
  ASSERT_EQ(bytes.size(), 81u);
  EXPECT_EQ(client::Base64Encode(bytes), "YWJj" + std::string(104, 'A'));
}

// The BSTR encoder stands for Base64Encode widened: every length class of the tail, and
// every byte value at every place of a group.
TEST(Base64EncodeBstr, GivesBase64EncodesTextInUtf16) {
  std::mt19937 random(7);
  std::vector<std::string> inputs;
  for (std::size_t n = 0; n <= 50; ++n) {
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    inputs.push_back(bytes);
  }
  for (int place = 0; place < 3; ++place)
    for (int value = 0; value < 256; ++value) {
      std::string bytes = "\x5A\xA5\x0F";
      bytes[place] = static_cast<char>(value);
      inputs.push_back(bytes + bytes.substr(0, place));
    }
  // The blocks of twelve bytes, taken one or two a turn: every value at every place of the
  // first four blocks, in inputs that end in a block or a pair, one or two bytes past it, and
  // short of the sixteen a block reads or the twenty-eight a pair reads.
  for (const std::size_t n : {24, 27, 28, 29, 40, 42, 48, 51, 52, 53, 64})
    for (std::size_t place = 0; place < std::min<std::size_t>(n, 48); ++place)
      for (int value = 0; value < 256; ++value) {
        std::string bytes(n, '\0');
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 73 + 5);
        bytes[place] = static_cast<char>(value);
        inputs.push_back(bytes);
      }
  for (const std::string& bytes : inputs) {
    const std::string text = client::Base64Encode(bytes);
    // Exactly the input's bytes on the heap, so that the sanitizers see a read past them.
    const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    BSTR wide = client::Base64EncodeBstr(exact.data(), exact.size());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide, SysStringLen(wide)), std::u16string(text.begin(), text.end())) << text;
    SysFreeString(wide);
  }
}

TEST(Base64Decode, HasAFixedAnswerForEveryText) {
  const Case cases[] = {
      {"", ""},
      {"\x41", "QQ=="},
      {"\x41\x42", "QUI="},
      {"\x41\x42\x43", "QUJD"},
      {"\x41", "QQ"},
      {"\x41\x42", "QUI"},
      {"\x43", "Q"},
      {"\x41\x42\x43\x41", "QUJDQQ"},
      {"\x41", "QQ==QUJD"},  // ends at the "=" in the third place of the first group
      {"\xFF", "===="},
      {"\x43\xF4", "Q=Q="},
      {"\x41\x42\x43\xFF\xF4\x14\x24", "QUJD\r\nQUJD"},  // a line break is two characters of value 255
      // Long enough for whole runs of groups to be decoded together: a character outside the
      // alphabet inside such a run, and a "=" that ends decoding several groups in.
      {"\x41\x42\x43\xFD\x42\x43\x41\x42\x43\x41\x42\x43\x41\x42\x43"s, "QUJD*UJDQUJDQUJDQUJD"},
      {"\x41\x42\x43\x41\x42\x43\x41\x42\x43\x41\x42\x43\x41\x42\x43\x41\x42"s,
       "QUJDQUJDQUJDQUJDQUJDQUI=QUJDQUJDQUJDQUJD"},
  };
  for (const Case& c : cases) EXPECT_EQ(client::Base64Decode(c.text), c.bytes) << c.text;
}

// In "AAA" followed by ch, the third byte is exactly the value of ch: the position of ch in
// the alphabet, or 255 for a character outside it.
TEST(Base64Decode, TakesEveryCharacterAtItsPositionInTheAlphabet) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int value = 0; value < 256; ++value) {
    const char ch = static_cast<char>(value);
    if (ch == '=') continue;
    const std::size_t position = kAlphabet.find(ch);
    const auto expected = static_cast<char>(position == std::string_view::npos ? 0xFF : position);
    const std::string bytes = client::Base64Decode("AAA"s + ch);
    ASSERT_EQ(bytes.size(), 3u) << value;
    EXPECT_EQ(bytes[2], expected) << value;
  }
  EXPECT_EQ(client::Base64Decode("AAA="), "\x00\x00"s);
}

TEST(Base64, RandomByteStringsSurviveTheRoundTrip) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> length(0, 300), byte(0, 255);
  for (int round = 0; round < 500; ++round) {
    std::string bytes(static_cast<std::size_t>(length(random)), '\0');
    for (char& b : bytes) b = static_cast<char>(byte(random));
    const std::string text = client::Base64Encode(bytes);
    ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
    ASSERT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    ASSERT_EQ(client::Base64Decode(text), bytes) << text;
  }
}

// Base64DecodeText against the plain way, the text's 8-bit form through Base64Decode: the
// same bytes and count, out untouched beyond them, nothing written when they do not fit.
struct TextRow {
  const char* name;
  std::u16string text;
  std::size_t capacity;
};
void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }

// Valid base64 of n bytes, with a "=" placed at `at` when at is not npos.
std::u16string Encoded(std::size_t n, std::size_t at = std::u16string::npos, char16_t put = u'=') {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 37 + 11);
  const std::string text = client::Base64Encode(bytes);
  std::u16string wide(text.begin(), text.end());
  if (at != std::u16string::npos) wide[at] = put;
  return wide;
}

class Base64DecodeTextRows : public testing::TestWithParam<TextRow> {};

TEST_P(Base64DecodeTextRows, GivesWhatTheEightBitFormDecodesTo) {
  const TextRow& row = GetParam();
  const std::string plain = client::Base64Decode(WideToAnsi(row.text));
  std::vector<std::uint8_t> out(row.capacity + 8, 0xA5);
  const std::size_t count = client::Base64DecodeText(row.text, out.data(), row.capacity);
  if (plain.size() > row.capacity) {
    EXPECT_EQ(count, client::kDoesNotFit);
    for (std::uint8_t b : out) ASSERT_EQ(b, 0xA5);
    return;
  }
  ASSERT_EQ(count, plain.size());
  EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count)), plain);
  for (std::size_t i = count; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "written beyond the count at " << i;
}

// Long rows go through the direct way's turns of four groups and its single groups; a "="
// in the third or fourth place of a group ends decoding wherever it falls, one in the first
// or second place does not, and nothing past the count is written either way.
INSTANTIATE_TEST_SUITE_P(
    Rows, Base64DecodeTextRows,
    testing::Values(TextRow{"Empty", u"", 0}, TextRow{"Exact", Encoded(81), 81}, TextRow{"Room", Encoded(81), 200},
                    TextRow{"OneTooMany", Encoded(82), 81}, TextRow{"UnpaddedTail", u"QUJDQQ", 4},
                    TextRow{"TailOfOne", u"QUJDQ", 4}, TextRow{"LongExact", Encoded(1 << 20), 1 << 20},
                    TextRow{"LongOneShort", Encoded(1 << 20), (1 << 20) - 1},
                    TextRow{"StopInFirstPiece", Encoded(30000, 1002), 30000},
                    TextRow{"StopAtFourthPlace", Encoded(30000, 4095), 30000},
                    TextRow{"StopInLaterPiece", Encoded(30000, 4096 * 3 + 6), 30000},
                    TextRow{"StopAtPieceStart", Encoded(30000, 8194), 30000},
                    TextRow{"PadInFirstPlaceGoesOn", Encoded(30000, 4096), 30000},
                    TextRow{"StopThatMakesItFit", Encoded(30000, 4098), 3073},
                    TextRow{"BeyondAsciiInCodePage", Encoded(30000, 5000, u'\u00e9'), 30000},
                    TextRow{"BeyondCodePage", Encoded(30000, 9000, u'\u4e2d'), 30000},
                    TextRow{"SurrogatePairIsOneCharacter", Encoded(9000) + u"\U0001F600QUJD", 9000},
                    TextRow{"LoneSurrogate", u"QU\xd800JDQUJD", 9}),
    [](const testing::TestParamInfo<TextRow>& row) { return std::string(row.param.name); });

// The direct way decodes in blocks of thirty-two units, then sixteen, then group by group:
// a unit beyond ASCII, one outside the alphabet or a "=" must end the blocks wherever it
// falls and still give what the 8-bit form does.
TEST(Base64DecodeText, AnyCharacterAnywhereGivesWhatTheEightBitFormDecodesTo) {
  const std::u16string encoded = Encoded(300);  // 400 units: three blocks of 32 and more
  // U+0141 and U+0130 have a letter and a digit of the alphabet for their low byte, which only
  // the 8-bit form (where they are "?") rules out.
  for (const char16_t put : {u'\u00e9', u'\u4e2d', u'\u0141', u'\u0130', u'!', u'=', u'\0', u'\xd800'}) {
    for (std::size_t at = 0; at < encoded.size(); ++at) {
      std::u16string text = encoded;
      text[at] = put;
      const std::string plain = client::Base64Decode(WideToAnsi(text));
      std::vector<std::uint8_t> out(300 + 8, 0xA5);
      const std::size_t count = client::Base64DecodeText(text, out.data(), 300);
      ASSERT_EQ(count, plain.size()) << "unit " << static_cast<unsigned>(put) << " at " << at;
      ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count)), plain)
          << "unit " << static_cast<unsigned>(put) << " at " << at;
      for (std::size_t i = count; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "written beyond at " << at;
    }
  }
}

}  // namespace
