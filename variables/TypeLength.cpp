#include <string>

#include "TypeRow.h"

namespace variables {
namespace {

std::string Bytes(std::uint32_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// "an int", "an f32", "a u16": the names are read letter by letter, but for int.
std::string WithArticle(std::string_view name) {
  const bool vowelSound = !name.empty() && (name[0] == 'i' || name[0] == 'f');
  return (vowelSound ? "an " : "a ") + std::string(name);
}

}  // namespace

std::string LengthProblem(const TypeInfo& type, std::uint32_t length) {
  if (length > kMaxLength) return "too large (at most " + Bytes(kMaxLength) + ")";
  if (type.fixedLength != 0 && length != type.fixedLength)
    return WithArticle(type.name) + " is " + Bytes(type.fixedLength);
  if (RowOf(type).codec == Codec::kCharacterBool && length < 1)
    return WithArticle(type.name) + " needs at least 1 byte";
  return "";
}

}  // namespace variables
