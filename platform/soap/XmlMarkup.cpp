#include "XmlMarkup.h"

#include <array>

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
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return false;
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

}  // namespace soap
