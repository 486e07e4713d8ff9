#include "ResponseParser.h"

#include <cstdint>
#include <cstring>

#include "SimdCap.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace soap {

namespace {

// The characters that end a plain run: markup ('<', '>'), what the parser would expand or
// convert ('&', '\r'), the end of text ('\0'), and any byte beyond ASCII, whose meaning
// depends on the document's encoding. The other control characters end a run too, so that
// one test finds them all; a run shorter than it could be only costs speed.
inline bool Special(unsigned char c) { return c < 0x20 || c >= 0x80 || (c | 2) == '>' || c == '&'; }

// Whether none of the 32 bytes at p is special: compares written as vectors of sixteen,
// which the compiler turns into a few instructions for all of them.
constexpr std::size_t kBlock = 32;
inline bool PlainBlock(const unsigned char* p) {
  using Bytes = signed char __attribute__((vector_size(16)));
  Bytes low, high;
  std::memcpy(&low, p, sizeof low);
  std::memcpy(&high, p + 16, sizeof high);
  // As signed bytes, the controls and the bytes beyond ASCII are those below 0x20.
  const auto special =
      (low < 0x20) | ((low | 2) == '>') | (low == '&') | (high < 0x20) | ((high | 2) == '>') | (high == '&');
  std::uint64_t halves[2];
  std::memcpy(halves, &special, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// Each of the walks below copies every block it looks at from p to out before it tests it,
// the block that stops it too: out holds the bytes up to where the walk stops, and the bytes
// copied beyond are the same as those the walk copies again when it passes them.

#if defined(__x86_64__) || defined(__i386__)
// The special bytes of the 32 in b, as bytes of all ones.
__attribute__((target("avx2"))) inline __m256i SpecialAvx2(__m256i b) {
  const __m256i controlsAndBeyond = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), b);
  const __m256i angles = _mm256_cmpeq_epi8(_mm256_or_si256(b, _mm256_set1_epi8(2)), _mm256_set1_epi8('>'));
  return _mm256_or_si256(_mm256_or_si256(controlsAndBeyond, angles), _mm256_cmpeq_epi8(b, _mm256_set1_epi8('&')));
}

// Past the blocks of 64 plain bytes from i on, where the processor has the wide registers.
__attribute__((target("avx2"))) std::size_t SkipPlainAvx2(const unsigned char* p, unsigned char* out, std::size_t i,
                                                          std::size_t n) {
  for (; i + 64 <= n; i += 64) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), high);
    const __m256i special = _mm256_or_si256(SpecialAvx2(low), SpecialAvx2(high));
    if (!_mm256_testz_si256(special, special)) break;
  }
  return i;
}

// The same, 128 bytes a turn, the special ones found as bits of a mask.
__attribute__((target("avx512f,avx512bw"))) inline __mmask64 SpecialAvx512(__m512i b) {
  return _mm512_cmplt_epi8_mask(b, _mm512_set1_epi8(0x20)) |
         _mm512_cmpeq_epi8_mask(_mm512_or_si512(b, _mm512_set1_epi8(2)), _mm512_set1_epi8('>')) |
         _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('&'));
}
__attribute__((target("avx512f,avx512bw"))) std::size_t SkipPlainAvx512(const unsigned char* p, unsigned char* out,
                                                                        std::size_t i, std::size_t n) {
  for (; i + 128 <= n; i += 128) {
    const __m512i low = _mm512_loadu_si512(p + i);
    const __m512i high = _mm512_loadu_si512(p + i + 64);
    _mm512_storeu_si512(out + i, low);
    _mm512_storeu_si512(out + i + 64, high);
    if ((SpecialAvx512(low) | SpecialAvx512(high)) != 0) break;
  }
  return i;
}
#endif

// Past the plain blocks from i on: wide ones where the processor can, then the ones of kBlock.
std::size_t SkipPlain(const unsigned char* p, unsigned char* out, std::size_t i, std::size_t n) {
#if defined(__x86_64__) || defined(__i386__)
  using text::SimdAllowed, text::SimdLevel;
  static const bool widest =
      SimdAllowed(SimdLevel::kAvx512) && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  static const bool wide = SimdAllowed(SimdLevel::kAvx2) && __builtin_cpu_supports("avx2");
  if (widest) i = SkipPlainAvx512(p, out, i, n);
  if (wide) i = SkipPlainAvx2(p, out, i, n);
#endif
  for (; i + kBlock <= n; i += kBlock) {
    std::memcpy(out + i, p + i, kBlock);
    if (!PlainBlock(p + i)) break;
  }
  return i;
}

struct Run {
  std::size_t begin = 0, end = 0;
  std::size_t Size() const { return end - begin; }
};

// The longest run of plain characters that follows a '>' and ends at a '<': the text of an
// element when the parser agrees that a text starts there (a run in a comment, say, is not).
// Copies the bytes to out on the way, in the pass that reads them.
Run LongestTextCopying(std::string_view bytes, char* out) {
  const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data());
  auto* const o = reinterpret_cast<unsigned char*>(out);
  const std::size_t n = bytes.size();
  Run best;
  std::size_t start = 0;  // just past the last special character
  std::size_t i = 0;
  while (i < n) {
    // Plain bytes change nothing of the walk, so whole blocks of them are passed at once.
    i = SkipPlain(p, o, i, n);
    for (const std::size_t blockEnd = i + kBlock < n ? i + kBlock : n; i < blockEnd; ++i) {
      o[i] = p[i];
      if (!Special(p[i])) continue;
      if (p[i] == '<' && start > 0 && p[start - 1] == '>' && i - start > best.Size()) best = {start, i};
      start = i + 1;
    }
  }
  return best;
}

// The text node whose value starts at text, if the parser made one there. Walks without
// recursion: a hostile response may nest as deep as it likes.
pugi::xml_node TextNodeAt(const pugi::xml_document& document, const char* text) {
  pugi::xml_node node = document.first_child();
  while (node) {
    if (node.type() == pugi::node_pcdata && node.value() == text) return node;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return {};
}

pugi::xml_parse_result ParseInPlace(char* bytes, std::size_t size, pugi::xml_document& document) {
  return document.load_buffer_inplace(bytes, size, kResponseParseOptions, pugi::encoding_auto);
}

pugi::xml_parse_result ParseAll(std::string_view bytes, ResponseParserRoom& room, pugi::xml_document& document) {
  char* const copy = room.Fresh(bytes.size());
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  return ParseInPlace(copy, bytes.size(), document);
}

}  // namespace

pugi::xml_parse_result ParseResponse(std::string_view bytes, ResponseParserRoom& room, pugi::xml_document& document,
                                     std::size_t longText, LeftOutText* leftOut) {
  if (leftOut) *leftOut = {};
  // A long text is at least one byte: an empty one left out would lose the parser's view of
  // what is around it.
  if (!leftOut || longText == 0 || bytes.size() < longText) return ParseAll(bytes, room, document);
  const std::size_t n = bytes.size();
  // The copy of all the bytes and, after it, the response with the text cut down, which is
  // at least longText - 1 bytes shorter.
  char* const copy = room.Fresh(2 * n - longText + 1);
  const Run text = LongestTextCopying(bytes, copy);
  if (text.Size() < longText) {
    room.Truncate(n);
    return ParseInPlace(copy, n, document);
  }

  // The response with the text cut down to one character of its own: the parser goes through
  // the same markup in the same states, and the text's node, if it makes one there, has the
  // whole text for its value, as nothing in it is markup or expanded. The whole text stays in
  // the copy before it, in a room that keeps its size from one response to the next.
  const std::size_t parsedSize = text.begin + 1 + (n - text.end);
  char* const parsed = copy + n;
  std::memcpy(parsed, bytes.data(), text.begin + 1);
  std::memcpy(parsed + text.begin + 1, bytes.data() + text.end, n - text.end);
  room.Truncate(n + parsedSize);
  const pugi::xml_parse_result result = ParseInPlace(parsed, parsedSize, document);
  if (result) {
    const pugi::xml_node node = TextNodeAt(document, parsed + text.begin);
    if (node) {
      *leftOut = {node, std::string_view(copy + text.begin, text.Size())};
      return result;
    }
  }
  // The run was not a text of its own (a comment's, a text that starts earlier), the parser
  // converted the bytes to another encoding (they no longer are the buffer's), or the
  // response has a fault somewhere: the whole parse tells, in the copy, which the parse of
  // the cut response after it left as it was.
  document.reset();
  room.Truncate(n);
  return ParseInPlace(copy, n, document);
}

}  // namespace soap
