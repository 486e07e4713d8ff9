/*
 * Passes callbacks from the submitting threads to one worker through a queue under a mutex. The
 * worker sleeps until there is work or a stop, runs the scrape unlocked and hands the callback its
 * result.
 */
#include "ScrapeQueue.h"

#include <exception>
#include <utility>

namespace exporter {

// m_thread is declared last, so Run starts with every other member ready.
ScrapeQueue::ScrapeQueue(Scrape scrape) : m_scrape(std::move(scrape)), m_thread([this] { Run(); }) {}

ScrapeQueue::~ScrapeQueue() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

bool ScrapeQueue::Submit(Done done) {
  {
    std::lock_guard lock(m_mutex);
    // The running scrape has left the queue already and does not count here.
    if (m_waiting.size() >= kMaxWaiting) return false;
    m_waiting.push_back(std::move(done));
  }
  m_changed.notify_all();
  return true;
}

void ScrapeQueue::Run() {
  for (;;) {
    Done done;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
      // Checked before the queue, so a stop drops what waits.
      if (m_stop) return;
      done = std::move(m_waiting.front());
      m_waiting.pop_front();
    }
    // A scrape that throws is answered as a failure, not by ending the thread.
    std::string page;
    std::string failure;
    try {
      page = m_scrape();
    } catch (const std::exception& e) {
      page.clear();
      failure = e.what();
    } catch (...) {
      page.clear();
      failure = "unknown error";
    }
    if (page.empty() && failure.empty()) failure = "no page";
    done(std::move(page), std::move(failure));
  }
}

}  // namespace exporter
