/*
 * Checks the 4-byte and 8-byte floating-point types in both byte orders, through the same encode
 * and decode calls that the other type tests use. Fixed tables pin exact bit patterns, the limits
 * of the range and the error messages. A loop over pseudo-random bit patterns then covers what the
 * tables cannot list, by printing a value and encoding the printed text again.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "ByteText.h"

namespace {

using variables_test::Bytes;
using variables_test::DecodeOrError;
using variables_test::EncodeOrError;
using variables_test::Hex;
using variables_test::Type;

// A row has no length, so the helpers use the type's fixed one, 4 or 8 bytes.
struct Row {
  std::string_view type;
  std::string_view text;
  std::string bytes;  // hex, or "error: " and the message
};

TEST(FloatTypes, TheByteOrderOfBothSizes) {
  const Row rows[] = {
      {"f32", "1", "0000803f"},
      {"f32be", "1", "3f800000"},
      {"f32", "-2.5", "000020c0"},
      {"f32be", "-2.5", "c0200000"},
      {"f64", "1", "000000000000f03f"},
      {"f64be", "1", "3ff0000000000000"},
      {"f64", "-2.5", "00000000000004c0"},
      {"f64be", "-2.5", "c004000000000000"},
  };
  // Each row is checked in both directions, so its text must be exactly what the decoder prints:
  // 1, not 1.0.
  for (const Row& row : rows) {
    EXPECT_EQ(EncodeOrError(row.type, row.text), row.bytes) << row.type << " " << row.text;
    EXPECT_EQ(DecodeOrError(row.type, row.bytes), row.text) << row.type << " " << row.bytes;
  }
}

// The shortest text that reads back to the same bits: 0.1 as an f32 is not 0.10000000149.
TEST(FloatTypes, PrintsTheShortestTextOfTheBits) {
  // These rows are also read back, which is why the exponents carry a plus sign: 1e20 would encode
  // alike but would not match the printed 1e+20.
  const Row rows[] = {
      {"f32", "0.1", "cdcccc3d"},
      {"f64", "0.1", "9a9999999999b93f"},
      {"f32", "-0", "00000080"},
      {"f32", "1e+20", "ec78ad60"},
      {"f32", "3.4028235e+38", "ffff7f7f"},  // the largest
      {"f32", "1e-45", "01000000"},          // the smallest above zero
      {"f64", "1.7976931348623157e+308", "ffffffffffffef7f"},
      {"f64", "5e-324", "0100000000000000"},
      {"f32", "inf", "0000807f"},
      {"f32", "-inf", "000080ff"},
      {"f64be", "inf", "7ff0000000000000"},
      {"f64", "-inf", "000000000000f0ff"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(EncodeOrError(row.type, row.text), row.bytes) << row.type << " " << row.text;
    EXPECT_EQ(DecodeOrError(row.type, row.bytes), row.text) << row.type << " " << row.bytes;
  }
}

TEST(FloatTypes, NanIsReadAndWritten) {
  for (const char* type : {"f32", "f64be"}) {
    // A NaN compares unequal even to itself, so the round trip is judged by its text and not by
    // its value.
    const std::vector<std::uint8_t> bytes = variables::EncodeValue(Type(type), Type(type).fixedLength, "nan");
    EXPECT_EQ(variables::DecodeValue(Type(type), Type(type).fixedLength, bytes).text, "nan") << type;
  }
  std::uint32_t bits = 0;
  const std::vector<std::uint8_t> bytes = variables::EncodeValue(Type("f32"), 4, "nan");
  // The copy keeps the bytes in order, so on a little-endian host the f32 bytes form the number's
  // bit pattern directly.
  std::memcpy(&bits, bytes.data(), 4);
  EXPECT_TRUE(std::isnan(std::bit_cast<float>(bits)));
  // Read low byte first this is 0x7f800001: all exponent bits set, the quiet bit clear and a
  // payload of 1.
  EXPECT_EQ(DecodeOrError("f32", "0100807f"), "nan");  // a signalling NaN with a payload too
}

TEST(FloatTypes, AValueBeyondTheLargestIsRefusedWithTheRange) {
  const std::string f32Range = "error: does not fit in 4 bytes (-3.4028235e+38 to 3.4028235e+38)";
  const std::string f64Range = "error: does not fit in 8 bytes (-1.7976931348623157e+308 to 1.7976931348623157e+308)";
  // These rows are only encoded, because a text such as 3.4028235e38 prints back with a plus sign.
  // The exponent alone does not decide the range: 0.0001e43 is 1e39, too large for an f32, and
  // 0.000001e-320 is 1e-326, nearer to zero than to 5e-324.
  const Row rows[] = {
      {"f32", "3.4028235e38", "ffff7f7f"},
      {"f32", "3.5e38", f32Range},
      {"f32", "-3.5e38", f32Range},
      {"f32", "1e300", f32Range},  // an f64, not an f32
      {"f32be", "1e39", f32Range},
      {"f32", "0.0001e43", f32Range},
      {"f64", "1.7976931348623157e308", "ffffffffffffef7f"},
      {"f64", "1.8e308", f64Range},
      {"f64be", "-1e309", f64Range},
      {"f64", "1000000000000000000000000000000000e300", f64Range},
      // Too close to zero rounds to the zero of its sign, as any value rounds to the nearest.
      {"f32", "1e-50", "00000000"},
      {"f32", "-1e-50", "00000080"},
      {"f64", "0.000001e-320", "0000000000000000"},
  };
  for (const Row& row : rows) EXPECT_EQ(EncodeOrError(row.type, row.text), row.bytes) << row.type << " " << row.text;
}

TEST(FloatTypes, TextThatIsNoNumberSaysSo) {
  // Several of these begin with a valid number, such as 1.0x, 1e, 1,5 and nan1, so accepting a
  // leading part of the text would fail here.
  for (const char* text : {"", "abc", "1.0x", "+1", " 1", "1 ", "0x1p3", "1e", "--1", "1,5", "nan1"}) {
    for (const char* type : {"f32", "f64be"})
      EXPECT_EQ(EncodeOrError(type, text), "error: not a number (such as 2.5, -1e-3, nan, inf or -inf)")
          << type << " \"" << text << "\"";
  }
}

TEST(FloatTypes, AShortDeliveryIsNoValue) {
  EXPECT_EQ(DecodeOrError("f32", "000080"), "error: delivered 3 of 4 bytes");
  EXPECT_EQ(DecodeOrError("f64be", "3ff0"), "error: delivered 2 of 8 bytes");
}

// Any bits a device holds print as a text that writes the same bits back (NaN aside: its
// payload has no text).
TEST(FloatTypes, EveryPrintedValueWritesBackTheSameBits) {
  // The constant seed gives the same bit patterns on each run, so a failure can be repeated. The
  // generator is shared by the four types, which therefore see different stretches of its
  // sequence.
  std::mt19937_64 random(0x5eed);
  for (const char* name : {"f32", "f32be", "f64", "f64be"}) {
    const variables::TypeInfo& type = Type(name);
    const std::uint32_t size = type.fixedLength;
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
      const std::uint64_t bits = random();
      std::vector<std::uint8_t> bytes(size);
      // A 4-byte type takes only four of the eight random bytes; a type wider than 8 bytes would
      // read past bits.
      std::memcpy(bytes.data(), &bits, size);
      const std::string printed = variables::DecodeValue(type, size, bytes).text;
      // A NaN may print with its sign, so both spellings are skipped.
      if (printed == "nan" || printed == "-nan") continue;
      // An assertion that ends the test at the first mismatch, so that one fault does not report
      // thousands of failures.
      ASSERT_EQ(Hex(variables::EncodeValue(type, size, printed)), Hex(bytes)) << name << " " << printed;
      ++checked;
    }
    // Guards against a loop that skips nearly everything. An f32 pattern is a NaN about once in
    // 256, roughly 78 of 20000, and an f64 about once in 2048, so well over 19000 should remain.
    EXPECT_GT(checked, 19000) << name;
  }
}

}  // namespace
