// Words of the protocols (URL schemes, media types, encoding names, transfer codings) that
// ASCII letters of either case spell alike. The comparison ignores the process's locale on
// purpose: the dialog runs under the user's, and in some a letter's other case is not its
// ASCII one.
#pragma once

#include <algorithm>
#include <string_view>

namespace text {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a and b are the same text but for the case of ASCII letters.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, AsciiLower, AsciiLower);
}

}  // namespace text
