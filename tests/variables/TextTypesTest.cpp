#include <gtest/gtest.h>

#include <string>

#include "ByteText.h"

namespace {

using variables_test::DecodeOrError;
using variables_test::EncodeOrError;

struct Row {
  std::string_view text;
  std::uint32_t length;
  std::string bytes;  // hex, or "error: " and the message
};

TEST(StringType, WrittenInWindows1252ZeroPadded) {
  const std::string outside = "error: not representable in Windows-1252";
  const Row rows[] = {
      {"abc", 3, "616263"},  // exactly the length: no terminator needed
      {"abcd", 3, "error: 4 characters do not fit in 3 bytes"},
      {"ab", 4, "61620000"},
      {"", 2, "0000"},
      {"", 0, ""},
      {"Gr\u00fc\u00dfe", 5, "4772fcdf65"},  // seven bytes of UTF-8, five characters
      {"Gr\u00fc\u00dfe!", 5, "error: 6 characters do not fit in 5 bytes"},
      {"\u20ac", 1, "80"},  // the euro sign is 80 in this code page
      {"\u0178", 1, "9f"},
      {"\u007f", 1, "7f"},
      {"\u0080", 1, outside},  // a control character the code page puts the euro sign in place of
      {"\u00a0", 1, "a0"},
      {"\u00ff", 1, "ff"},
      {"\u0100", 1, outside},
      {"\u0081", 1, "81"},  // undefined in the code page: kept as the byte of the same value
      {"\u4e2d", 3, outside},
      {"a\U0001F600", 5, outside},
      {"a\xff", 2, outside},  // not UTF-8
      {"a\xc3", 2, outside},  // a sequence cut off
      {"?", 1, "3f"},
      {std::string_view("a\0b", 3), 3, "error: holds a zero character, which would end the text"},
  };
  for (const Row& row : rows) EXPECT_EQ(EncodeOrError("string", row.text, row.length), row.bytes) << row.text;
  EXPECT_EQ(EncodeOrError("string", "x").size(), 2u * 81);  // 81 bytes unless given
}

TEST(StringType, ReadUpToTheFirstZeroByte) {
  const Row rows[] = {
      {"ab", 5, "6162006364"},
      {"abc", 3, "616263"},
      {"ab", 81, "6162"},  // a shorter delivery is the text the device has
      {"", 81, ""},
      {"", 3, "000102"},
      {"Gr\u00fc\u00dfe", 8, "4772fcdf65000000"},
      {"\u20ac\u0081\u0178", 3, "80819f"},
      {"ab", 2, "616263"},  // past the length is not the variable's
  };
  for (const Row& row : rows) EXPECT_EQ(DecodeOrError("string", row.bytes, row.length), row.text) << row.bytes;
}

TEST(BytesType, WrittenFromHex) {
  const std::string notHex = "error: not hex bytes (pairs of hex digits such as 0502 or 05:02)";
  const Row rows[] = {
      {"0502", 0, "0502"},  // length 0 takes the count given
      {"05 02", 0, "0502"},
      {"05:02", 2, "0502"},
      {"0A0b", 2, "0a0b"},
      {"ff", 1, "ff"},
      {"", 0, ""},
      {"0502", 3, "error: 2 bytes given for a length of 3"},
      {"050203", 2, "error: 3 bytes given for a length of 2"},
      {"050", 0, notHex},
      {"05  02", 0, notHex},
      {"05 02 ", 0, notHex},
      {"05:", 0, notHex},
      {" 05", 0, notHex},
      {"0x05", 0, notHex},
      {"0g", 0, notHex},
  };
  for (const Row& row : rows) EXPECT_EQ(EncodeOrError("bytes", row.text, row.length), row.bytes) << row.text;
}

TEST(BytesType, ReadAsLowercaseHexAndOnlyWhole) {
  const Row rows[] = {
      {"0aff", 2, "0AFF"},
      {"", 0, ""},
      {"010203", 3, "010203"},
      {"error: delivered 3 of 4 bytes", 4, "010203"},
      {"error: delivered 0 of 4 bytes", 4, ""},
  };
  for (const Row& row : rows) EXPECT_EQ(DecodeOrError("bytes", row.bytes, row.length), row.text) << row.bytes;
}

}  // namespace
