/*
 * Checks the integer types from 1 to 8 bytes, signed and unsigned, in both byte orders. The
 * encoding tests separate two refusals: text that is no number, and a number outside the type's
 * range, whose message names the size and the limits. The decoding tests check the sign, the byte
 * order and deliveries that are too short or too long. All of them go through the helpers that
 * turn a ValueError into comparable text.
 */
#include <gtest/gtest.h>

#include <string>

#include "ByteText.h"

namespace {

using variables_test::DecodeOrError;
using variables_test::EncodeOrError;

// Without a length field, each row is encoded or decoded at the type's own fixed length, so int
// means 2 bytes here.
struct Row {
  std::string_view type;
  std::string_view text;
  std::string bytes;  // hex, or "error: " and the message
};

// Each limit from both sides at its exact value.
TEST(IntegerTypes, EveryRangeLimitFromBothSides) {
  // Limits come in pairs, the last value that fits and the first that does not. Hex text is a
  // value with an optional sign, not a bit pattern: 0x80 is 128 and too large for an i8, while
  // -0x80 is -128 and gives the byte 80. Leading zeros do not mean octal, so 007 is 7.
  const Row rows[] = {
      {"u8", "0", "00"},
      {"u8", "-1", "error: does not fit in 1 byte (0 to 255)"},
      {"u8", "255", "ff"},
      {"u8", "256", "error: does not fit in 1 byte (0 to 255)"},
      {"i8", "-128", "80"},
      {"i8", "-129", "error: does not fit in 1 byte (-128 to 127)"},
      {"i8", "127", "7f"},
      {"i8", "128", "error: does not fit in 1 byte (-128 to 127)"},
      {"u16", "0", "0000"},
      {"u16", "-1", "error: does not fit in 2 bytes (0 to 65535)"},
      {"u16", "65535", "ffff"},
      {"u16", "65536", "error: does not fit in 2 bytes (0 to 65535)"},
      {"int", "-1", "error: does not fit in 2 bytes (0 to 65535)"},
      {"int", "65535", "ffff"},
      {"int", "65536", "error: does not fit in 2 bytes (0 to 65535)"},
      {"i16", "-32768", "0080"},
      {"i16", "-32769", "error: does not fit in 2 bytes (-32768 to 32767)"},
      {"i16", "32767", "ff7f"},
      {"i16", "32768", "error: does not fit in 2 bytes (-32768 to 32767)"},
      {"u32", "4294967295", "ffffffff"},
      {"u32", "4294967296", "error: does not fit in 4 bytes (0 to 4294967295)"},
      {"u32", "-1", "error: does not fit in 4 bytes (0 to 4294967295)"},
      {"i32", "-2147483648", "00000080"},
      {"i32", "-2147483649", "error: does not fit in 4 bytes (-2147483648 to 2147483647)"},
      {"i32", "2147483647", "ffffff7f"},
      {"i32", "2147483648", "error: does not fit in 4 bytes (-2147483648 to 2147483647)"},
      {"u64", "18446744073709551615", "ffffffffffffffff"},
      {"u64", "18446744073709551616", "error: does not fit in 8 bytes (0 to 18446744073709551615)"},
      {"u64", "-1", "error: does not fit in 8 bytes (0 to 18446744073709551615)"},
      {"u64", "0xFFFFFFFFFFFFFFFF", "ffffffffffffffff"},
      {"u64", "0x10000000000000000", "error: does not fit in 8 bytes (0 to 18446744073709551615)"},
      // Past 64 bits is still a number, and out of range.
      {"u64", "99999999999999999999999999", "error: does not fit in 8 bytes (0 to 18446744073709551615)"},
      {"i64", "-9223372036854775809", "error: does not fit in 8 bytes (-9223372036854775808 to 9223372036854775807)"},
      {"i64", "-9223372036854775808", "0000000000000080"},
      {"i64", "9223372036854775807", "ffffffffffffff7f"},
      {"i64", "9223372036854775808", "error: does not fit in 8 bytes (-9223372036854775808 to 9223372036854775807)"},
      {"u16", "0xffff", "ffff"},
      {"u16", "0X10000", "error: does not fit in 2 bytes (0 to 65535)"},
      {"i8", "-0x80", "80"},
      {"i8", "-0x81", "error: does not fit in 1 byte (-128 to 127)"},
      {"i8", "0x80", "error: does not fit in 1 byte (-128 to 127)"},
      {"u8", "-0", "00"},
      {"u16", "007", "0700"},
  };
  // Only encoding is checked, since texts such as 0xffff, -0 and 007 are not the form in which a
  // value prints.
  for (const Row& row : rows) EXPECT_EQ(EncodeOrError(row.type, row.text), row.bytes) << row.type << " " << row.text;
}

TEST(IntegerTypes, TextThatIsNoNumberSaysSo) {
  // Besides plain words, these include signs and prefixes without digits (-, 0x, -0x) and texts
  // whose first part would parse alone (12a, 1.5, 1e3). They must give this message and not the
  // one about the range.
  for (const char* text :
       {"", "-", "abc", "0x", "-0x", "0x1g", "+1", " 1", "1 ", "1.5", "--1", "1e3", "0b101", "12a"}) {
    // The four types mix sizes, signedness and byte orders, to show that the message does not
    // depend on them.
    for (const char* type : {"u8", "int", "i64", "u32be"})
      EXPECT_EQ(EncodeOrError(type, text), "error: not a number (decimal or 0x hex)") << type << " \"" << text << "\"";
  }
}

// Every size in both byte orders, with the bytes told apart by their values.
TEST(IntegerTypes, TheByteOrderOfEverySize) {
  // The multi-byte values are chosen so that reversing their bytes changes them. For example,
  // -16909061 is the negative of 0x01020305, in two's complement 0xfefdfcfb, with four different
  // bytes. The i8 row shares the byte 81 with the u8 row, where it means 129.
  const Row rows[] = {
      {"u8", "0x81", "81"},
      {"i8", "-127", "81"},
      {"u16", "0x0102", "0201"},
      {"u16be", "0x0102", "0102"},
      {"i16", "-2", "feff"},
      {"i16be", "-2", "fffe"},
      {"u32", "0x01020304", "04030201"},
      {"u32be", "0x01020304", "01020304"},
      {"i32", "-16909061", "fbfcfdfe"},
      {"i32be", "-16909061", "fefdfcfb"},
      {"u64", "0x0102030405060708", "0807060504030201"},
      {"u64be", "0x0102030405060708", "0102030405060708"},
      {"i64", "-2", "feffffffffffffff"},
      {"i64be", "-2", "fffffffffffffffe"},
      {"int", "4145", "3110"},  // the dialog's Integer: low byte first
  };
  for (const Row& row : rows) {
    EXPECT_EQ(EncodeOrError(row.type, row.text), row.bytes) << row.type << " " << row.text;
    // The decoder prints decimal, so a hex text is converted before the comparison: 0x0102 becomes
    // 258. Negative rows must stay decimal, because stoull would wrap a text such as -0x2 to a
    // huge unsigned number.
    std::string decimal(row.text);
    if (decimal.find("0x") != std::string::npos) decimal = std::to_string(std::stoull(decimal, nullptr, 16));
    EXPECT_EQ(DecodeOrError(row.type, row.bytes), decimal) << row.type << " " << row.bytes;
  }
}

TEST(IntegerTypes, ReadValuesAreSignedOnlyForSignedTypes) {
  // Pairs stored bytes with their printed value. The same bytes appear under a signed and an
  // unsigned type, so ff must print as 255 for u8 and as -1 for i8.
  struct Read {
    std::string_view type;
    std::string bytes;
    std::string_view printed;
  };
  const Read rows[] = {
      {"u8", "ff", "255"},
      {"i8", "ff", "-1"},
      {"i8", "80", "-128"},
      {"i8", "7f", "127"},
      {"u16", "ffff", "65535"},
      {"int", "ffff", "65535"},
      {"i16", "ffff", "-1"},
      {"i16be", "8000", "-32768"},
      {"u32be", "ffffffff", "4294967295"},
      {"i32", "ffffffff", "-1"},
      {"u64", "ffffffffffffffff", "18446744073709551615"},
      {"i64", "0000000000000080", "-9223372036854775808"},
      {"i64be", "7fffffffffffffff", "9223372036854775807"},
  };
  for (const Read& row : rows)
    EXPECT_EQ(DecodeOrError(row.type, row.bytes), row.printed) << row.type << " " << row.bytes;
}

// Two hex digits make one byte, so 010203 delivers 3 bytes. A u32 lacks one and is refused,
// whereas a u16 uses only 01 02, low byte first, which is 0x0201 or 513.
TEST(IntegerTypes, AShortDeliveryIsNoValue) {
  EXPECT_EQ(DecodeOrError("u32", "010203"), "error: delivered 3 of 4 bytes");
  EXPECT_EQ(DecodeOrError("int", "31"), "error: delivered 1 of 2 bytes");
  EXPECT_EQ(DecodeOrError("u8", ""), "error: delivered 0 of 1 bytes");
  EXPECT_EQ(DecodeOrError("i64be", "00000000000000"), "error: delivered 7 of 8 bytes");
  // Bytes past the variable's own are not its value.
  EXPECT_EQ(DecodeOrError("u16", "010203"), "513");
}

}  // namespace
