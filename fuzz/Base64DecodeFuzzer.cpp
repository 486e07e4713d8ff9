// Base64Decode on arbitrary text: it never fails, and what it gives back is fixed by the
// decoding rules. The check decodes a second time the slow way, searching the alphabet for
// every character, so a faster table in the codec cannot drift from the rules unseen.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Base64.h"
#include "CodePage.h"

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::uint8_t SearchedValue(char ch) {
  const std::size_t pos = kAlphabet.find(ch);
  return pos == std::string_view::npos ? 0xFF : static_cast<std::uint8_t>(pos);
}

// The length the rules give: three bytes a group, one for a tail of one or two characters,
// two for a tail of three; a "=" in the third or fourth place of a group ends everything.
std::size_t ExpectedLength(std::string_view t) {
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k] == '=' && k % 4 >= 2) return k / 4 * 3 + (k % 4 == 3 ? 2 : 1);
  }
  static constexpr std::size_t kTail[4] = {0, 1, 1, 2};
  return t.size() / 4 * 3 + kTail[t.size() % 4];
}

std::string SlowDecode(std::string_view t) {
  std::string out;
  const std::size_t n = t.size();
  for (std::size_t i = 0; i < n; i += 4) {
    const std::uint8_t s0 = SearchedValue(t[i]);
    const std::uint8_t s1 = i + 1 < n ? SearchedValue(t[i + 1]) : 0xFF;
    out.push_back(static_cast<char>(static_cast<std::uint8_t>(s0 << 2) | ((s1 >> 4) & 0x03)));
    if (i + 2 < n) {
      if (t[i + 2] == '=') break;
      const std::uint8_t s2 = SearchedValue(t[i + 2]);
      out.push_back(static_cast<char>(static_cast<std::uint8_t>(s1 << 4) | ((s2 >> 2) & 0x0F)));
      if (i + 3 < n) {
        if (t[i + 3] == '=') break;
        const std::uint8_t s3 = SearchedValue(t[i + 3]);
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(s2 << 6) | s3));
      }
    }
  }
  return out;
}

[[noreturn]] void Fail(const char* what, std::size_t got, std::size_t want) {
  std::fprintf(stderr, "Base64Decode: %s (got %zu, want %zu)\n", what, got, want);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string bytes = client::Base64Decode(text);

  if (bytes.size() > (size + 3) / 4 * 3) Fail("longer than ceil(n/4)*3", bytes.size(), (size + 3) / 4 * 3);
  const std::size_t want = ExpectedLength(text);
  if (bytes.size() != want) Fail("length differs from the rules", bytes.size(), want);
  const std::string slow = SlowDecode(text);
  if (bytes != slow) {
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] == slow[at]) ++at;
    Fail("byte differs from searching the alphabet, at index", at, at);
  }

  // The direct way from a UTF-16 text gives what its 8-bit form decodes to: the input's
  // bytes as characters, or (first byte odd) its byte pairs as UTF-16 units, beyond ASCII
  // and surrogates included; the room is cut short when the input's last byte is odd.
  std::u16string wide;
  if (size > 0 && (data[0] & 1)) {
    for (std::size_t i = 1; i + 1 < size; i += 2) wide.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  } else {
    wide.assign(data, data + size);
  }
  const std::string plain = client::Base64Decode(WideToAnsi(wide));
  const std::size_t room = size > 0 && (data[size - 1] & 1) ? plain.size() / 2 : plain.size();
  std::string direct(room + 4, '\x5A');
  const std::size_t count = client::Base64DecodeText(wide, reinterpret_cast<std::uint8_t*>(direct.data()), room);
  if (plain.size() > room) {
    if (count != client::kDoesNotFit || direct != std::string(room + 4, '\x5A'))
      Fail("direct way wrote too much", count, room);
  } else if (count != plain.size() || direct.compare(0, count, plain) != 0 ||
             direct.find_first_not_of('\x5A', count) != std::string::npos) {
    Fail("direct way differs from the 8-bit form, count", count, plain.size());
  }

  // What the encoder makes comes back unchanged.
  const std::string again = client::Base64Decode(client::Base64Encode(text));
  if (again != text) Fail("encode then decode changed the bytes, length", again.size(), text.size());
  return 0;
}
