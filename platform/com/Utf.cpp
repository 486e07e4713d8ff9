#include "Utf.h"

#include <cstdint>
#include <cstring>

#include "SimdCap.h"
#include "Utf8.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) || defined(__i386__)
// Thirty-two characters a turn where the processor has the wide registers: one mask of their
// top bits finds a character beyond ASCII. Returns how many it widened, a multiple of
// thirty-two, up to the block that holds the first such character.
__attribute__((target("avx2"))) std::size_t WidenAsciiAvx2(const unsigned char* bytes, std::size_t n, char16_t* out) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    if (_mm256_movemask_epi8(chars) != 0) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(chars)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(chars, 1)));
  }
  return i;
}
// The same, sixty-four characters a turn.
__attribute__((target("avx512f,avx512bw"))) std::size_t WidenAsciiAvx512(const unsigned char* bytes, std::size_t n,
                                                                         char16_t* out) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i chars = _mm512_loadu_si512(bytes + i);
    if (_mm512_movepi8_mask(chars) != 0) break;
    // Each half loaded again rather than taken out of chars, which gcc 12 warns of.
    const auto* halves = reinterpret_cast<const __m256i*>(bytes + i);
    _mm512_storeu_si512(out + i, _mm512_cvtepu8_epi16(_mm256_loadu_si256(halves)));
    _mm512_storeu_si512(out + i + 32, _mm512_cvtepu8_epi16(_mm256_loadu_si256(halves + 1)));
  }
  return i;
}
// Each width stops at the block that holds the first character beyond ASCII; the next
// narrower one finds how much of that block is ASCII.
std::size_t WidenAsciiBlocks(const unsigned char* bytes, std::size_t n, char16_t* out) {
  using text::SimdAllowed, text::SimdLevel;
  static const bool widest =
      SimdAllowed(SimdLevel::kAvx512) && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  static const bool wide = SimdAllowed(SimdLevel::kAvx2) && __builtin_cpu_supports("avx2");
  std::size_t done = widest ? WidenAsciiAvx512(bytes, n, out) : 0;
  if (wide) done += WidenAsciiAvx2(bytes + done, n - done, out + done);
  return done;
}
#else
std::size_t WidenAsciiBlocks(const unsigned char*, std::size_t, char16_t*) { return 0; }
#endif

// Widens the ASCII text at utf8 into out, in wide blocks where the processor can, then
// sixteen characters a turn: one test of two words finds a non-ASCII one, and the copy is a
// loop the compiler makes vector code of. False, with out partly written, when a character
// is not ASCII.
bool WidenAscii(std::string_view utf8, char16_t* __restrict out) {
  const auto* __restrict bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = WidenAsciiBlocks(bytes, n, out);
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
