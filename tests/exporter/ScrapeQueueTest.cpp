/*
 * Checks that ScrapeQueue runs scrapes one at a time and in order, refuses those over its limit,
 * and answers a scrape that throws. Submit returns at once with whether the scrape was taken, and
 * the page or the failure comes later through a callback. The callbacks fill promises, so the test
 * thread can wait for them with a time limit instead of hanging.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ScrapeQueue.h"

namespace exporter {
namespace {

// A scrape that waits until the test lets it go, and says when it has started.
class GatedScrape {
 public:
  std::string operator()() {
    std::unique_lock lock(m_mutex);
    ++m_started;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
    // The count is read after the wait, so it is this scrape's own number only if no other has
    // started meanwhile. Two scrapes at once behind the closed gate would return the same page and
    // fail the test.
    return "page " + std::to_string(m_started);
  }
  bool WaitStarted(int count) {
    std::unique_lock lock(m_mutex);
    // Gives up after 5 s and returns false, so a queue that never starts a scrape fails the test.
    return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_started >= count; });
  }
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_started = 0;
  bool m_open = false;
};

TEST(ScrapeQueueTest, ScrapesRunOneAfterTheOtherAndTheWaitingAreBounded) {
  GatedScrape gate;
  // One page for the scrape that is running and kMaxWaiting for those behind it.
  std::vector<std::promise<std::string>> pages(ScrapeQueue::kMaxWaiting + 1);
  {
    // The gate holds a mutex and cannot be copied, so the queue gets a lambda that refers to it.
    // Gate and pages are declared before the queue and so outlive it.
    ScrapeQueue queue([&gate] { return gate(); });
    ASSERT_TRUE(queue.Submit([&pages](std::string page, std::string) { pages[0].set_value(std::move(page)); }));
    // The first scrape must have left the waiting line, or it would take one of the kMaxWaiting
    // places and the last Submit of the loop would be refused.
    ASSERT_TRUE(gate.WaitStarted(1));
    for (std::size_t i = 1; i <= ScrapeQueue::kMaxWaiting; ++i) {
      EXPECT_TRUE(queue.Submit([&pages, i](std::string page, std::string) { pages[i].set_value(std::move(page)); }))
          << i;
    }
    EXPECT_FALSE(queue.Submit([](std::string, std::string) { ADD_FAILURE() << "a refused scrape was answered"; }));
    gate.Open();
    for (std::size_t i = 0; i < pages.size(); ++i) {
      std::future<std::string> page = pages[i].get_future();
      ASSERT_EQ(page.wait_for(std::chrono::seconds(5)), std::future_status::ready) << i;
      EXPECT_EQ(page.get(), "page " + std::to_string(i + 1));  // in the order they came
    }
  }
}

// The answer says why: what() of a standard exception, something for anything else thrown.
TEST(ScrapeQueueTest, AScrapeThatThrowsIsAnsweredWithNoPageAndItsReason) {
  struct Case {
    std::function<std::string()> scrape;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {[]() -> std::string { throw std::bad_alloc(); }, std::bad_alloc().what()},
      {[]() -> std::string { throw std::runtime_error("device table locked"); }, "device table locked"},
      {[]() -> std::string { throw 42; }, "unknown error"},
  };
  for (const Case& c : cases) {
    // Declared before the queue, whose callback refers to it.
    std::promise<std::pair<std::string, std::string>> answered;
    ScrapeQueue queue(c.scrape);
    ASSERT_TRUE(queue.Submit([&answered](std::string page, std::string failure) {
      answered.set_value({std::move(page), std::move(failure)});
    }));
    auto answer = answered.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.failure;
    const auto [page, failure] = answer.get();
    EXPECT_EQ(page, "");
    EXPECT_EQ(failure, c.failure);
  }
}

}  // namespace
}  // namespace exporter
