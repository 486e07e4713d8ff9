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
std::u16string Utf8ToWide(std::string_view utf8);

// The characters of a BSTR; a null one is empty.
inline std::u16string_view BstrView(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }
inline std::string BstrToUtf8(BSTR text) { return WideToUtf8(BstrView(text)); }
// A new BSTR that the caller frees, or nullptr when memory runs out.
BSTR Utf8ToBstr(std::string_view utf8);
