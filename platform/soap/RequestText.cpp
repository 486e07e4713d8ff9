#include "RequestText.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace soap {

void RequestText::Clear() {
  if (m_capacity > kKeptCapacity) {
    m_bytes.reset();
    m_capacity = 0;
  }
  m_size = 0;
}

void RequestText::Swap(RequestText& other) noexcept {
  std::swap(m_bytes, other.m_bytes);
  std::swap(m_capacity, other.m_capacity);
  std::swap(m_size, other.m_size);
}

void RequestText::Grow(std::size_t more) {
  if (more > static_cast<std::size_t>(-1) / 4 - m_size) throw std::bad_alloc();
  // Powers of two keep the copies of a growing text linear, and a room asked for the whole of
  // a large text leaves some for what follows it; the first request sizes the room.
  Resize(std::max(std::bit_ceil(m_size + more), std::size_t{1024}));
}

void RequestText::Resize(std::size_t capacity) {
  std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(capacity);
  if (m_size != 0) std::memcpy(bytes.get(), m_bytes.get(), m_size);
  m_bytes = std::move(bytes);
  m_capacity = capacity;
}

}  // namespace soap
