#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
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
    return "page " + std::to_string(m_started);
  }
  bool WaitStarted(int count) {
    std::unique_lock lock(m_mutex);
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
  std::vector<std::promise<std::string>> pages(ScrapeQueue::kMaxWaiting + 1);
  {
    ScrapeQueue queue([&gate] { return gate(); });
    ASSERT_TRUE(queue.Submit([&pages](std::string page) { pages[0].set_value(std::move(page)); }));
    ASSERT_TRUE(gate.WaitStarted(1));
    for (std::size_t i = 1; i <= ScrapeQueue::kMaxWaiting; ++i) {
      EXPECT_TRUE(queue.Submit([&pages, i](std::string page) { pages[i].set_value(std::move(page)); })) << i;
    }
    EXPECT_FALSE(queue.Submit([](std::string) { ADD_FAILURE() << "a refused scrape was answered"; }));
    gate.Open();
    for (std::size_t i = 0; i < pages.size(); ++i) {
      std::future<std::string> page = pages[i].get_future();
      ASSERT_EQ(page.wait_for(std::chrono::seconds(5)), std::future_status::ready) << i;
      EXPECT_EQ(page.get(), "page " + std::to_string(i + 1));  // in the order they came
    }
  }
}

TEST(ScrapeQueueTest, AScrapeThatThrowsIsAnsweredWithNoPage) {
  std::promise<std::string> answered;
  ScrapeQueue queue([]() -> std::string { throw std::bad_alloc(); });
  ASSERT_TRUE(queue.Submit([&answered](std::string page) { answered.set_value(std::move(page)); }));
  std::future<std::string> page = answered.get_future();
  ASSERT_EQ(page.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(page.get(), "");
}

}  // namespace
}  // namespace exporter
