// The text of a request as it is written. Its string is kept at the size of all the room
// it has, so that an append is one check and one copy rather than a call into the string
// that also keeps a terminator; the room stays for the next request.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace soap {

class RequestText {
 public:
  void Append(std::string_view piece) {
    if (piece.empty()) return;
    if (piece.size() > m_bytes.size() - m_size) Grow(piece.size());
    std::memcpy(m_bytes.data() + m_size, piece.data(), piece.size());
    m_size += piece.size();
  }
  void Append(char c) {
    if (m_size == m_bytes.size()) Grow(1);
    m_bytes[m_size++] = c;
  }
  // Appends the ASCII characters of text, if that is all it holds; else appends nothing.
  bool AppendAscii(std::u16string_view text) {
    if (text.size() > m_bytes.size() - m_size) Grow(text.size());
    char* const out = m_bytes.data() + m_size;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] >= 0x80) return false;
      out[i] = static_cast<char>(text[i]);
    }
    m_size += text.size();
    return true;
  }
  // Room for n more bytes at the end, to be written there and then taken in by Advance.
  char* Room(std::size_t n) {
    if (n > m_bytes.size() - m_size) Grow(n);
    return m_bytes.data() + m_size;
  }
  // Takes in n bytes written into the room Room gave (no more than it gave).
  void Advance(std::size_t n) { m_size += n; }
  std::size_t Size() const { return m_size; }
  std::string_view View() const { return {m_bytes.data(), m_size}; }
  const char* Data() const { return m_bytes.data(); }
  // Back to the first size bytes (no more than it holds).
  void Truncate(std::size_t size) { m_size = size; }
  // Empty; the room is kept unless a very large request made it.
  void Clear();

  // The most room that Clear keeps, as much as the connector's streams keep: a large Write
  // after another reuses the pages the first one touched.
  static constexpr std::size_t kKeptCapacity = 32u << 20;

 private:
  void Grow(std::size_t more);

  std::string m_bytes;
  std::size_t m_size = 0;
};

}  // namespace soap
