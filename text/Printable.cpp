#include "Printable.h"

#include "Utf8.h"

namespace text {

namespace {

constexpr bool IsC0OrDel(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
constexpr bool IsC1(char32_t c) { return c >= 0x80 && c <= 0x9F; }

void AppendEscaped(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

}  // namespace

void AppendPrintable(std::string& out, std::string_view utf8) {
  static constexpr std::string_view kEncodedReplacement = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      if (IsC0OrDel(byte))
        AppendEscaped(out, utf8.substr(i, 1));
      else
        out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t c = NextCodePoint(utf8, i);
    const std::string_view sequence = utf8.substr(start, i - start);
    // NextCodePoint answers U+FFFD for what it cannot decode; only the character's own three
    // bytes are one.
    const bool invalid = c == kReplacementCharacter && sequence != kEncodedReplacement;
    if (invalid || IsC1(c))
      AppendEscaped(out, sequence);
    else
      out += sequence;
  }
}

std::string Printable(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendPrintable(out, utf8);
  return out;
}

}  // namespace text
