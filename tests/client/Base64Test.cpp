#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "Base64.h"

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
  for (const Case& c : cases) EXPECT_EQ(Base64Encode(c.bytes), c.text) << c.text;
}

TEST(Base64Encode, EncodesZeroBytesInsideTheInputLikeAnyOther) {
  const std::string bytes = "abc" + std::string(78, '\0');
  ASSERT_EQ(bytes.size(), 81u);
  EXPECT_EQ(Base64Encode(bytes), "YWJj" + std::string(104, 'A'));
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
  for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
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
    const std::string bytes = Base64Decode("AAA"s + ch);
    ASSERT_EQ(bytes.size(), 3u) << value;
    EXPECT_EQ(bytes[2], expected) << value;
  }
  EXPECT_EQ(Base64Decode("AAA="), "\x00\x00"s);
}

TEST(Base64, RandomByteStringsSurviveTheRoundTrip) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> length(0, 300), byte(0, 255);
  for (int round = 0; round < 500; ++round) {
    std::string bytes(static_cast<std::size_t>(length(random)), '\0');
    for (char& b : bytes) b = static_cast<char>(byte(random));
    const std::string text = Base64Encode(bytes);
    ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
    ASSERT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    ASSERT_EQ(Base64Decode(text), bytes) << text;
  }
}

}  // namespace
