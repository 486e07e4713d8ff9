/*
 * Holds the table of variable types, built at compile time, and answers lookups by name. Users of
 * a type get its TypeInfo from kInfos through Types and FindType, while the codec, sign and byte
 * order stay in kRows and are reached through RowOf, which goes back from a TypeInfo by its name.
 * Both arrays share one order and size, so an index into one is valid in the other. Names must be
 * unique, since a search stops at the first match.
 */
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "TypeRow.h"

namespace variables {
namespace {

using enum ValueKind;
// Rows that end after the codec take TypeRow's defaults, unsigned and little-endian. The order is
// the last member, so a big-endian row has to spell out isSigned as well, even when it is false.
constexpr auto kBig = std::endian::big;

// The one place a type is defined: name, kind, length and help, and how its bytes are made.
// The first four are the command line's first types; bool, int and string are the layouts of the
// dialog's three variables on the device.
constexpr TypeRow kRows[] = {
    {{"bool", kBoolean, 0, 1, "the character 1 or 0 in the first byte, the rest zero: true, false, 1 or 0"},
     Codec::kCharacterBool},
    {{"int", kInteger, 2, 0, "unsigned 16-bit integer, little-endian (as u16)"}, Codec::kInteger},
    {{"string", kText, 0, 81, "Windows-1252 text, zero padded to its length (81 bytes unless given)"}, Codec::kString},
    {{"bytes", kBytes, 0, 0, "raw bytes in hex (0502, 05 02 or 05:02); a read needs a length"}, Codec::kBytes},
    {{"bool8", kBoolean, 1, 0, "one byte, 0 false and 1 true: true, false, 1 or 0"}, Codec::kByteBool},
    {{"u8", kInteger, 1, 0, "unsigned 8-bit integer"}, Codec::kInteger},
    {{"i8", kInteger, 1, 0, "signed 8-bit integer"}, Codec::kInteger, true},
    {{"u16", kInteger, 2, 0, "unsigned 16-bit integer, little-endian"}, Codec::kInteger},
    {{"u16be", kInteger, 2, 0, "unsigned 16-bit integer, big-endian"}, Codec::kInteger, false, kBig},
    {{"i16", kInteger, 2, 0, "signed 16-bit integer, little-endian"}, Codec::kInteger, true},
    {{"i16be", kInteger, 2, 0, "signed 16-bit integer, big-endian"}, Codec::kInteger, true, kBig},
    {{"u32", kInteger, 4, 0, "unsigned 32-bit integer, little-endian"}, Codec::kInteger},
    {{"u32be", kInteger, 4, 0, "unsigned 32-bit integer, big-endian"}, Codec::kInteger, false, kBig},
    {{"i32", kInteger, 4, 0, "signed 32-bit integer, little-endian"}, Codec::kInteger, true},
    {{"i32be", kInteger, 4, 0, "signed 32-bit integer, big-endian"}, Codec::kInteger, true, kBig},
    {{"u64", kInteger, 8, 0, "unsigned 64-bit integer, little-endian"}, Codec::kInteger},
    {{"u64be", kInteger, 8, 0, "unsigned 64-bit integer, big-endian"}, Codec::kInteger, false, kBig},
    {{"i64", kInteger, 8, 0, "signed 64-bit integer, little-endian"}, Codec::kInteger, true},
    {{"i64be", kInteger, 8, 0, "signed 64-bit integer, big-endian"}, Codec::kInteger, true, kBig},
    {{"f32", kFloat, 4, 0, "32-bit floating point, little-endian; nan, inf, -inf"}, Codec::kFloat},
    {{"f32be", kFloat, 4, 0, "32-bit floating point, big-endian; nan, inf, -inf"}, Codec::kFloat, false, kBig},
    {{"f64", kFloat, 8, 0, "64-bit floating point, little-endian; nan, inf, -inf"}, Codec::kFloat},
    {{"f64be", kFloat, 8, 0, "64-bit floating point, big-endian; nan, inf, -inf"}, Codec::kFloat, false, kBig},
};

constexpr std::size_t kCount = std::size(kRows);

// Types returns a span, which needs the TypeInfo objects side by side; in kRows the codec fields
// lie between them. Copying from kRows keeps the two in step when a row is added.
constexpr std::array<TypeInfo, kCount> kInfos = [] {
  std::array<TypeInfo, kCount> infos{};
  for (std::size_t i = 0; i < kCount; ++i) infos[i] = kRows[i].info;
  return infos;
}();

// The match is exact, so "U16" finds nothing. The result points into kRows, which FindType needs
// for its subtraction.
const TypeRow* FindRow(std::string_view name) {
  const auto* row =
      std::find_if(std::begin(kRows), std::end(kRows), [&](const TypeRow& r) { return r.info.name == name; });
  return row == std::end(kRows) ? nullptr : row;
}

}  // namespace

std::span<const TypeInfo> Types() { return kInfos; }

const TypeInfo* FindType(std::string_view name) {
  const TypeRow* row = FindRow(name);
  // The distance from the start of kRows is the index into kInfos: "bytes" is the fourth row, so
  // the difference is 3 and the result is &kInfos[3].
  return row ? &kInfos[static_cast<std::size_t>(row - kRows)] : nullptr;
}

std::string TypeNames() {
  std::string names;
  for (const TypeInfo& type : kInfos) {
    if (!names.empty()) names += ", ";
    names += type.name;
  }
  return names;
}

// By name rather than by address: a caller may hold a copy of a TypeInfo.
const TypeRow& RowOf(const TypeInfo& type) {
  // Only the name counts here: a copy with other lengths still gets the table's row.
  const TypeRow* row = FindRow(type.name);
  if (!row) throw std::invalid_argument("no variable type \"" + std::string(type.name) + "\"");
  return *row;
}

}  // namespace variables
