/*
 * Checks the table of types itself: names, lookup, kinds, lengths and the pairing of little-endian
 * and big-endian types. Some tests walk Types() and hold each entry to a general rule, while
 * others compare it with a list written out here, so adding or removing a type means updating that
 * list and the count of twins. The last two tests cover the length rules, first as messages from
 * LengthProblem and then as errors from encoding and decoding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "ByteText.h"
#include "VariableType.h"

namespace {

using variables::FindType;
using variables::LengthProblem;
using variables::TypeInfo;
using variables::Types;
using variables::ValueKind;
using variables_test::EncodeOrError;
using variables_test::Type;

TEST(TypeTable, EveryTypeIsFoundByItsOneNameAndListed) {
  std::set<std::string_view> names;
  for (const TypeInfo& type : Types()) {
    // insert reports false in second when the name is already in the set, which exposes a
    // duplicate.
    EXPECT_TRUE(names.insert(type.name).second) << type.name;
    // Compares addresses, so FindType must return the table's own entry and not an equal copy. The
    // loop variable has to stay a reference for this to hold.
    EXPECT_EQ(FindType(type.name), &type) << type.name;
    EXPECT_FALSE(type.help.empty()) << type.name;
    EXPECT_NE(variables::TypeNames().find(std::string(type.name)), std::string::npos) << type.name;
  }
  // rfind with position 0 can only match at the start, so this tests the prefix and with it the
  // order of the first four names.
  EXPECT_EQ(variables::TypeNames().rfind("bool, int, string, bytes, ", 0), 0u) << variables::TypeNames();
  // Lookup is exact: case and a trailing space count, and one-byte integers have no big-endian
  // name.
  for (const char* unknown : {"", "float", "Bool", "u8be", "i8be", "u24", "int "})
    EXPECT_EQ(FindType(unknown), nullptr) << unknown;
}

TEST(TypeTable, TheKindAndTheLengthOfEachType) {
  // At most one of the two lengths is nonzero. A nonzero fixedLength is the only length the type
  // may have, and defaultLength applies when none is given; bytes has neither.
  struct Row {
    std::string_view name;
    ValueKind kind;
    std::uint32_t fixedLength;
    std::uint32_t defaultLength;
  };
  using enum ValueKind;
  const Row rows[] = {
      {"bool", kBoolean, 0, 1},  {"int", kInteger, 2, 0},   {"string", kText, 0, 81},  {"bytes", kBytes, 0, 0},
      {"bool8", kBoolean, 1, 0}, {"u8", kInteger, 1, 0},    {"i8", kInteger, 1, 0},    {"u16", kInteger, 2, 0},
      {"i16", kInteger, 2, 0},   {"u32", kInteger, 4, 0},   {"i32", kInteger, 4, 0},   {"u64", kInteger, 8, 0},
      {"i64", kInteger, 8, 0},   {"f32", kFloat, 4, 0},     {"f64", kFloat, 8, 0},     {"u16be", kInteger, 2, 0},
      {"i16be", kInteger, 2, 0}, {"u32be", kInteger, 4, 0}, {"i32be", kInteger, 4, 0}, {"u64be", kInteger, 8, 0},
      {"i64be", kInteger, 8, 0}, {"f32be", kFloat, 4, 0},   {"f64be", kFloat, 8, 0},
  };
  // Catches a type added to the table without a row here; the loop below catches one that was
  // removed or renamed.
  EXPECT_EQ(Types().size(), std::size(rows));
  for (const Row& row : rows) {
    const TypeInfo* type = FindType(row.name);
    // Must end the test on a null pointer, because the next lines dereference it.
    ASSERT_NE(type, nullptr) << row.name;
    EXPECT_EQ(type->kind, row.kind) << row.name;
    EXPECT_EQ(type->fixedLength, row.fixedLength) << row.name;
    EXPECT_EQ(type->defaultLength, row.defaultLength) << row.name;
  }
}

// A big-endian twin is its little-endian type with the bytes the other way round.
TEST(TypeTable, EachMultiByteNumberHasABigEndianTwin) {
  int twins = 0;
  for (const TypeInfo& type : Types()) {
    // The length check drops the one-byte types and those without a fixed length, which hold 0.
    // The type int is 2 bytes long but has no twin.
    if (type.fixedLength < 2 || type.name.ends_with("be") || type.name == "int") continue;
    const std::string twinName = std::string(type.name) + "be";
    const TypeInfo* twin = FindType(twinName);
    ASSERT_NE(twin, nullptr) << twinName;
    EXPECT_EQ(twin->kind, type.kind) << twinName;
    EXPECT_EQ(twin->fixedLength, type.fixedLength) << twinName;
    for (const char* value : {"1", "-2", "100", "12345"}) {
      const std::string little = EncodeOrError(type.name, value);
      const std::string big = EncodeOrError(twinName, value);
      // An unsigned type refuses -2. The message gives size and range but not the type's name, so
      // both twins must word it identically.
      if (little.starts_with("error")) {
        EXPECT_EQ(big, little) << twinName << " " << value;
        continue;
      }
      std::string reversed;
      // Takes the hex in pairs from the end: 0201 yields 01, then 02, giving 0102. Stopping below
      // 2 keeps the unsigned i - 2 from wrapping.
      for (std::size_t i = little.size(); i >= 2; i -= 2) reversed += little.substr(i - 2, 2);
      EXPECT_EQ(big, reversed) << twinName << " " << value;
    }
    ++twins;
  }
  // Without this count, a filter that skipped too much would let the test pass unnoticed.
  EXPECT_EQ(twins, 8);  // u16 i16 u32 i32 u64 i64 f32 f64
}

TEST(TypeTable, WhatLengthEachTypeMayHave) {
  struct Row {
    std::string_view type;
    std::uint32_t length;
    std::string problem;
  };
  const std::uint32_t max = variables::kMaxLength;
  // An empty problem means the length is allowed. The rows also pin the wording: an before int, i8
  // or f32, a before u8 or bool, and byte in the singular for 1.
  const Row rows[] = {
      {"int", 2, ""},
      {"int", 1, "an int is 2 bytes"},
      {"int", 4, "an int is 2 bytes"},
      {"bool", 0, "a bool needs at least 1 byte"},
      {"bool", 1, ""},
      {"bool", 81, ""},
      {"bool8", 1, ""},
      {"bool8", 2, "a bool8 is 1 byte"},
      {"u8", 0, "a u8 is 1 byte"},
      {"i8", 2, "an i8 is 1 byte"},
      {"u16be", 4, "a u16be is 2 bytes"},
      {"i32", 8, "an i32 is 4 bytes"},
      {"f32", 8, "an f32 is 4 bytes"},
      {"f64be", 4, "an f64be is 8 bytes"},
      {"u64", 8, ""},
      {"string", 0, ""},
      {"string", max, ""},
      {"string", max + 1, "too large (at most 16777216 bytes)"},
      {"bytes", max, ""},
      {"bytes", max + 1, "too large (at most 16777216 bytes)"},
      {"bool", max + 1, "too large (at most 16777216 bytes)"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(LengthProblem(Type(row.type), row.length), row.problem) << row.type << " " << row.length;
}

// The values would be fine at a proper length, and the f32 delivery does hold the 8 bytes asked
// for, so only the length can cause these errors.
TEST(TypeTable, ALengthTheTypeRefusesIsAValueErrorBothWays) {
  EXPECT_EQ(EncodeOrError("int", "1", 4), "error: an int is 2 bytes");
  EXPECT_EQ(variables_test::DecodeOrError("f32", "0000803f00000000", 8), "error: an f32 is 4 bytes");
  EXPECT_EQ(EncodeOrError("bool", "true", 0), "error: a bool needs at least 1 byte");
}

}  // namespace
