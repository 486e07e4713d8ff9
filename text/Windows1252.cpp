#include "Windows1252.h"

#include <array>
#include <cstdint>

#include "Utf8.h"

namespace text {
namespace {

// 80 to 9F; the rest of the high half is Latin-1, the same value in Unicode. The undefined
// bytes stand for themselves.
constexpr std::array<char16_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char16_t Windows1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

std::optional<unsigned char> UnicodeToWindows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == c) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

std::u16string Windows1252ToUtf16(std::string_view ansi) {
  std::u16string wide(ansi.size(), u'\0');
  for (std::size_t i = 0; i < ansi.size(); ++i) wide[i] = Windows1252ToUnicode(static_cast<unsigned char>(ansi[i]));
  return wide;
}

std::string Windows1252ToUtf8(std::string_view ansi) {
  std::string utf8;
  utf8.reserve(ansi.size());
  for (char ch : ansi) AppendUtf8(utf8, Windows1252ToUnicode(static_cast<unsigned char>(ch)));
  return utf8;
}

std::string Utf16ToWindows1252(std::u16string_view wide) {
  // The ASCII run (all of an answer's base64) goes in one pass, into room made for one byte
  // per character.
  std::string ansi(wide.size(), '\0');
  const std::size_t ascii = NarrowAscii(wide, ansi.data());
  ansi.resize(ascii);
  for (std::size_t i = ascii; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    // A pair is one character, and outside the code page as any surrogate is.
    if (IsHighSurrogate(c) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) ++i;
    ansi.push_back(static_cast<char>(UnicodeToWindows1252(c).value_or('?')));
  }
  return ansi;
}

std::optional<std::string> Utf8ToWindows1252Exactly(std::string_view utf8) {
  std::string ansi;
  ansi.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::optional<unsigned char> byte = UnicodeToWindows1252(NextCodePoint(utf8, i));
    if (!byte) return std::nullopt;
    ansi.push_back(static_cast<char>(*byte));
  }
  return ansi;
}

}  // namespace text
