// What a listener does when accepting fails (out of descriptors under a flood, say): it frees
// the descriptor of the connection idle longest, waits a short, growing time before the next
// try rather than spin, and logs the failures at most once a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "ConnectionTable.h"

namespace device {

class AcceptBackOff {
 public:
  // table must outlive the back-off.
  AcceptBackOff(ConnectionTable& table, bool quiet) : m_table(table), m_quiet(quiet) {}

  void Succeeded() { m_failuresInRow = 0; }
  // How long to wait before the next accept. outOfDescriptors: the failure was for want of
  // a descriptor, which an idle connection can give up.
  std::chrono::milliseconds Failed(const std::string& reason, bool outOfDescriptors);

 private:
  using Clock = std::chrono::steady_clock;

  ConnectionTable& m_table;
  const bool m_quiet;
  std::uint64_t m_failuresInRow = 0;     // failed accepts since the last that worked
  std::uint64_t m_failuresUnlogged = 0;  // failed accepts since the last log line about them
  Clock::time_point m_lastFailureLine;
  bool m_loggedFailure = false;
};

}  // namespace device
