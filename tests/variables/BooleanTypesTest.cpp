/*
 * Checks how the two Boolean types turn text into bytes and bytes back into text. The tests walk
 * tables and compare what EncodeOrError or DecodeOrError returns with one string, which is either
 * the value or the error message, so accepted and refused inputs share a loop. The types differ in
 * strictness: bool stores a character and reads any other first byte as false, while bool8 stores
 * 0 or 1 and refuses the rest.
 */
#include <gtest/gtest.h>

#include <string>

#include "ByteText.h"

namespace {

using variables_test::DecodeOrError;
using variables_test::EncodeOrError;

struct Row {
  std::string_view type;
  std::uint32_t length;
  std::string_view text;
  std::string bytes;  // hex, or "error: " and the message
};

TEST(BooleanTypes, WrittenValues) {
  const Row rows[] = {
      // The dialog's Boolean: the character in the first byte, the rest zero.
      {"bool", 1, "true", "31"}, {"bool", 1, "1", "31"},          {"bool", 1, "false", "30"},
      {"bool", 1, "0", "30"},    {"bool", 4, "true", "31000000"}, {"bool8", 1, "true", "01"},
      {"bool8", 1, "1", "01"},   {"bool8", 1, "false", "00"},     {"bool8", 1, "0", "00"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(EncodeOrError(row.type, row.text, row.length), row.bytes) << row.type << " " << row.text;
  // No length is passed here, so each type gets its own, which is 1 byte for both.
  for (const char* text : {"", "yes", "TRUE", "True", "2", "01", " 1", "on"}) {
    for (const char* type : {"bool", "bool8"})
      EXPECT_EQ(EncodeOrError(type, text), "error: not a Boolean (true, false, 1 or 0)") << type << " " << text;
  }
}

TEST(BooleanTypes, ReadValues) {
  // The fields swap roles in this table: text holds the delivered hex, and bytes holds the
  // expected printed value or error.
  const Row rows[] = {
      {"bool", 1, "31", "true"},
      {"bool", 1, "30", "false"},
      // As the dialog reads it: only the character 1 is true.
      {"bool", 1, "01", "false"},
      {"bool", 1, "78", "false"},
      {"bool", 4, "31", "true"},  // the first byte is enough
      {"bool", 1, "", "error: delivered 0 of 1 bytes"},
      {"bool8", 1, "00", "false"},
      {"bool8", 1, "01", "true"},
      {"bool8", 1, "02", "error: byte 0x02 is neither 0 (false) nor 1 (true)"},
      {"bool8", 1, "ff", "error: byte 0xff is neither 0 (false) nor 1 (true)"},
      {"bool8", 1, "31", "error: byte 0x31 is neither 0 (false) nor 1 (true)"},
      {"bool8", 1, "", "error: delivered 0 of 1 bytes"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(DecodeOrError(row.type, row.text, row.length), row.bytes) << row.type << " " << row.text;
  // The printed text alone would not show which kind the decoder reports, so the kind is checked
  // separately.
  EXPECT_EQ(variables::DecodeValue(variables_test::Type("bool8"), 1, variables_test::Bytes("01")).kind,
            variables::ValueKind::kBoolean);
}

}  // namespace
