// UTF-8 encoding: of one code point, and of UTF-16 text (the components' BSTR characters) for
// the wire, the XML library and the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// What stands for a character that UTF-16 or UTF-8 cannot carry.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Appends the UTF-8 form of c, which must be at most U+10FFFF. Inline: the serializer and the
// device's reference decoding call it once a character.
inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Appends the UTF-8 form of wide to out, for a caller that builds one text from several. A
// surrogate pair becomes its one code point; an unpaired surrogate becomes U+FFFD.
void AppendUtf8(std::string& out, std::u16string_view wide);

// Copies the ASCII characters at the start of wide into out, which has room for all of
// wide, and returns how many: the fast start of every conversion from UTF-16.
std::size_t NarrowAscii(std::u16string_view wide, char* out);

}  // namespace text
