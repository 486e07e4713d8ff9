// The fast starts of base64: decoding an ASCII text in whole blocks of sixteen characters of
// the alphabet, encoding twelve bytes a turn, where the processor has the byte shuffles for it.
#pragma once

#include <cstddef>

namespace client {

// Decodes the blocks of sixteen characters at the start of text, up to the first block that
// holds a character outside the alphabet ("=" included), twelve bytes each into out; returns
// how many characters it took (a multiple of sixteen, 0 where the processor cannot). A unit
// beyond ASCII is outside the alphabet too. Writes no byte past those it gives.
std::size_t DecodeAlphabetBlocks(const char16_t* text, std::size_t n, unsigned char* out);

// Encodes the n bytes at bytes, twelve a turn into sixteen UTF-16 characters at out (twenty-four
// into thirty-two where the processor has the wider shuffles), as long as sixteen bytes can be
// read; returns how many bytes it took (a multiple of twelve, 0
// where the processor cannot). The rest is the caller's, from there on.
std::size_t EncodeWideBlocks(const unsigned char* bytes, std::size_t n, char16_t* out);

}  // namespace client
