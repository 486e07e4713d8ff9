/*
 * Answers each failed accept with the time to wait, after trying to free a descriptor if those ran
 * out and logging if a line is due.
 */
#include "AcceptBackOff.h"

#include <algorithm>

#include "ServerLog.h"

namespace device {
namespace {

// The first retry waits this long, twice as long after each failure in a row, at most
// kRetryMost.
constexpr std::chrono::milliseconds kRetryFirst{10};
constexpr std::chrono::milliseconds kRetryMost{1000};
constexpr std::chrono::seconds kLogEvery{1};

}  // namespace

std::chrono::milliseconds AcceptBackOff::Failed(const std::string& reason, bool outOfDescriptors) {
  if (outOfDescriptors) {
    if (const auto longestIdle = m_table.TakeLongestIdle()) longestIdle->Evict();
  }
  ++m_failuresInRow;
  ++m_failuresUnlogged;
  const Clock::time_point now = Clock::now();
  // The first failure is logged at once; m_loggedFailure is needed because m_lastFailureLine holds
  // no real time before that.
  if (!m_quiet && (!m_loggedFailure || now - m_lastFailureLine >= kLogEvery)) {
    WriteLogLine(LogTimestamp() + " accept failed: " + reason + " (" + std::to_string(m_failuresUnlogged) +
                 (m_failuresUnlogged == 1 ? " time" : " times") + " since the last such line); trying again");
    m_failuresUnlogged = 0;
    m_lastFailureLine = now;
    m_loggedFailure = true;
  }
  // The 1st failure in a row waits 10 ms, the 4th 80, and the 8th 1000 instead of 1280. Stopping
  // at 16 doublings keeps the shift within an int.
  const int doublings = static_cast<int>(std::min<std::uint64_t>(m_failuresInRow - 1, 16));
  return std::min<std::chrono::milliseconds>(kRetryFirst * (1 << doublings), kRetryMost);
}

}  // namespace device
