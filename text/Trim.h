// Whitespace of the two grammars the system reads, and texts trimmed of it. HTTP's optional
// whitespace around a field's value or a list element is space and tab alone; XML's adds
// carriage return and line feed. A caller picks the set of the grammar it reads: trimming a
// header with XML's set would accept a value that HTTP refuses.
#pragma once

#include <string_view>

namespace text {

constexpr bool IsHttpSpace(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// text without the characters at either end for which isSpace holds. A loop over a
// predicate rather than a search for any of a set: the device trims several texts of every
// request, and a search per character costs more than most of those texts.
template <typename Predicate>
constexpr std::string_view Trimmed(std::string_view text, Predicate isSpace) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

constexpr std::string_view TrimmedHttpSpace(std::string_view text) { return Trimmed(text, IsHttpSpace); }
constexpr std::string_view TrimmedXmlSpace(std::string_view text) { return Trimmed(text, IsXmlSpace); }

}  // namespace text
