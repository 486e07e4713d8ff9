// When the samples of a watch start: on slots one interval apart from the start, never made
// up for when passed over, and further apart while the device cannot be reached. It is told
// the times and keeps no clock, so that a test can play any run of them.
#pragma once

#include <chrono>

namespace cli {

// What a sample came to, as far as the schedule is concerned.
enum class SampleOutcome {
  kAnswered,     // the service answered with a value, whole or short: the back-off starts over
  kUnreachable,  // the exchange failed: the next attempt waits for the back-off
  kFailed,       // any other failure: the back-off stays where it was, neither grown nor reset
};

class WatchSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // After an exchange that failed, the next attempt waits this long at least, doubling with
  // every such failure in a row up to the last: a device that is gone is not asked 100 times a
  // second, and one that is back is found within a few seconds.
  static constexpr std::chrono::milliseconds kBackOffFirst{100};
  static constexpr std::chrono::milliseconds kBackOffLast{2000};

  // The first slot is start itself. interval must be positive.
  WatchSchedule(Clock::time_point start, std::chrono::microseconds interval);

  // When the next sample is due: the time of its slot.
  Clock::time_point NextStart() const;

  // How long after its slot a sample that began at began started.
  std::chrono::microseconds Lateness(Clock::time_point began) const;

  // The back-off the next kUnreachable sample will wait for.
  std::chrono::milliseconds BackOff() const;

  // Moves on after the sample of the current slot, which ended at ended: to the first slot not
  // yet begun or, after kUnreachable, the first one past the back-off. Returns the slots passed
  // over: they are missed.
  unsigned long Advance(Clock::time_point ended, SampleOutcome outcome);

 private:
  Clock::time_point SlotTime(unsigned long slot) const;

  Clock::time_point m_start;
  std::chrono::microseconds m_interval;
  unsigned long m_slot = 0;
  unsigned m_unreachableInRow = 0;
};

}  // namespace cli
