// Counts the component objects that are alive, so that a test can show that every
// reference handed out was released. A component (or a fake) holds one as a member.
#pragma once

#include <cstddef>

class LiveObject {
 public:
  LiveObject() noexcept;
  ~LiveObject();
  LiveObject(const LiveObject&) = delete;
  LiveObject& operator=(const LiveObject&) = delete;

  static std::size_t Count() noexcept;
};
