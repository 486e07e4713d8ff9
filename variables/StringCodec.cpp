/*
 * Converts text variables between UTF-8 and a zero padded Windows-1252 field, refusing on encode
 * what decoding could not give back.
 */
#include "StringCodec.h"

#include <algorithm>
#include <optional>

#include "VariableType.h"
#include "Windows1252.h"

namespace variables {

std::vector<std::uint8_t> EncodeString(std::string_view utf8, std::uint32_t length) {
  const std::optional<std::string> ansi = text::Utf8ToWindows1252Exactly(utf8);
  if (!ansi) throw ValueError("not representable in Windows-1252");
  if (ansi->find('\0') != std::string::npos) throw ValueError("holds a zero character, which would end the text");
  // Counted after the conversion, so é, two bytes in UTF-8, counts as one. A text of exactly
  // length characters fits and leaves no zero byte at the end.
  if (ansi->size() > length)
    throw ValueError(std::to_string(ansi->size()) + " characters do not fit in " + std::to_string(length) + " bytes");
  std::vector<std::uint8_t> bytes(length);
  std::copy(ansi->begin(), ansi->end(), bytes.begin());
  return bytes;
}

std::string DecodeString(std::span<const std::uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return text::Windows1252ToUtf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(end - bytes.begin())));
}

}  // namespace variables
