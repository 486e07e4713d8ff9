// Building texts for conversion tests.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace testsupport {

// text with piece inserted before its character at.
template <class Char>
std::basic_string<Char> InsertAt(std::basic_string_view<Char> text, std::size_t at,
                                 std::type_identity_t<std::basic_string_view<Char>> piece) {
  std::basic_string<Char> result(text.substr(0, at));
  result += piece;
  result += text.substr(at);
  return result;
}

}  // namespace testsupport
