// A row of the type table: what a type is to its users (TypeInfo) and how its bytes are made.
#pragma once

#include <bit>

#include "VariableType.h"

namespace variables {

enum class Codec {
  kCharacterBool,  // the character '1' or '0' in the first byte
  kByteBool,       // one byte, 0 or 1
  kInteger,        // two's complement of fixedLength bytes
  kFloat,          // IEEE 754 binary32 or binary64
  kString,         // Windows-1252, zero padded
  kBytes,          // as they are
};

struct TypeRow {
  TypeInfo info;
  Codec codec;
  bool isSigned = false;
  std::endian order = std::endian::little;
};

// The row of the type; throws std::invalid_argument for a TypeInfo the table does not hold.
const TypeRow& RowOf(const TypeInfo& type);

}  // namespace variables
