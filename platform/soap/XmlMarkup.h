// What the serializer lets into a request, and how it writes text so that markup stays
// markup: names and prefixes checked as XML names, texts as characters XML can carry, and
// what would end a text or an attribute value replaced by character references.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "RequestText.h"

namespace soap {

// Whether text, of the length of known, holds its characters; known is a literal.
template <std::size_t N>
bool SameUnits(std::u16string_view text, const char16_t (&known)[N]) {
  return std::memcmp(text.data(), known, (N - 1) * sizeof(char16_t)) == 0;
}

// An XML name without a colon. Characters beyond ASCII are let through as name characters,
// which XML allows for nearly all of them; what matters here is that nothing of markup
// (space, <, >, &, quotes, =, /, :) can get into a tag, and no U+FFFE or U+FFFF, which are
// no characters of XML at all.
bool IsXmlName(std::u16string_view name);
// A name that may be declared as a prefix: not "xml" or "xmlns".
bool IsPrefix(std::u16string_view prefix);
// The characters of XML 1.0: no control characters but tab, line feed and carriage return,
// no U+FFFE or U+FFFF. Unpaired surrogates become U+FFFD on the way to UTF-8.
bool IsXmlText(std::u16string_view text);

// Where escaped text goes: a text escapes & < and >, an attribute value & < " and tab, line
// feed and carriage return.
enum class EscapeContext { kText, kAttribute };

// Appends text with what markup would take for its own replaced by references. Control
// characters other than tab, line feed and carriage return must not be in it.
void AppendEscaped(RequestText& out, std::string_view text, EscapeContext context);
// The same for a text still in UTF-16, which goes through scratch from its first character
// beyond ASCII on.
void AppendEscaped(RequestText& out, std::u16string_view text, EscapeContext context, std::string& scratch);

// A text's content in one pass: IsXmlText and AppendEscaped(kText) together, sixteen or
// thirty-two characters a turn where they need no reference. False at a character XML cannot
// carry; out then holds part of the text, which the caller takes back.
bool AppendCheckedText(RequestText& out, std::u16string_view text, std::string& scratch);

}  // namespace soap
