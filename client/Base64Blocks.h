// The fast start of decoding an ASCII text: whole blocks of sixteen characters of the
// alphabet at once, where the processor has the byte shuffles for it.
#pragma once

#include <cstddef>

namespace client {

// Decodes the blocks of sixteen characters at the start of text, up to the first block that
// holds a character outside the alphabet ("=" included), twelve bytes each into out; returns
// how many characters it took (a multiple of sixteen, 0 where the processor cannot). The
// characters of text must be ASCII. Writes no byte past those it gives.
std::size_t DecodeAlphabetBlocks(const char16_t* text, std::size_t n, unsigned char* out);

}  // namespace client
