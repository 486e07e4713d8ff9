#include "XmlCharacters.h"

#include <cstdint>
#include <cstring>

#include "HexDigits.h"
#include "Utf8.h"

namespace device {
namespace {

std::string Hex(char32_t c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "U+";
  const int width = c > 0xFFFF ? 6 : 4;
  for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xF];
  return out;
}

std::string NotUtf8(std::size_t offset) { return "the request is not valid UTF-8 at offset " + std::to_string(offset); }

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Any of the eight bytes at or above 0x80 or below 0x20: then the slow path looks at the first
// of them (a flagged word may hold a false alarm past a true one, never a miss).
std::uint64_t NotPlainAscii(std::uint64_t word) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
  return (word & kHigh) | ((word - kSpaces) & ~word & kHigh);
}
bool AllPlainAscii(std::uint64_t word) { return NotPlainAscii(word) == 0; }

// The same for the 32 bytes at p, in one test that the compiler can do in wide registers.
bool AllPlainAscii32(const unsigned char* p) {
  std::uint64_t words[4];
  std::memcpy(words, p, sizeof words);
  return (NotPlainAscii(words[0]) | NotPlainAscii(words[1]) | NotPlainAscii(words[2]) | NotPlainAscii(words[3])) == 0;
}

struct Reference {
  char32_t character = 0;
  std::size_t length = 0;  // from '&' to ';' inclusive
};

// The reference that starts at raw[at] == '&', or nullopt when it is not one XML reads:
// a predefined entity, or a decimal or hexadecimal character reference of an XML character.
std::optional<Reference> ReadReference(std::string_view raw, std::size_t at) {
  const std::string_view rest = raw.substr(at + 1);
  static constexpr struct {
    std::string_view name;
    char character;
  } kEntities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
  for (const auto& entity : kEntities) {
    if (rest.starts_with(entity.name))
      return Reference{static_cast<char32_t>(entity.character), entity.name.size() + 1};
  }
  if (!rest.starts_with('#')) return std::nullopt;
  const bool hex = rest.size() > 1 && rest[1] == 'x';
  std::size_t i = hex ? 2 : 1;
  const std::size_t firstDigit = i;
  std::uint32_t value = 0;
  for (; i < rest.size() && rest[i] != ';'; ++i) {
    const char c = rest[i];
    const int digit = hex ? text::HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    // Past U+10FFFF the value no longer matters: it stays out of range however long it goes.
    if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  if (i == firstDigit || i == rest.size()) return std::nullopt;
  if (!IsXmlCharacter(value)) return std::nullopt;
  return Reference{value, i + 2};
}

}  // namespace

std::optional<std::string> FindCharacterFault(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
    return std::string("the request is UTF-16 (by its byte order mark); the device reads UTF-8 only");
  }
  std::size_t i = 0;
  while (i < n) {
    // Requests are nearly all plain ASCII: runs of it are skipped 32 and then 8 bytes at a time.
    while (n - i >= 32 && AllPlainAscii32(p + i)) i += 32;
    if (i == n) break;
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      if (AllPlainAscii(word)) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      if (!IsXmlCharacter(lead))
        return "character " + Hex(lead) + " at offset " + std::to_string(i) + " is not allowed in XML";
      ++i;
      continue;
    }
    // The second byte's range rules out overlong forms, surrogates and code points past
    // U+10FFFF at once; the later ones are plain continuation bytes.
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return NotUtf8(i);
    }
    if (n - i < length || p[i + 1] < low || p[i + 1] > high) return NotUtf8(i);
    for (std::size_t k = 2; k < length; ++k) {
      if (!IsContinuation(p[i + k])) return NotUtf8(i);
    }
    // U+FFFE and U+FFFF are the only non-characters XML refuses that UTF-8 can carry.
    if (lead == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE) {
      return "character " + Hex(p[i + 2] == 0xBE ? 0xFFFE : 0xFFFF) + " at offset " + std::to_string(i) +
             " is not allowed in XML";
    }
    i += length;
  }
  return std::nullopt;
}

std::optional<std::string> FindReferenceFault(std::string_view raw) {
  for (std::size_t at = raw.find('&'); at != std::string_view::npos; at = raw.find('&', at + 1)) {
    if (!ReadReference(raw, at)) {
      std::string shown;
      for (const char c : raw.substr(at, 16)) {
        if (c == ';') {
          shown += c;
          break;
        }
        shown += (c >= 0x20 && c < 0x7F) ? c : '?';
      }
      return "\"" + shown + "\" is not a reference to a character XML allows (a bare & must be written &amp;)";
    }
  }
  return std::nullopt;
}

void AppendDecoded(std::string& out, std::string_view raw) {
  std::size_t from = 0;
  for (std::size_t at = raw.find('&'); at != std::string_view::npos; at = raw.find('&', from)) {
    const std::optional<Reference> reference = ReadReference(raw, at);
    if (!reference) {
      out.append(raw.substr(from, at + 1 - from));
      from = at + 1;
      continue;
    }
    out.append(raw.substr(from, at - from));
    text::AppendUtf8(out, reference->character);
    from = at + reference->length;
  }
  out.append(raw.substr(from));
}

std::string_view Decoded(std::string_view raw, std::string& scratch) {
  if (raw.find('&') == std::string_view::npos) return raw;
  scratch.clear();
  AppendDecoded(scratch, raw);
  return scratch;
}

}  // namespace device
