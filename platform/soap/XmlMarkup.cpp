#include "XmlMarkup.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Utf8.h"

namespace soap {

namespace {

constexpr bool IsAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The ASCII characters a name may hold after its first: letters, digits, "_", "-" and ".".
constexpr std::array<bool, 0x80> kNameChars = [] {
  std::array<bool, 0x80> chars{};
  for (char16_t c = 0; c < 0x80; ++c)
    chars[c] = IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  return chars;
}();

// Which bytes need a reference: bit 0 in a text, bit 1 in an attribute value. In an
// attribute value a parser would turn tab, line feed and carriage return into spaces.
constexpr unsigned char kInText = 1, kInAttribute = 2;
constexpr std::array<unsigned char, 256> kNeedsReference = [] {
  std::array<unsigned char, 256> needs{};
  needs['&'] = needs['<'] = kInText | kInAttribute;
  needs['>'] = kInText;
  needs['"'] = needs['\t'] = needs['\n'] = needs['\r'] = kInAttribute;
  return needs;
}();

const char* ReferenceFor(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\t':
      return "&#09;";
    case '\n':
      return "&#10;";
    default:
      return "&#13;";
  }
}

constexpr bool IsControlOutsideXml(char16_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

constexpr std::size_t kBlock = 16;

// Writes the block of kBlock characters at text to out as their bytes when every one of them
// is ASCII from the space up and none is & < or >; else writes nothing. True when written.
inline bool AppendPlainBlock(const char16_t* text, char* out) {
#if defined(__SSE2__)
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 8));
  // c - 0x20 < 0x60 unsigned, as a signed comparison with the sign bits flipped: U+0020 to U+007F.
  const __m128i space = _mm_set1_epi16(0x20), flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i limit = _mm_set1_epi16(static_cast<short>(0x8000 + 0x60));
  const __m128i amp = _mm_set1_epi16('&'), lt = _mm_set1_epi16('<'), gt = _mm_set1_epi16('>');
  auto plain = [&](__m128i v) {
    const __m128i inRange = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(v, space), flip), limit);
    const __m128i marked =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, amp), _mm_cmpeq_epi16(v, lt)), _mm_cmpeq_epi16(v, gt));
    return _mm_andnot_si128(marked, inRange);
  };
  if (_mm_movemask_epi8(_mm_and_si128(plain(first), plain(second))) != 0xFFFF) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
  return true;
#else
  for (std::size_t i = 0; i < kBlock; ++i)
    if (text[i] < 0x20 || text[i] >= 0x80 || (kNeedsReference[text[i]] & kInText)) return false;
  for (std::size_t i = 0; i < kBlock; ++i) out[i] = static_cast<char>(text[i]);
  return true;
#endif
}

}  // namespace

// Checked on the UTF-16 form: every character from U+0080 up, an unpaired surrogate's U+FFFD
// included, is all bytes from 0x80 up in UTF-8, so the answer is the one the UTF-8 form
// would give.
bool IsXmlName(std::u16string_view name) {
  if (name.empty()) return false;
  const char16_t first = name[0];
  if (first < 0x80 && !IsAsciiLetter(first) && first != '_') return false;
  for (char16_t c : name)
    if (c < 0x80 ? !kNameChars[c] : c >= 0xFFFE) return false;
  return true;
}

bool IsPrefix(std::u16string_view prefix) {
  if (!IsXmlName(prefix)) return false;
  return !(prefix.size() == 3 && SameUnits(prefix, u"xml")) && !(prefix.size() == 5 && SameUnits(prefix, u"xmlns"));
}

bool IsXmlText(std::u16string_view text) {
  for (char16_t c : text)
    if (IsControlOutsideXml(c) || c == 0xFFFE || c == 0xFFFF) return false;
  return true;
}

// The texts and namespaces are checked and names and prefixes cannot hold control
// characters, so none but tab, line feed and carriage return get here.
void AppendEscaped(RequestText& out, std::string_view text, EscapeContext context) {
  const unsigned char mask = context == EscapeContext::kAttribute ? kInAttribute : kInText;
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(kNeedsReference[static_cast<unsigned char>(text[i])] & mask)) continue;
    out.Append(text.substr(run, i - run));
    out.Append(ReferenceFor(text[i]));
    run = i + 1;
  }
  out.Append(text.substr(run));
}

// Its ASCII characters go straight in, the rest from the first character beyond ASCII
// through its UTF-8 form. Escaping concerns ASCII only, so the split cannot change what is
// escaped.
void AppendEscaped(RequestText& out, std::u16string_view text, EscapeContext context, std::string& scratch) {
  const unsigned char mask = context == EscapeContext::kAttribute ? kInAttribute : kInText;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x80) {
      scratch.clear();
      text::AppendUtf8(scratch, text.substr(i));
      AppendEscaped(out, scratch, context);
      return;
    }
    if (kNeedsReference[c] & mask)
      out.Append(ReferenceFor(static_cast<char>(c)));
    else
      out.Append(static_cast<char>(c));
  }
}

// Blocks that hold anything else go one character at a time, as the plain form does; from
// the first character beyond ASCII on, the rest is checked and escaped the plain way.
bool AppendCheckedText(RequestText& out, std::u16string_view text, std::string& scratch) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (n - i >= kBlock && AppendPlainBlock(text.data() + i, out.Room(kBlock))) {
      out.Advance(kBlock);
      i += kBlock;
      continue;
    }
    for (const std::size_t end = std::min(n, i + kBlock); i < end; ++i) {
      const char16_t c = text[i];
      if (c >= 0x80) {
        const std::u16string_view rest = text.substr(i);
        if (!IsXmlText(rest)) return false;
        AppendEscaped(out, rest, EscapeContext::kText, scratch);
        return true;
      }
      if (IsControlOutsideXml(c)) return false;
      if (kNeedsReference[c] & kInText)
        out.Append(ReferenceFor(static_cast<char>(c)));
      else
        out.Append(static_cast<char>(c));
    }
  }
  return true;
}

}  // namespace soap
