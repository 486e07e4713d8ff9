// Bytes written as hex in the tables of the type tests, and the calls they check.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VariableType.h"

namespace variables_test {

inline std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

inline std::vector<std::uint8_t> Bytes(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

inline const variables::TypeInfo& Type(std::string_view name) {
  const variables::TypeInfo* type = variables::FindType(name);
  if (!type) throw std::invalid_argument("no type " + std::string(name));
  return *type;
}

// The length a variable of the type has when none is given.
inline std::uint32_t OwnLength(const variables::TypeInfo& type) {
  return type.fixedLength ? type.fixedLength : type.defaultLength;
}

// The bytes of the value in hex, or the message of the ValueError it raises.
inline std::string EncodeOrError(std::string_view type, std::string_view text, std::uint32_t length) {
  try {
    return Hex(variables::EncodeValue(Type(type), length, text));
  } catch (const variables::ValueError& e) {
    return std::string("error: ") + e.what();
  }
}
inline std::string EncodeOrError(std::string_view type, std::string_view text) {
  return EncodeOrError(type, text, OwnLength(Type(type)));
}

// The printed value, or the message of the ValueError it raises.
inline std::string DecodeOrError(std::string_view type, std::string_view hex, std::uint32_t length) {
  try {
    return variables::DecodeValue(Type(type), length, Bytes(hex)).text;
  } catch (const variables::ValueError& e) {
    return std::string("error: ") + e.what();
  }
}
inline std::string DecodeOrError(std::string_view type, std::string_view hex) {
  return DecodeOrError(type, hex, OwnLength(Type(type)));
}

}  // namespace variables_test
