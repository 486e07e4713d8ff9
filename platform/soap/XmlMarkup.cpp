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

// Writes the blocks of kBlock characters at the start of text, as their bytes, up to the first
// block that holds a character outside ASCII from the space up, or & < or >; returns how many
// characters it wrote (a multiple of kBlock). out has room for n bytes. The characters are
// narrowed first, saturating: a character from U+0100 up becomes 0xFF or 0x00, neither of them
// plain, so the test of the bytes is the test of the characters.
inline std::size_t AppendPlainBlocks(const char16_t* text, std::size_t n, char* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i control = _mm_set1_epi8(0x1F);
  const __m128i amp = _mm_set1_epi8('&'), angle = _mm_set1_epi8('>'), two = _mm_set1_epi8(2);
  // A byte from 0x20 to 0x7F but for & and the two angle brackets, which are the bytes b with
  // b | 2 == '>'.
  auto plain = [&](__m128i bytes) {
    const __m128i marked = _mm_or_si128(_mm_cmpeq_epi8(bytes, amp), _mm_cmpeq_epi8(_mm_or_si128(bytes, two), angle));
    return _mm_andnot_si128(marked, _mm_cmpgt_epi8(bytes, control));
  };
  auto narrow = [&](std::size_t at) {
    return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 8)));
  };
  // Two blocks a turn, one test for both; then the one block that may be left.
  for (; i + 2 * kBlock <= n; i += 2 * kBlock) {
    const __m128i first = narrow(i), second = narrow(i + kBlock);
    if (_mm_movemask_epi8(_mm_and_si128(plain(first), plain(second))) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + kBlock), second);
  }
  for (; i + kBlock <= n; i += kBlock) {
    const __m128i bytes = narrow(i);
    if (_mm_movemask_epi8(plain(bytes)) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
  }
#else
  for (; i + kBlock <= n; i += kBlock) {
    for (std::size_t k = i; k < i + kBlock; ++k)
      if (text[k] < 0x20 || text[k] >= 0x80 || (kNeedsReference[text[k]] & kInText)) return i;
    for (std::size_t k = i; k < i + kBlock; ++k) out[k] = static_cast<char>(text[k]);
  }
#endif
  return i;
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
    // A plain character is one byte, so the room of the rest holds every plain block of it.
    const std::size_t plain = AppendPlainBlocks(text.data() + i, n - i, out.Room(n - i));
    out.Advance(plain);
    i += plain;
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
