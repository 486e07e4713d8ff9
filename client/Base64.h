// Base64 with "=" padding. Byte strings and texts are counted 8-bit strings: zero bytes
// are ordinary data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ComTypes.h"

namespace client {

// The text of 4 * ceil(n / 3) characters for n bytes; no line breaks.
std::string Base64Encode(std::string bytes);

// The same text as Base64Encode of the n bytes at bytes, straight into a new BSTR (the text a
// request carries), without an 8-bit copy on the way. Null when memory runs out or the text
// would not fit in a BSTR.
BSTR Base64EncodeBstr(const std::uint8_t* bytes, std::size_t n);

// Never fails: an unpadded tail decodes as if padded, decoding stops at a "=" in the third
// or fourth place of a group, and a character outside the alphabet counts as 255.
std::string Base64Decode(std::string text);

// The bytes of a result text as Read takes them, Base64Decode of the text's 8-bit form,
// straight into out: the count, with out written, when they fit in capacity bytes; else
// kDoesNotFit, with out untouched.
constexpr std::size_t kDoesNotFit = static_cast<std::size_t>(-1);
std::size_t Base64DecodeText(std::u16string_view text, std::uint8_t* out, std::size_t capacity);

}  // namespace client
