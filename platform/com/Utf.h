// UTF-16 (the components' BSTR texts) to and from UTF-8 (the wire's, the XML library's and
// the terminal's); the one converter between the two, which the code page's UTF-8
// conversions use too. What cannot be converted becomes U+FFFD: an unpaired surrogate; a
// byte that starts no sequence or whose sequence breaks off, one for that byte; a whole
// sequence that encodes a surrogate, a value past U+10FFFF or a value in more bytes than
// it needs, one for the sequence. None throws but std::bad_alloc.
#pragma once

#include <string>
#include <string_view>

#include "Bstr.h"

std::string WideToUtf8(std::u16string_view wide);
// Appends the UTF-8 form of wide to out, for a caller that builds one text from several.
void AppendUtf8(std::string& out, std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);
// Copies the ASCII characters at the start of wide into out, which has room for all of
// wide, and returns how many: the fast start of every conversion from UTF-16.
std::size_t NarrowAscii(std::u16string_view wide, char* out);

// The characters of a BSTR; a null one is empty.
inline std::u16string_view BstrView(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }
inline std::string BstrToUtf8(BSTR text) { return WideToUtf8(BstrView(text)); }
// A new BSTR that the caller frees, or nullptr when memory runs out.
BSTR Utf8ToBstr(std::string_view utf8);
