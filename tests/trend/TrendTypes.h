// Variables of each kind for the trend's tests, with types of their own: the tests build the
// window's input by hand and need no settings file.
#pragma once

#include <string>

#include "VariableDefinition.h"
#include "VariableType.h"

namespace trendtest {

inline constexpr variables::TypeInfo kBoolType{"bool8", variables::ValueKind::kBoolean, 1, 0, ""};
inline constexpr variables::TypeInfo kIntType{"i32", variables::ValueKind::kInteger, 4, 0, ""};
inline constexpr variables::TypeInfo kUnsignedType{"u64", variables::ValueKind::kInteger, 8, 0, ""};
inline constexpr variables::TypeInfo kFloatType{"f32", variables::ValueKind::kFloat, 4, 0, ""};
inline constexpr variables::TypeInfo kDoubleType{"f64", variables::ValueKind::kFloat, 8, 0, ""};
inline constexpr variables::TypeInfo kTextType{"string", variables::ValueKind::kText, 0, 81, ""};

inline config::VariableDefinition Variable(const std::string& name, const variables::TypeInfo& type,
                                           std::uint32_t offset = 0) {
  config::VariableDefinition variable;
  variable.name = name;
  variable.offset = offset;
  variable.length = type.fixedLength ? type.fixedLength : type.defaultLength;
  variable.type = &type;
  variable.source = "test";
  return variable;
}

}  // namespace trendtest
