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
#include "RawHttp.h"
#include "StatusMatcher.h"
#include "SyncClient.h"

namespace {

using testsupport::IsStatus;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using testsupport::DeviceProcess;
using testsupport::RawHttpClient;
using namespace std::chrono_literals;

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

class DeviceLoadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A short request deadline, so that the slow client is dropped within the test's time.
    s_device =
        std::make_unique<DeviceProcess>(std::vector<std::string>{"--threads", "2", "--request-timeout-ms", "1000"});
  }
  static void TearDownTestSuite() { s_device.reset(); }

  static std::string Url() { return s_device->EndpointUrl(); }

  static HRESULT ReadRange(client::CSyncClient& client, ULONG offset, ULONG count, Bytes& bytes) {
    bytes.assign(count, 0);
    ULONG delivered = count;
    const HRESULT hr = client.Read(kQuendalNetId, kPort, kGroup, offset, &delivered, bytes.data());
    return hr == S_OK && delivered != count ? E_FAIL : hr;
  }
  static HRESULT Fill(client::CSyncClient& client, ULONG offset, ULONG count, std::uint8_t value) {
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
      client::CSyncClient client;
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

  client::CSyncClient checker;
  checker.Connect(Url().c_str());
  Bytes bytes;
  for (int id = 0; id < kClients; ++id) {
    const ClientTally& t = tallies[static_cast<std::size_t>(id)];
    ASSERT_THAT(ReadRange(checker, kOwnBase + static_cast<ULONG>(id) * kOwnLength, kOwnLength, bytes), IsStatus(S_OK));
    EXPECT_EQ(bytes, Bytes(kOwnLength, t.lastOwn)) << "client " << id << "'s range";
  }
  // The shared range holds the last write of whichever client wrote last, whole.
  ASSERT_THAT(ReadRange(checker, kSharedOffset, kSharedLength, bytes), IsStatus(S_OK));
  bool someonesLast = false;
  for (const ClientTally& t : tallies) someonesLast |= t.wroteShared && bytes == Bytes(kSharedLength, t.lastShared);
  EXPECT_TRUE(someonesLast) << "the shared range is no client's last write";
  // Of the overlapping windows, the one written last is whole.
  ASSERT_THAT(ReadRange(checker, kWindowBase, 3 * kWindowStep + kWindowLength, bytes), IsStatus(S_OK));
  bool oneWhole = false;
  for (ULONG k = 0; k < 4; ++k) oneWhole |= Uniform(bytes, k * kWindowStep, kWindowLength);
  EXPECT_TRUE(oneWhole) << "no window of the overlapping ones holds one whole write";
}

// What the device answers to requests no client should send, and that it goes on serving
// a well-behaved client, on its kept-alive connection, after each of them.
TEST_F(DeviceLoadTest, BadRequestsGetAFaultOrAnErrorAndTheDeviceServesOthers) {
  const std::string head =
      "POST " + s_device->Path() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nSOAPAction: \"\"\r\n";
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

  client::CSyncClient other;
  other.Connect(Url().c_str());
  Bytes bytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpClient raw(s_device->Port(), 5000ms);
    ASSERT_TRUE(raw.IsOpen());
    raw.Send(c.request);  // the device may close before it has all of an oversized body
    const testsupport::RawResponse response = raw.ReadResponse();
    const int status = response.status;
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end())
        << response.text.substr(0, 300);
    if (status == 500) {
      EXPECT_NE(response.text.find("Fault>"), std::string::npos) << response.text.substr(0, 300);
    }
    if (c.mustClose) {
      bool closed = response.closed;
      if (!closed) {
        const testsupport::RawResponse more = raw.ReadResponse();
        closed = more.text.empty() && more.closed;
      }
      EXPECT_TRUE(closed) << "the connection stays open after a request the device refused";
    }
    EXPECT_THAT(ReadRange(other, 0, 81, bytes), IsStatus(S_OK)) << "the device stopped serving a well-behaved client";
  }
}

// A client that sends a byte at a time is dropped at its request deadline, says so in the
// device's log, and others are served while it trickles and after.
TEST_F(DeviceLoadTest, ASlowClientIsDroppedAtItsDeadlineWhileOthersAreServed) {
  const std::string request = "POST " + s_device->Path() +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 400\r\n\r\n" + std::string(400, ' ');
  RawHttpClient slow(s_device->Port(), 5000ms);
  ASSERT_TRUE(slow.IsOpen());
  client::CSyncClient other;
  other.Connect(Url().c_str());
  Bytes bytes;

  // 40 bytes a second against a 1 s deadline: the request never completes. Bounded by its
  // length, in case the device never drops it.
  std::size_t sent = 0;
  bool dropped = false;
  long servedMeanwhile = 0;
  while (sent < request.size() && !dropped) {
    if (!slow.Send(request.substr(sent, 1))) {
      dropped = true;
      break;
    }
    ++sent;
    bool closed = false;
    const std::string answer = slow.ReadUntilClosed(25ms, &closed);
    if (closed) dropped = true;
    EXPECT_TRUE(answer.empty() || testsupport::StatusOf(answer) >= 400) << answer.substr(0, 200);
    if (sent % 8 == 0 && ReadRange(other, 3, 81, bytes) == S_OK) ++servedMeanwhile;
  }
  EXPECT_TRUE(dropped) << "a client sending a byte at a time kept its connection past its deadline";
  EXPECT_LT(sent, request.size()) << "the slow client was never dropped";
  EXPECT_GT(servedMeanwhile, 0) << "nobody was served while the slow client trickled";
  EXPECT_THAT(ReadRange(other, 3, 81, bytes), IsStatus(S_OK));
  EXPECT_TRUE(s_device->LogShows({"dropped: no complete request within 1000 ms"})) << s_device->Log();
}

}  // namespace
