// Base64 with "=" padding. Byte strings and texts are counted 8-bit strings: zero bytes
// are ordinary data.
#pragma once

#include <string>

// The text of 4 * ceil(n / 3) characters for n bytes; no line breaks.
std::string Base64Encode(std::string bytes);

// Never fails: an unpadded tail decodes as if padded, decoding stops at a "=" in the third
// or fourth place of a group, and a character outside the alphabet counts as 255.
std::string Base64Decode(std::string text);
