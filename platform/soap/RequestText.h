// The text of a request as it is written, and the bytes a stream holds: room that is not
// filled in advance, so that an append is one check and one copy rather than a call into a
// string that also keeps a terminator, and pages are touched only where bytes go; the room
// stays for the next request.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace soap {

class RequestText {
 public:
  void Append(std::string_view piece) {
    if (piece.empty()) return;
    if (piece.size() > m_capacity - m_size) Grow(piece.size());
    std::memcpy(m_bytes.get() + m_size, piece.data(), piece.size());
    m_size += piece.size();
  }
  void Append(char c) {
    if (m_size == m_capacity) Grow(1);
    m_bytes[m_size++] = c;
  }
  // Appends the ASCII characters of text, if that is all it holds; else appends nothing.
  bool AppendAscii(std::u16string_view text) {
    if (text.size() > m_capacity - m_size) Grow(text.size());
    char* const out = m_bytes.get() + m_size;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] >= 0x80) return false;
      out[i] = static_cast<char>(text[i]);
    }
    m_size += text.size();
    return true;
  }
  // Room for n more bytes at the end, to be written there and then taken in by Advance.
  char* Room(std::size_t n) {
    if (n > m_capacity - m_size) Grow(n);
    return m_bytes.get() + m_size;
  }
  // Room for capacity bytes in all, exactly, when it has less.
  void Reserve(std::size_t capacity) {
    if (capacity > m_capacity) Resize(capacity);
  }
  // Takes in n bytes written into the room Room gave (no more than it gave).
  void Advance(std::size_t n) { m_size += n; }
  std::size_t Size() const { return m_size; }
  std::string_view View() const { return {m_bytes.get(), m_size}; }
  // Null while there is no room yet.
  const char* Data() const { return m_bytes.get(); }
  // Back to the first size bytes (no more than it holds).
  void Truncate(std::size_t size) { m_size = size; }
  // Empty; the room is kept unless a very large request made it.
  void Clear();
  // The bytes and the room of other here, and these there; neither is copied.
  void Swap(RequestText& other) noexcept;

  // The most room that Clear keeps, as much as the connector's streams keep: a large Write
  // after another reuses the pages the first one touched.
  static constexpr std::size_t kKeptCapacity = 32u << 20;

 private:
  // Both throw std::bad_alloc, with the text as it was.
  void Grow(std::size_t more);
  void Resize(std::size_t capacity);

  std::unique_ptr<char[]> m_bytes;
  std::size_t m_capacity = 0;
  std::size_t m_size = 0;
};

}  // namespace soap
