#include "RequestText.h"

#include <algorithm>

namespace soap {

void RequestText::Clear() {
  if (m_bytes.size() > kKeptCapacity) std::string().swap(m_bytes);
  m_size = 0;
}

void RequestText::Grow(std::size_t more) {
  // Doubling keeps the copies of a growing text linear; the first request sizes the room.
  m_bytes.resize(std::max({m_size + more, 2 * m_bytes.size(), std::size_t{1024}}));
}

}  // namespace soap
