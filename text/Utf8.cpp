#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace text {

// Four characters a turn: one test finds a non-ASCII one.
std::size_t NarrowAscii(std::u16string_view wide, char* out) {
  std::size_t i = 0;
  for (; i + 4 <= wide.size(); i += 4) {
    std::uint64_t units;
    std::memcpy(&units, wide.data() + i, sizeof units);
    if (units & 0xFF80FF80FF80FF80u) break;
    for (std::size_t k = 0; k < 4; ++k) out[i + k] = static_cast<char>(wide[i + k]);
  }
  while (i < wide.size() && wide[i] < 0x80) {
    out[i] = static_cast<char>(wide[i]);
    ++i;
  }
  return i;
}

void AppendUtf8(std::string& out, std::u16string_view wide) {
  if (wide.empty()) return;
  // The texts of a request are nearly always ASCII: those take one pass and one store per
  // character, into room made for one byte per character.
  const std::size_t start = out.size();
  out.resize(start + wide.size());
  std::size_t i = NarrowAscii(wide, out.data() + start);
  if (i == wide.size()) return;
  out.resize(start + i);
  for (; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (IsHighSurrogate(c) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacementCharacter;
    }
    AppendUtf8(out, c);
  }
}

}  // namespace text
