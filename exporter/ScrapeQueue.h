// Runs the scrapes the server's connections ask for on a thread of its own, one after the
// other, so that the server's loop never waits on a device. A scrape asked for while one runs
// waits its turn; when too many wait, more are refused rather than queued without end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace exporter {

class ScrapeQueue {
 public:
  using Scrape = std::function<std::string()>;
  using Done = std::function<void(std::string page, std::string failure)>;

  // At most kMaxWaiting scrapes wait besides the one that runs.
  static constexpr std::size_t kMaxWaiting = 16;

  explicit ScrapeQueue(Scrape scrape);
  // Ends after the scrape that runs; the waiting ones are dropped unanswered.
  ~ScrapeQueue();
  ScrapeQueue(const ScrapeQueue&) = delete;
  ScrapeQueue& operator=(const ScrapeQueue&) = delete;

  // done gets the page on the queue's thread, or "" and why the scrape failed. false, and done is never called,
  // when kMaxWaiting scrapes wait already.
  bool Submit(Done done);

 private:
  void Run();

  Scrape m_scrape;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Done> m_waiting;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace exporter
