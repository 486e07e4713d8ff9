/*
 * Works out when samples are due from a fixed start and a slot number, so that delays do not add
 * up. A caller asks NextStart and Lateness about the current slot first, then calls Advance, which
 * moves to a later slot and changes what both answer.
 */
#include "WatchSchedule.h"

#include <algorithm>

namespace cli {

WatchSchedule::WatchSchedule(Clock::time_point start, std::chrono::microseconds interval)
    : m_start(start), m_interval(interval) {}

WatchSchedule::Clock::time_point WatchSchedule::NextStart() const { return SlotTime(m_slot); }

std::chrono::microseconds WatchSchedule::Lateness(Clock::time_point began) const {
  return std::chrono::duration_cast<std::chrono::microseconds>(began - SlotTime(m_slot));
}

std::chrono::milliseconds WatchSchedule::BackOff() const {
  // The shift stops where the cap is passed already, so that a long outage cannot overflow it.
  return std::min<std::chrono::milliseconds>(kBackOffFirst * (1L << std::min(m_unreachableInRow, 5u)), kBackOffLast);
}

unsigned long WatchSchedule::Advance(Clock::time_point ended, SampleOutcome outcome) {
  Clock::time_point earliest = ended;
  switch (outcome) {
    case SampleOutcome::kAnswered:
      m_unreachableInRow = 0;
      break;
    case SampleOutcome::kUnreachable:
      // Read before the count grows, so the first failure in a row waits 100 ms, the second 200
      // and the sixth 2000.
      earliest += BackOff();
      ++m_unreachableInRow;
      break;
    case SampleOutcome::kFailed:
      break;
  }
  unsigned long next = m_slot + 1;
  // With 1 s slots, slot 3 ended at 5.2 s gives 3 + 3 = 6, so 4 and 5 are passed over.
  if (earliest > SlotTime(next)) {
    // The first slot at or after earliest, to the microsecond.
    next = m_slot + static_cast<unsigned long>(
                        (earliest - SlotTime(m_slot) + m_interval - std::chrono::microseconds{1}) / m_interval);
  }
  const unsigned long passedOver = next - m_slot - 1;
  m_slot = next;
  return passedOver;
}

WatchSchedule::Clock::time_point WatchSchedule::SlotTime(unsigned long slot) const {
  return m_start + m_interval * static_cast<long>(slot);
}

}  // namespace cli
