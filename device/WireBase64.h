// Base64 of the device's wire ("=" padding, RFC 4648 alphabet). The device keeps its own codec:
// it is the strict side of the exchange and shares no code with the client.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace device {

// The text of 4 * ceil(n / 3) characters for n bytes; no line breaks.
std::string EncodeBase64(std::string_view bytes);
// The same text appended to out, so that an answer can be written in one string.
void AppendBase64(std::string& out, std::string_view bytes);
constexpr std::size_t Base64Length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// The bytes of a canonical base64 text, or nullopt when the text is not one. XML whitespace
// (space, tab, CR, LF) is skipped anywhere, as base64Binary allows; everything else must be
// whole groups of four from the alphabet, "=" only as the last one or two characters, and
// the bits that padding leaves over must be zero.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace device
