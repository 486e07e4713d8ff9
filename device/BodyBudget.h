// The memory that request bodies in flight may hold together, across all connections: a
// connection takes what its body will need before it reads it (a Content-Length body whole,
// a chunked one a read buffer ahead) and gives it back once the request is answered. What
// does not fit is refused (503), so that many slow clients together cannot exhaust the
// device either. Thread-safe.
#pragma once

#include <atomic>
#include <cstddef>

namespace device {

// The default: about 90 requests of the largest size at once.
inline constexpr std::size_t kDefaultBodyMemory = std::size_t{128} << 20;

class BodyBudget {
 public:
  explicit BodyBudget(std::size_t limit) : m_limit(limit) {}
  BodyBudget(const BodyBudget&) = delete;
  BodyBudget& operator=(const BodyBudget&) = delete;

  std::size_t Limit() const { return m_limit; }
  std::size_t InUse() const { return m_inUse.load(std::memory_order_relaxed); }
  // Takes bytes when the total stays within the limit; false (and nothing taken) when not.
  bool Take(std::size_t bytes);
  void Give(std::size_t bytes);

 private:
  const std::size_t m_limit;
  std::atomic<std::size_t> m_inUse{0};
};

// What one connection holds of the budget; all of it goes back on Release() or destruction.
class BodyReservation {
 public:
  explicit BodyReservation(BodyBudget& budget) : m_budget(budget) {}
  ~BodyReservation() { Release(); }
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;

  // Grows what is held to total bytes (never shrinks it); false, holding what it held, when
  // the budget does not have the difference.
  bool GrowTo(std::size_t total);
  void Release();
  std::size_t Held() const { return m_held; }

 private:
  BodyBudget& m_budget;
  std::size_t m_held = 0;
};

}  // namespace device
