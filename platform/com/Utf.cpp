#include "Utf.h"

#include <cstdint>
#include <cstring>

#include "Utf8.h"

namespace {

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
}

// Widens the ASCII text at utf8 into out, sixteen characters a turn: one test of two words
// finds a non-ASCII one, and the copy is a loop the compiler makes vector code of. False,
// with out partly written, when a character is not ASCII.
bool WidenAscii(std::string_view utf8, char16_t* __restrict out) {
  const auto* __restrict bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t low, high;
    std::memcpy(&low, bytes + i, sizeof low);
    std::memcpy(&high, bytes + i + 8, sizeof high);
    if ((low | high) & 0x8080808080808080u) return false;
    for (std::size_t k = 0; k < 16; ++k) out[i + k] = bytes[i + k];
  }
  for (; i < n; ++i) {
    if (bytes[i] & 0x80) return false;
    out[i] = bytes[i];
  }
  return true;
}

}  // namespace

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  text::AppendUtf8(out, wide);
  return out;
}

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) AppendUtf16(out, text::NextCodePoint(utf8, i));
  return out;
}

BSTR Utf8ToBstr(std::string_view utf8) {
  // An ASCII text (an answer's base64, a number) goes straight into the BSTR, found ASCII in
  // the same pass.
  BSTR bstr = SysAllocStringLen(nullptr, static_cast<unsigned>(utf8.size()));
  if (!bstr || WidenAscii(utf8, bstr)) return bstr;
  SysFreeString(bstr);
  const std::u16string wide = Utf8ToWide(utf8);
  return SysAllocStringLen(wide.data(), static_cast<unsigned>(wide.size()));
}
