// The characters of a request as XML 1.0 reads them: the raw bytes must be UTF-8 of
// characters XML allows, and a reference (&amp;, &#65;) must name one of them too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace device {

// Whether XML 1.0 allows this code point in a document: tab, line feed, carriage return and
// U+0020 to U+10FFFF but for the surrogates, U+FFFE and U+FFFF.
constexpr bool IsXmlCharacter(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// A description of the first byte sequence that is not UTF-8 (overlong forms, encoded
// surrogates, truncated or stray bytes, code points past U+10FFFF) or that encodes a character
// XML does not allow, with its offset; nullopt when every byte is fine. One pass, eight ASCII
// bytes at a time where it can.
std::optional<std::string> FindCharacterFault(std::string_view bytes);

// A description of the first '&' in raw (a text or attribute value as it stands in the
// document) that does not start one of the five predefined entity references or a character
// reference to a character XML allows; nullopt when there is none. A document without a DTD
// defines no other entity.
std::optional<std::string> FindReferenceFault(std::string_view raw);

// raw with its references replaced by their characters, appended to out. raw must have passed
// FindReferenceFault; a reference it would refuse is copied as it stands.
void AppendDecoded(std::string& out, std::string_view raw);

// raw itself when it holds no '&', else its decoded form in scratch.
std::string_view Decoded(std::string_view raw, std::string& scratch);

}  // namespace device
