#include "CodePage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "Utf.h"
#include "Utf8.h"

static_assert(std::endian::native == std::endian::little, "UTF-16LE is taken as the native char16_t layout");

namespace {

// One iconv descriptor per direction and thread: opening one costs far more than a
// conversion of the short texts of a request.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
    if (m_cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(m_cd); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts in to out; stops at the first input it cannot convert. Returns the number of
  // input bytes consumed and appends the output.
  std::size_t Convert(const char* in, std::size_t inBytes, std::string& out) {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[256];
    char* inPtr = const_cast<char*>(in);
    std::size_t inLeft = inBytes;
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      std::size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    return inBytes - inLeft;
  }

 private:
  iconv_t m_cd;
};

Converter& AnsiToUtf16() {
  thread_local Converter c("UTF-16LE", "WINDOWS-1252");
  return c;
}
Converter& Utf16ToAnsi() {
  thread_local Converter c("WINDOWS-1252", "UTF-16LE");
  return c;
}

bool IsUndefinedInCodePage(unsigned value) {
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The length of the ASCII run at the start of text: the same characters in the code page
// and in UTF-16, copied without a look at the tables.
template <class Char>
std::size_t AsciiPrefix(std::basic_string_view<Char> text) {
  std::size_t n = 0;
  while (n < text.size() && static_cast<std::make_unsigned_t<Char>>(text[n]) < 0x80) ++n;
  return n;
}

template <class To, class From>
void CopyAscii(std::basic_string_view<From> from, std::size_t count, std::basic_string<To>& to) {
  to.resize(count);
  for (std::size_t i = 0; i < count; ++i) to[i] = static_cast<To>(from[i]);
}

}  // namespace

std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string wide;
  wide.reserve(ansi.size());
  const std::size_t ascii = AsciiPrefix(ansi);
  CopyAscii(ansi, ascii, wide);
  for (char ch : ansi.substr(ascii)) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80 || IsUndefinedInCodePage(byte)) {
      wide.push_back(static_cast<char16_t>(byte));
      continue;
    }
    std::string unit;
    if (AnsiToUtf16().Convert(&ch, 1, unit) == 1 && unit.size() == 2)
      wide.push_back(
          static_cast<char16_t>(static_cast<unsigned char>(unit[0]) | static_cast<unsigned char>(unit[1]) << 8));
    else
      wide.push_back(u'?');
  }
  return wide;
}

std::string WideToAnsi(std::u16string_view wide) {
  // The ASCII run (all of an answer's base64) goes in one pass, into room made for one byte
  // per character.
  std::string ansi(wide.size(), '\0');
  const std::size_t ascii = text::NarrowAscii(wide, ansi.data());
  ansi.resize(ascii);
  for (std::size_t i = ascii; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    if (c < 0x80 || IsUndefinedInCodePage(c)) {
      ansi.push_back(static_cast<char>(c));
      continue;
    }
    if (IsSurrogate(c)) {
      // A pair is one character outside the code page: one "?" for both halves.
      if (c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) ++i;
      ansi.push_back('?');
      continue;
    }
    std::string byte;
    const char unit[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    if (Utf16ToAnsi().Convert(unit, 2, byte) == 2 && byte.size() == 1)
      ansi += byte;
    else
      ansi.push_back('?');
  }
  return ansi;
}

// UTF-8 goes through the one UTF-8 converter of the runtime: what it cannot decode becomes
// U+FFFD, which the code page cannot hold either, so "?".
std::string Utf8ToAnsi(std::string_view utf8) { return WideToAnsi(Utf8ToWide(utf8)); }

std::string AnsiToUtf8(std::string_view ansi) { return WideToUtf8(AnsiToWide(ansi)); }
