// quendal-device under many clients at once and under requests no client should send. A few
// seconds, loopback only; every loop is bounded in time and count.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceProcess.h"
#include "QuendalSettings.h"
#include "RawClient.h"
#include "client/SyncClient.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr ULONG kPort = 801, kGroup = 16416;
constexpr int kClients = 8;
constexpr auto kLoadTime = std::chrono::seconds(2);
constexpr long kMaxRounds = 20000;  // per client, in case the device is very fast

// Memory plan: every client owns a range, all clients write the same range, and four
// windows, shifted by 8 bytes each, overlap in part.
constexpr ULONG kOwnBase = 1024, kOwnLength = 40;
constexpr ULONG kSharedOffset = 0, kSharedLength = 48;
constexpr ULONG kWindowBase = 256, kWindowLength = 32, kWindowStep = 8;

// The byte that client `id` writes everywhere in its write number `sequence`: a write is
// recognisable, and two of them mixed show as unequal bytes.
std::uint8_t Pattern(int id, long sequence) { return static_cast<std::uint8_t>(id * 37 + sequence * 11 + 1); }

bool Uniform(const Bytes& bytes, std::size_t from, std::size_t count) {
  for (std::size_t i = from + 1; i < from + count; ++i)
    if (bytes[i] != bytes[from]) return false;
  return true;
}

struct Endpoint {
  int port = 0;
  std::string path;
};

Endpoint Parse(const std::string& url) {  // http://127.0.0.1:PORT/path
  const std::size_t hostStart = url.find("//") + 2;
  const std::size_t colon = url.find(':', hostStart), slash = url.find('/', hostStart);
  return {std::atoi(url.c_str() + colon + 1), url.substr(slash)};
}

class DeviceLoadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A short request deadline, so that the slow client is dropped within the test's time.
    s_device =
        std::make_unique<DeviceProcess>(std::vector<std::string>{"--threads", "2", "--request-timeout-ms", "1000"});
  }
  static void TearDownTestSuite() { s_device.reset(); }

  static std::string Url() { return s_device->EndpointUrl(); }

  static HRESULT ReadRange(CSyncClient& client, ULONG offset, ULONG count, Bytes& bytes) {
    bytes.assign(count, 0);
    ULONG delivered = count;
    const HRESULT hr = client.Read(kQuendalNetId, kPort, kGroup, offset, &delivered, bytes.data());
    return hr == S_OK && delivered != count ? E_FAIL : hr;
  }
  static HRESULT Fill(CSyncClient& client, ULONG offset, ULONG count, std::uint8_t value) {
    const Bytes bytes(count, value);
    return client.Write(kQuendalNetId, kPort, kGroup, offset, count, bytes.data());
  }

  static std::unique_ptr<DeviceProcess> s_device;
};
std::unique_ptr<DeviceProcess> DeviceLoadTest::s_device;

struct ClientTally {
  long writes = 0, failures = 0, torn = 0, stale = 0;
  std::uint8_t lastOwn = 0, lastShared = 0;
  bool wroteShared = false;
};

TEST_F(DeviceLoadTest, ConcurrentClientsSeeEveryRequestAppliedWhole) {
  std::vector<ClientTally> tallies(kClients);
  std::vector<std::thread> threads;
  const auto until = Clock::now() + kLoadTime;
  for (int id = 0; id < kClients; ++id) {
    threads.emplace_back([&, id] {
      ClientTally& t = tallies[static_cast<std::size_t>(id)];
      CSyncClient client;
      try {
        client.Connect(Url().c_str());
      } catch (...) {
        ++t.failures;
        return;
      }
      const ULONG own = kOwnBase + static_cast<ULONG>(id) * kOwnLength;
      const ULONG window = kWindowBase + static_cast<ULONG>(id % 4) * kWindowStep;
      Bytes bytes;
      for (long seq = 1; seq <= kMaxRounds && Clock::now() < until; ++seq) {
        const std::uint8_t value = Pattern(id, seq);
        if (Fill(client, own, kOwnLength, value) != S_OK) ++t.failures;
        t.lastOwn = value;
        // Nobody else writes here: a read gives exactly the last write.
        if (ReadRange(client, own, kOwnLength, bytes) != S_OK)
          ++t.failures;
        else if (bytes != Bytes(kOwnLength, value))
          ++t.stale;

        if (Fill(client, kSharedOffset, kSharedLength, value) != S_OK) ++t.failures;
        t.lastShared = value;
        t.wroteShared = true;
        if (ReadRange(client, kSharedOffset, kSharedLength, bytes) != S_OK)
          ++t.failures;
        else if (!Uniform(bytes, 0, kSharedLength))
          ++t.torn;

        if (Fill(client, window, kWindowLength, value) != S_OK) ++t.failures;
        t.writes += 3;
      }
    });
  }
  for (auto& thread : threads) thread.join();

  long writes = 0;
  for (int id = 0; id < kClients; ++id) {
    const ClientTally& t = tallies[static_cast<std::size_t>(id)];
    EXPECT_EQ(t.failures, 0) << "client " << id;
    EXPECT_EQ(t.stale, 0) << "client " << id << " read back something else than its own last write";
    EXPECT_EQ(t.torn, 0) << "client " << id << " read a mix of two writes in the shared range";
    writes += t.writes;
  }
  EXPECT_GT(writes, 3 * kClients) << "the clients barely ran";

  CSyncClient checker;
  checker.Connect(Url().c_str());
  Bytes bytes;
  for (int id = 0; id < kClients; ++id) {
    const ClientTally& t = tallies[static_cast<std::size_t>(id)];
    ASSERT_EQ(ReadRange(checker, kOwnBase + static_cast<ULONG>(id) * kOwnLength, kOwnLength, bytes), S_OK);
    EXPECT_EQ(bytes, Bytes(kOwnLength, t.lastOwn)) << "client " << id << "'s range";
  }
  // The shared range holds the last write of whichever client wrote last, whole.
  ASSERT_EQ(ReadRange(checker, kSharedOffset, kSharedLength, bytes), S_OK);
  bool someonesLast = false;
  for (const ClientTally& t : tallies) someonesLast |= t.wroteShared && bytes == Bytes(kSharedLength, t.lastShared);
  EXPECT_TRUE(someonesLast) << "the shared range is no client's last write";
  // Of the overlapping windows, the one written last is whole.
  ASSERT_EQ(ReadRange(checker, kWindowBase, 3 * kWindowStep + kWindowLength, bytes), S_OK);
  bool oneWhole = false;
  for (ULONG k = 0; k < 4; ++k) oneWhole |= Uniform(bytes, k * kWindowStep, kWindowLength);
  EXPECT_TRUE(oneWhole) << "no window of the overlapping ones holds one whole write";
}

// What the device answers to requests no client should send, and that it goes on serving
// a well-behaved client, on its kept-alive connection, after each of them.
TEST_F(DeviceLoadTest, BadRequestsGetAFaultOrAnErrorAndTheDeviceServesOthers) {
  const Endpoint at = Parse(Url());
  const std::string head = "POST " + at.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n";
  const std::string hugeBody(std::size_t{2} << 20, 'x');
  struct Case {
    const char* name;
    std::string request;
    std::vector<int> statuses;  // what may come back; 0 stands for "closed without an answer"
    bool mustClose;
  };
  const std::vector<Case> cases = {
      {"malformed XML", head + "Content-Length: 9\r\n\r\n<not xml ", {500}, false},
      {"not an envelope", head + "Content-Length: 7\r\n\r\n<html/>", {500}, false},
      {"not HTTP", "HELLO WORLD\r\n\r\n", {400, 0}, true},
      {"oversized body",
       head + "Content-Length: " + std::to_string(hugeBody.size()) + "\r\n\r\n" + hugeBody,
       {413, 0},
       true},
      {"oversized chunked body",
       head + "Transfer-Encoding: chunked\r\n\r\n200000\r\n" + hugeBody.substr(0, 0x200000) + "\r\n0\r\n\r\n",
       {413, 0},
       true},
  };

  CSyncClient other;
  other.Connect(Url().c_str());
  Bytes bytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadtest::RawClient raw(at.port, 5000);
    ASSERT_TRUE(raw.IsOpen());
    raw.Send(c.request);  // the device may close before it has all of an oversized body
    bool closed = false;
    const std::string response = raw.ReadResponse(&closed);
    const int status = loadtest::RawClient::Status(response);
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end()) << response.substr(0, 300);
    if (status == 500) {
      EXPECT_NE(response.find("Fault>"), std::string::npos) << response.substr(0, 300);
    }
    if (c.mustClose) {
      if (!closed) closed = raw.ReadResponse(&closed).empty() && closed;
      EXPECT_TRUE(closed) << "the connection stays open after a request the device refused";
    }
    EXPECT_EQ(ReadRange(other, 0, 81, bytes), S_OK) << "the device stopped serving a well-behaved client";
  }
}

// A client that sends a byte at a time is dropped at its request deadline, and others are
// served while it trickles.
TEST_F(DeviceLoadTest, ASlowClientIsDroppedAtItsDeadlineWhileOthersAreServed) {
  const Endpoint at = Parse(Url());
  const std::string request =
      "POST " + at.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 400\r\n\r\n" + std::string(400, ' ');
  loadtest::RawClient slow(at.port, 5000);
  ASSERT_TRUE(slow.IsOpen());
  CSyncClient other;
  other.Connect(Url().c_str());
  Bytes bytes;

  // 40 bytes a second for at most 6 s against a 1 s deadline: the request never completes.
  bool dropped = false;
  long servedMeanwhile = 0;
  for (std::size_t i = 0; i < 240 && !dropped; ++i) {
    if (!slow.Send(request.substr(i, 1))) dropped = true;
    bool closed = false;
    const std::string answer = slow.Poll(&closed);
    if (closed) dropped = true;
    EXPECT_TRUE(answer.empty() || loadtest::RawClient::Status(answer) >= 400) << answer.substr(0, 200);
    if (i % 8 == 0 && ReadRange(other, 3, 81, bytes) == S_OK) ++servedMeanwhile;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(dropped) << "a client sending a byte at a time kept its connection past its deadline";
  EXPECT_GT(servedMeanwhile, 0) << "nobody was served while the slow client trickled";
  EXPECT_EQ(ReadRange(other, 3, 81, bytes), S_OK);
}

}  // namespace
