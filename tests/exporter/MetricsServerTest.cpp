#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceProcess.h"
#include "MetricsServer.h"
#include "RawHttp.h"

namespace exporter {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

constexpr const char* kGet = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// The server on a loopback port of its own, serving on a thread until the test ends.
class ServerFixture : public ::testing::Test {
 protected:
  void Start(ServerSettings settings, MetricsServer::Scrape scrape) {
    settings.host = "127.0.0.1";
    settings.port = 0;
    settings.quiet = true;
    m_server = std::make_unique<MetricsServer>(settings, std::move(scrape));
    const std::string authority = m_server->Authority();
    m_port = std::stoi(authority.substr(authority.rfind(':') + 1));
    m_thread = std::thread([this] { m_server->Run(); });
  }

  void TearDown() override {
    if (!m_server) return;
    m_server->Stop();
    m_thread.join();
  }

  static ServerSettings Quick() {
    ServerSettings settings = DefaultServerSettings();
    settings.requestTimeout = 300ms;
    settings.idleTimeout = 300ms;
    return settings;
  }

  std::unique_ptr<MetricsServer> m_server;
  std::thread m_thread;
  int m_port = 0;
  std::atomic<int> m_scrapes{0};
};

TEST_F(ServerFixture, ServesEachScrapeFreshOverAKeptAliveConnection) {
  Start(DefaultServerSettings(), [this] { return "scrape " + std::to_string(++m_scrapes) + "\n"; });
  testsupport::RawHttpClient client(m_port);
  const testsupport::RawResponse first = client.Exchange(kGet);
  ASSERT_TRUE(first.complete) << first.text;
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(first.body, "scrape 1\n");
  ASSERT_TRUE(client.IsOpen());
  EXPECT_EQ(client.Exchange(kGet).body, "scrape 2\n");

  const testsupport::RawResponse head = client.Exchange("HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), "9");
  EXPECT_EQ(head.body, "");
  // A body after the head would be read as the next answer here.
  EXPECT_EQ(client.Exchange(kGet).body, "scrape 4\n");
}

TEST_F(ServerFixture, AnswersEveryOtherRequestWithoutAScrape) {
  Start(DefaultServerSettings(), [this] { return std::to_string(++m_scrapes); });
  struct Case {
    const char* request;
    int status;
    const char* inBody;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 200, "<a href=\"/metrics\">"},
      {"GET /metric HTTP/1.1\r\nHost: x\r\n\r\n", 404, "/metrics"},
      {"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405, "GET or HEAD"},
      // The device's own checks of a request's head.
      {"GET /metrics HTTP/1.1\r\n\r\n", 400, "Host"},
      {"GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
       "bad request"},
  };
  for (const Case& c : cases) {
    testsupport::RawHttpClient client(m_port);
    const testsupport::RawResponse response = client.Exchange(c.request);
    EXPECT_EQ(response.status, c.status) << c.request;
    EXPECT_THAT(response.body, HasSubstr(c.inBody)) << c.request;
  }
  EXPECT_EQ(testsupport::RawHttpClient(m_port).Exchange("DELETE / HTTP/1.1\r\nHost: x\r\n\r\n").Header("Allow"),
            "GET, HEAD");
  EXPECT_EQ(m_scrapes, 0);
}

TEST_F(ServerFixture, RefusesAHeadOverTheLimitExactlyWhereTheDeviceDoes) {
  Start(DefaultServerSettings(), [] { return std::string("page\n"); });
  testsupport::DeviceProcess device({"--quiet"});
  // Heads around 16 KiB: the device answers 404 to what it reads, 431 past its limit.
  const std::string start = "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Pad: ";
  int taken = 0;
  int refused = 0;
  for (std::size_t size = 16 * 1024 - 8; size <= 16 * 1024 + 64; ++size) {
    const std::string request = start + std::string(size - start.size() - 4, 'a') + "\r\n\r\n";
    testsupport::RawHttpClient toDevice(device.Port());
    const bool deviceRefuses = toDevice.Exchange(request).status == 431;
    testsupport::RawHttpClient toExporter(m_port);
    const int status = toExporter.Exchange(request).status;
    EXPECT_EQ(status, deviceRefuses ? 431 : 200) << size << " bytes";
    ++(deviceRefuses ? refused : taken);
  }
  EXPECT_GT(taken, 0);  // the limit lies inside the range
  EXPECT_GT(refused, 0);
}

TEST_F(ServerFixture, DropsASlowRequestAndAnIdleConnectionButNotASlowScrape) {
  Start(Quick(), [] {
    std::this_thread::sleep_for(500ms);  // longer than the request deadline: the scrape has its own
    return std::string("slow page\n");
  });
  testsupport::RawHttpClient partial(m_port);
  ASSERT_TRUE(partial.Send("GET /metrics HTTP/1.1\r\nHo"));
  bool closed = false;
  partial.ReadUntilClosed(3s, &closed);
  EXPECT_TRUE(closed);

  testsupport::RawHttpClient idle(m_port);
  const auto before = std::chrono::steady_clock::now();
  idle.ReadUntilClosed(3s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 250ms);

  testsupport::RawHttpClient scraping(m_port);
  const testsupport::RawResponse response = scraping.Exchange(kGet);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "slow page\n");
}

TEST_F(ServerFixture, MakesRoomForANewConnectionByClosingTheLongestIdle) {
  ServerSettings settings = DefaultServerSettings();
  settings.maxConnections = 2;
  Start(settings, [] { return std::string("page\n"); });
  testsupport::RawHttpClient oldest(m_port);
  ASSERT_EQ(oldest.Exchange(kGet).status, 200);
  testsupport::RawHttpClient second(m_port);
  ASSERT_EQ(second.Exchange(kGet).status, 200);
  testsupport::RawHttpClient third(m_port);
  EXPECT_EQ(third.Exchange(kGet).status, 200);
  bool closed = false;
  oldest.ReadUntilClosed(3s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(second.Exchange(kGet).status, 200);
}

// CPU time of the whole test process: the server's thread is the only one that may be busy.
std::chrono::milliseconds ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return std::chrono::milliseconds(t.tv_sec * 1000 + t.tv_usec / 1000); };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Out of descriptors under a flood of connections: the server frees the descriptor of the
// connection idle longest and tries again after a wait instead of spinning on the failure.
TEST_F(ServerFixture, AcceptsFailingForWantOfDescriptorsBackOffAndMakeRoom) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' checks fail without descriptors";
#endif
  ServerSettings settings = DefaultServerSettings();
  settings.maxConnections = 1000;  // above the descriptors, so that accepting itself fails
  Start(settings, [] { return std::string("page\n"); });
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  const int probe = open("/dev/null", O_RDONLY);
  ASSERT_GE(probe, 0);
  close(probe);
  constexpr int kRoom = 40;
  constexpr int kFlood = 30;  // the server gets the other ten descriptors
  rlimit low = before;
  low.rlim_cur = static_cast<rlim_t>(probe + kRoom);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  {
    std::vector<std::unique_ptr<testsupport::RawHttpClient>> flood;
    for (int i = 0; i < kFlood; ++i) flood.push_back(std::make_unique<testsupport::RawHttpClient>(m_port, 5000ms));
    // Give the failures time to pile up, then measure a stretch of them.
    std::this_thread::sleep_for(300ms);
    const auto cpuBefore = ProcessCpu();
    std::this_thread::sleep_for(400ms);
    const auto cpu = ProcessCpu() - cpuBefore;
    EXPECT_LT(cpu, 150ms) << "the server spins on failed accepts";
    flood.resize(kFlood - 3);  // room for the reader on this side
    testsupport::RawHttpClient reader(m_port, 3000ms);
    const testsupport::RawResponse answer = reader.Exchange(kGet);
    EXPECT_EQ(answer.status, 200) << answer.text;
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
}

TEST(MetricsServerTest, NamesTheAddressItCannotListenOn) {
  ServerSettings settings = DefaultServerSettings();
  settings.host = "not-an-address";
  settings.port = 1;
  try {
    MetricsServer server(settings, [] { return std::string(); });
    ADD_FAILURE() << "listened";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("cannot listen on not-an-address:1"));
  }
}

}  // namespace
}  // namespace exporter
