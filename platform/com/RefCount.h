// The reference count of one component object. It starts at 1: the creator's reference.
#pragma once

#include <atomic>

#include "ComTypes.h"

class RefCount {
 public:
  ULONG Increment() noexcept { return ++m_count; }
  // Returns the count left; the owner destroys itself at 0.
  ULONG Decrement() noexcept { return --m_count; }

 private:
  std::atomic<ULONG> m_count{1};
};
