// Globally unique identifiers of classes and interfaces.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "HexDigits.h"

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

namespace guid_detail {
constexpr std::uint32_t HexField(std::string_view s, std::size_t at, std::size_t digits, bool& ok) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    int d = at + i < s.size() ? text::HexValue(s[at + i]) : -1;
    if (d < 0) ok = false;
    v = (v << 4) | static_cast<std::uint32_t>(d < 0 ? 0 : d);
  }
  return v;
}
}  // namespace guid_detail

// Parses the registry form "{6205B8C9-75FF-4623-A50A-88E1F14EAFF2}" (braces optional).
// Sets ok to false and returns the null GUID for anything else.
constexpr GUID GuidFromString(std::string_view text, bool& ok) {
  ok = true;
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
    ok = false;
    return GUID{};
  }
  GUID g;
  g.Data1 = guid_detail::HexField(text, 0, 8, ok);
  g.Data2 = static_cast<std::uint16_t>(guid_detail::HexField(text, 9, 4, ok));
  g.Data3 = static_cast<std::uint16_t>(guid_detail::HexField(text, 14, 4, ok));
  g.Data4[0] = static_cast<std::uint8_t>(guid_detail::HexField(text, 19, 2, ok));
  g.Data4[1] = static_cast<std::uint8_t>(guid_detail::HexField(text, 21, 2, ok));
  for (std::size_t i = 0; i < 6; ++i)
    g.Data4[2 + i] = static_cast<std::uint8_t>(guid_detail::HexField(text, 24 + 2 * i, 2, ok));
  return ok ? g : GUID{};
}

// For identifiers written in the source: a malformed text fails the build.
consteval GUID MakeGuid(std::string_view text) {
  bool ok = false;
  GUID g = GuidFromString(text, ok);
  if (!ok) throw "malformed GUID text";
  return g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GuidToString(const GUID& g);

inline constexpr GUID GUID_NULL{};
