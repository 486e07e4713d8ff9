#include "LogQueue.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace device {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a log nobody can take is given up, not retried forever
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

LogQueue::LogQueue(int fd, std::size_t limit) : m_fd(fd), m_limit(limit) {}

LogQueue::~LogQueue() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void LogQueue::Push(std::string line) {
  {
    std::lock_guard lock(m_mutex);
    if (m_bytes + line.size() > m_limit) {
      ++m_dropped;
      ++m_droppedUnlogged;
    } else {
      m_bytes += line.size();
      m_lines.push_back(std::move(line));
    }
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  }
  m_wake.notify_one();
}

bool LogQueue::Flush(std::chrono::milliseconds within) {
  std::unique_lock lock(m_mutex);
  return m_written.wait_for(lock, within, [this] { return m_lines.empty() && !m_writing && m_droppedUnlogged == 0; });
}

std::uint64_t LogQueue::Dropped() const {
  std::lock_guard lock(m_mutex);
  return m_dropped;
}

void LogQueue::Run() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_wake.wait(lock, [this] { return m_stopping || !m_lines.empty() || m_droppedUnlogged > 0; });
    if (m_lines.empty() && m_droppedUnlogged == 0) return;
    // One write per line, as before the queue: lines of other processes on the same stderr
    // never cut into one.
    std::string line;
    if (!m_lines.empty()) {
      line = std::move(m_lines.front());
      m_lines.pop_front();
    }
    m_writing = true;
    lock.unlock();
    WriteAll(m_fd, line);
    lock.lock();
    m_bytes -= line.size();
    // Taken with the line's bytes released, under one lock: a line dropped after this finds
    // lines queued (or none at all, and wakes this thread), so every drop gets counted in
    // the log.
    if (const std::uint64_t dropped = std::exchange(m_droppedUnlogged, 0); dropped > 0) {
      lock.unlock();
      WriteAll(m_fd, std::to_string(dropped) + (dropped == 1 ? " log line" : " log lines") +
                         " dropped: stderr did not take them in time\n");
      lock.lock();
    }
    m_writing = false;
    if (m_lines.empty() && m_droppedUnlogged == 0) m_written.notify_all();
  }
}

}  // namespace device
