#include "CodePage.h"

#include "Utf.h"
#include "Windows1252.h"

std::u16string AnsiToWide(std::string_view ansi) { return text::Windows1252ToUtf16(ansi); }

std::string WideToAnsi(std::u16string_view wide) { return text::Utf16ToWindows1252(wide); }

// UTF-8 goes through the one UTF-8 converter of the runtime: what it cannot decode becomes
// U+FFFD, which the code page cannot hold either, so "?".
std::string Utf8ToAnsi(std::string_view utf8) { return WideToAnsi(Utf8ToWide(utf8)); }

std::string AnsiToUtf8(std::string_view ansi) { return text::Windows1252ToUtf8(ansi); }
