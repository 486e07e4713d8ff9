// The system's ANSI code page, Windows-1252, and the conversions to the texts around it.
// A character that Windows-1252 cannot hold becomes "?". The five bytes that Windows-1252
// leaves undefined (81 8D 8F 90 9D) map to the control characters of the same value, so
// every byte string survives a round trip. UTF-8 that cannot be decoded (see Utf.h) becomes
// "?" too.
#pragma once

#include <string>
#include <string_view>

std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
