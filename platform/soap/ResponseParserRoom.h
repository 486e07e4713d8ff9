// The room a response is parsed in: bytes that are not filled in advance, so that the scan
// for a long text can copy the response into it in the same pass that reads it, and pages
// are touched only where bytes go. The room stays from one response to the next.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace soap {

class ResponseParserRoom {
 public:
  // Room for size bytes at Data(), which then holds size bytes of no particular value: what
  // it held is not kept. Throws std::bad_alloc, with the room as it was.
  char* Fresh(std::size_t size) {
    if (size > m_capacity) {
      m_bytes = std::make_unique_for_overwrite<char[]>(size);
      m_capacity = size;
    }
    m_size = size;
    return m_bytes.get();
  }
  // Back to the first size bytes (no more than it holds).
  void Truncate(std::size_t size) { m_size = size; }
  // Gives the room back.
  void Release() noexcept {
    m_bytes.reset();
    m_capacity = m_size = 0;
  }

  char* Data() { return m_bytes.get(); }
  std::size_t Size() const { return m_size; }
  std::size_t Capacity() const { return m_capacity; }
  std::string_view View() const { return {m_bytes.get(), m_size}; }

 private:
  std::unique_ptr<char[]> m_bytes;
  std::size_t m_capacity = 0;
  std::size_t m_size = 0;
};

}  // namespace soap
