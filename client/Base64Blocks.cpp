#include "Base64Blocks.h"

#include "SimdCap.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace client {

namespace {

// Sixteen characters a turn. Each is classified by its two nibbles: a character is in the
// alphabet when the bits its low nibble and its high nibble select have none in common.
// Then the amount to add to it for its position in the alphabet is chosen by its high
// nibble ('/' shares one with '+' and is moved one along). The sixteen 6-bit values are
// merged in pairs, then pairs of pairs, into four 24-bit groups, whose three bytes go out in
// order.
__attribute__((target("ssse3"))) std::size_t DecodeSsse3(const char16_t* text, std::size_t n, unsigned char* out) {
  const __m128i lowBits =
      _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i highBits =
      _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m128i shifts = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i pairs = _mm_set1_epi32(0x01400140);
  const __m128i groups = _mm_set1_epi32(0x00011000);
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16, out += 12) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
    const __m128i chars = _mm_packus_epi16(first, second);  // ASCII units: their low bytes
    const __m128i high = _mm_and_si128(_mm_srli_epi32(chars, 4), nibble);
    const __m128i low = _mm_and_si128(chars, nibble);
    const __m128i outside = _mm_and_si128(_mm_shuffle_epi8(lowBits, low), _mm_shuffle_epi8(highBits, high));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) != 0xFFFF) break;
    const __m128i shift = _mm_shuffle_epi8(shifts, _mm_add_epi8(_mm_cmpeq_epi8(chars, slash), high));
    const __m128i values = _mm_add_epi8(chars, shift);
    const __m128i merged = _mm_madd_epi16(_mm_maddubs_epi16(values, pairs), groups);
    const __m128i bytes = _mm_shuffle_epi8(merged, order);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    const std::uint32_t last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
    std::memcpy(out + 8, &last, 4);
  }
  return i;
}

// The same as DecodeSsse3 on thirty-two characters a turn, in two lanes of sixteen: the
// packing of units into bytes works lane by lane, so the two halves are put back in order
// first, and the twelve bytes of each lane are moved together before they go out.
__attribute__((target("avx2"))) std::size_t DecodeAvx2(const char16_t* text, std::size_t n, unsigned char* out) {
  const __m256i lowBits = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A));
  const __m256i highBits = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10));
  const __m256i shifts =
      _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i pairs = _mm256_set1_epi32(0x01400140);
  const __m256i groups = _mm256_set1_epi32(0x00011000);
  const __m256i order =
      _mm256_broadcastsi128_si256(_mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32, out += 24) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 16));
    const __m256i chars = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(chars, 4), nibble);
    const __m256i low = _mm256_and_si256(chars, nibble);
    const __m256i outside = _mm256_and_si256(_mm256_shuffle_epi8(lowBits, low), _mm256_shuffle_epi8(highBits, high));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(outside, _mm256_setzero_si256())) != -1) break;
    const __m256i shift = _mm256_shuffle_epi8(shifts, _mm256_add_epi8(_mm256_cmpeq_epi8(chars, slash), high));
    const __m256i values = _mm256_add_epi8(chars, shift);
    const __m256i merged = _mm256_madd_epi16(_mm256_maddubs_epi16(values, pairs), groups);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(merged, order), together);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
  }
  return i;
}

// Sixty-four characters a turn where the processor can look up bytes in a table of 128:
// each character's 6-bit value (or 0x80, outside the alphabet) comes from the table at once,
// and a character beyond ASCII is seen by its own top bit. The groups are merged as above,
// and their 48 bytes are moved together and go out in one masked store.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t DecodeAvx512(const char16_t* text, std::size_t n,
                                                                                unsigned char* out) {
  alignas(64) static constexpr unsigned char kValues[128] = {
      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,  //
      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,  //
      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 62,   0x80, 0x80, 0x80, 63,    //
      52,   53,   54,   55,   56,   57,   58,   59,   60,   61,   0x80, 0x80, 0x80, 0x80, 0x80, 0x80,  //
      0x80, 0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,    //
      15,   16,   17,   18,   19,   20,   21,   22,   23,   24,   25,   0x80, 0x80, 0x80, 0x80, 0x80,  //
      0x80, 26,   27,   28,   29,   30,   31,   32,   33,   34,   35,   36,   37,   38,   39,   40,    //
      41,   42,   43,   44,   45,   46,   47,   48,   49,   50,   51,   0x80, 0x80, 0x80, 0x80, 0x80};
  alignas(64) static constexpr unsigned char kTogether[64] = {
      2,  1,  0,  6,  5,  4,  10, 9,  8,  14, 13, 12, 18, 17, 16, 22, 21, 20, 26, 25, 24, 30,
      29, 28, 34, 33, 32, 38, 37, 36, 42, 41, 40, 46, 45, 44, 50, 49, 48, 54, 53, 52, 58, 57,
      56, 62, 61, 60, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
  const __m512i valuesLow = _mm512_load_si512(kValues);
  const __m512i valuesHigh = _mm512_load_si512(kValues + 64);
  const __m512i together = _mm512_load_si512(kTogether);
  const __m512i inOrder = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  const __m512i pairs = _mm512_set1_epi32(0x01400140);
  const __m512i groups = _mm512_set1_epi32(0x00011000);
  constexpr __mmask64 kOutBytes = (__mmask64{1} << 48) - 1;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64, out += 48) {
    const __m512i first = _mm512_loadu_si512(text + i);
    const __m512i second = _mm512_loadu_si512(text + i + 32);
    // The masked forms with every lane on: gcc 12 warns of its own undefined source in the others.
    const __m512i chars = _mm512_maskz_permutexvar_epi64(0xFF, inOrder, _mm512_packus_epi16(first, second));
    const __m512i values = _mm512_permutex2var_epi8(valuesLow, chars, valuesHigh);
    if (_mm512_movepi8_mask(_mm512_or_si512(values, chars)) != 0) break;
    const __m512i merged = _mm512_madd_epi16(_mm512_maddubs_epi16(values, pairs), groups);
    _mm512_mask_storeu_epi8(out, kOutBytes, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, together, merged));
  }
  return i;
}

// Twelve bytes a turn: each group of three is spread over the four bytes of a 32-bit lane
// (b1 b0 b2 b1), its four 6-bit values moved to the low bits of the lane's bytes by two
// multiplications, and each value turned into its character by adding the offset of its
// range of the alphabet (A-Z, a-z, 0-9, "+", "/"), found by a shuffle. The sixteen
// characters are widened to UTF-16 on the way out.
__attribute__((target("ssse3"))) std::size_t EncodeSsse3(const unsigned char* bytes, std::size_t n, char16_t* out) {
  const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
  const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                        '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 12, out += 16) {
    const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), spread);
    const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
    const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
    const __m128i values = _mm_or_si128(high, low);
    // Range 0 for 26 to 51 (a-z), 1 to 11 for the digits and "+" and "/", 13 for 0 to 25 (A-Z).
    __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
    range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
    const __m128i chars = _mm_add_epi8(_mm_shuffle_epi8(offsets, range), values);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chars, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(chars, zero));
  }
  return i;
}

// The same steps on two blocks a turn, one in each 128-bit lane, the second block read from
// byte 12 on; each lane's sixteen characters widened on the way out. The rest is the
// sixteen-character way's.
__attribute__((target("avx2"))) std::size_t EncodeAvx2(const unsigned char* bytes, std::size_t n, char16_t* out) {
  const __m256i spread = _mm256_broadcastsi128_si256(_mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
  const __m256i offsets =
      _mm256_broadcastsi128_si256(_mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                                '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0));
  std::size_t i = 0;
  for (; i + 28 <= n; i += 24, out += 32) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 12));
    const __m256i in = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1), spread);
    const __m256i high =
        _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
    const __m256i low =
        _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
    const __m256i values = _mm256_or_si256(high, low);
    __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    range =
        _mm256_or_si256(range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), values), _mm256_set1_epi8(13)));
    const __m256i chars = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), values);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(chars)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(chars, 1)));
  }
  return i + EncodeSsse3(bytes + i, n - i, out);
}

}  // namespace

std::size_t DecodeAlphabetBlocks(const char16_t* text, std::size_t n, unsigned char* out) {
  using text::SimdAllowed, text::SimdLevel;
  static const bool widest = SimdAllowed(SimdLevel::kAvx512) && __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  static const bool wide = SimdAllowed(SimdLevel::kAvx2) && __builtin_cpu_supports("avx2");
  static const bool shuffles = SimdAllowed(SimdLevel::kSsse3) && __builtin_cpu_supports("ssse3");
  // Each width stops at the block that holds the first character outside the alphabet; the
  // next narrower one finds how much of that block is whole.
  std::size_t done = widest ? DecodeAvx512(text, n, out) : 0;
  if (wide) done += DecodeAvx2(text + done, n - done, out + done / 4 * 3);
  return shuffles ? done + DecodeSsse3(text + done, n - done, out + done / 4 * 3) : done;
}

std::size_t EncodeWideBlocks(const unsigned char* bytes, std::size_t n, char16_t* out) {
  using text::SimdAllowed, text::SimdLevel;
  static const bool shuffles = SimdAllowed(SimdLevel::kSsse3) && __builtin_cpu_supports("ssse3");
  static const bool wide = SimdAllowed(SimdLevel::kAvx2) && __builtin_cpu_supports("avx2");
  if (wide) return EncodeAvx2(bytes, n, out);
  return shuffles ? EncodeSsse3(bytes, n, out) : 0;
}

#else

std::size_t DecodeAlphabetBlocks(const char16_t*, std::size_t, unsigned char*) { return 0; }
std::size_t EncodeWideBlocks(const unsigned char*, std::size_t, char16_t*) { return 0; }

#endif

}  // namespace client
