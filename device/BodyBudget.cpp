/*
 * Keeps a shared byte count under a limit without a lock.
 */
#include "BodyBudget.h"

namespace device {

bool BodyBudget::Take(std::size_t bytes) {
  std::size_t inUse = m_inUse.load(std::memory_order_relaxed);
  do {
    // Subtracts because inUse + bytes could wrap. A failed exchange reloads inUse, so the check
    // runs again on the new total.
    if (bytes > m_limit || inUse > m_limit - bytes) return false;
  } while (!m_inUse.compare_exchange_weak(inUse, inUse + bytes, std::memory_order_relaxed));
  return true;
}

void BodyBudget::Give(std::size_t bytes) { m_inUse.fetch_sub(bytes, std::memory_order_relaxed); }

bool BodyReservation::GrowTo(std::size_t total) {
  if (total <= m_held) return true;
  if (!m_budget.Take(total - m_held)) return false;
  m_held = total;
  return true;
}

void BodyReservation::Release() {
  if (m_held == 0) return;
  m_budget.Give(m_held);
  m_held = 0;
}

}  // namespace device
