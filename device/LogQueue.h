// The lines of the device's log on their way to stderr. The threads that log only queue a
// line; a thread of the queue's own writes them, so that a stderr that is slow or not read
// at all (a pipe nobody drains) never stops a network thread. The queue holds at most
// kLogQueueBytes, the line being written included: lines that find it full are dropped and
// counted, and the count is logged once stderr takes lines again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace device {

inline constexpr std::size_t kLogQueueBytes = 1u << 20;

class LogQueue {
 public:
  // fd: where the lines go; the writing thread starts with the first line.
  explicit LogQueue(int fd, std::size_t limit = kLogQueueBytes);
  // Waits for the writing thread: for a queue whose descriptor may block, call Flush first,
  // or never destroy it.
  ~LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // line with its newline. Never blocks on the descriptor.
  void Push(std::string line);
  // Waits until every queued line is written, at most within; true when they are.
  bool Flush(std::chrono::milliseconds within);
  std::uint64_t Dropped() const;

 private:
  void Run();

  const int m_fd;
  const std::size_t m_limit;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_written;
  std::deque<std::string> m_lines;
  std::size_t m_bytes = 0;
  bool m_writing = false;
  bool m_stopping = false;
  std::uint64_t m_dropped = 0;          // all lines dropped so far
  std::uint64_t m_droppedUnlogged = 0;  // dropped since the last line that said so
  std::thread m_thread;
};

}  // namespace device
