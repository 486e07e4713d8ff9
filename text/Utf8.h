// UTF-8 encoding: of one code point, and of UTF-16 text (the components' BSTR characters) for
// the wire, the XML library and the terminal; and the decoding of one sequence.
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

// Decodes the sequence at utf8[i] and moves i past it. What cannot be decoded is
// kReplacementCharacter: a byte that starts no sequence or whose sequence breaks off, consumed
// alone, so that decoding always makes progress; a whole sequence that encodes a surrogate, a
// value past U+10FFFF or a value in more bytes than it needs. Inline: every conversion from
// UTF-8 calls it once a character.
inline char32_t NextCodePoint(std::string_view utf8, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(utf8[i++]);
  if (lead < 0x80) return lead;
  int trail;
  char32_t c, min;
  if ((lead & 0xE0) == 0xC0) {
    trail = 1, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    trail = 2, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    trail = 3, c = lead & 0x07, min = 0x10000;
  } else {
    return kReplacementCharacter;
  }
  std::size_t j = i;
  for (int k = 0; k < trail; ++k, ++j) {
    if (j >= utf8.size() || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) return kReplacementCharacter;
    c = (c << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
  }
  i = j;
  if (c < min || c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c)) return kReplacementCharacter;
  return c;
}

}  // namespace text
