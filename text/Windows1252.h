// Windows-1252, the code page of the device's texts and of the system's 8-bit strings, and the
// conversions to UTF-16 and UTF-8. The five bytes that Windows-1252 leaves undefined
// (81 8D 8F 90 9D) stand for the control characters of the same value, so that every byte
// string survives a round trip.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

// The character the byte stands for.
char16_t Windows1252ToUnicode(unsigned char byte);

// The byte that stands for c; nullopt when the code page has none.
std::optional<unsigned char> UnicodeToWindows1252(char32_t c);

std::u16string Windows1252ToUtf16(std::string_view ansi);
std::string Windows1252ToUtf8(std::string_view ansi);

// A character the code page cannot hold becomes one "?", a surrogate pair too.
std::string Utf16ToWindows1252(std::u16string_view wide);

// The Windows-1252 text of utf8, or nullopt when utf8 is not valid UTF-8 or holds a character
// the code page lacks: for a value that must reach the device unchanged, where a "?" in its
// place would be a silent change.
std::optional<std::string> Utf8ToWindows1252Exactly(std::string_view utf8);

}  // namespace text
