// CSyncClient against a quendal-device that plays faults: each kind at rate 1 gets the
// status the client's status tables name for it, and played latency delays each connection
// on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ComTypes.h"
#include "DeviceProcess.h"
#include "FailureReason.h"
#include "QuendalSettings.h"
#include "StatusMatcher.h"
#include "SyncClient.h"

namespace {

using testsupport::IsStatus;
using Clock = std::chrono::steady_clock;
using testsupport::DeviceProcess;

constexpr ULONG kPort = 801;
constexpr ULONG kGroup = 16416;

struct Statuses {
  HRESULT read;
  HRESULT write;
  std::string readReason;  // FailureReason of the read
};

Statuses ReadAndWrite(const std::string& url) {
  client::CSyncClient client;
  client.Connect(url.c_str());
  EXPECT_TRUE(client.m_bConnected);
  std::vector<std::uint8_t> data(4, 0xEE);
  ULONG count = 4;
  const HRESULT read = client.Read(kQuendalNetId, kPort, kGroup, 0, &count, data.data());
  std::string readReason = client::FailureReason(client, read);
  EXPECT_EQ(count, 4u) << "the count stays as it was on a failed read";
  EXPECT_EQ(data, std::vector<std::uint8_t>(4, 0xEE)) << "the buffer stays as it was on a failed read";
  const HRESULT write = client.Write(kQuendalNetId, kPort, kGroup, 0, 4, data.data());
  return {read, write, std::move(readReason)};
}

// A played fault is a SOAP fault (E_SERVICE_FAULT of Read, E_FAIL of Write); a dropped
// connection and HTTP 503 both fail the exchange (E_REQUEST_FAILED). Each answer comes at
// once: well within the client's timeout. Each failure says what happened.
TEST(PlayedFaultsDeviceTest, EachPlayedKindGetsItsStatusAtOnce) {
  const struct {
    const char* option;
    Statuses expected;
    const char* logged;
  } cases[] = {
      {"--fault-rate", {E_SERVICE_FAULT, E_FAIL, "fault played by the device (--fault-rate)"}, "played: SOAP fault"},
      {"--drop-rate", {E_REQUEST_FAILED, E_REQUEST_FAILED, "Empty reply from server"}, "played: drop"},
      {"--http-error-rate",
       {E_REQUEST_FAILED, E_REQUEST_FAILED,
        "HTTP 503 Service Unavailable: Service Unavailable HTTP 503 played by the device (--http-error-rate)."},
       "played: HTTP 503"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    DeviceProcess device({c.option, "1", "--seed", "1"});
    const Clock::time_point start = Clock::now();
    const Statuses got = ReadAndWrite(device.EndpointUrl());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_THAT(got.read, IsStatus(c.expected.read));
    EXPECT_THAT(got.write, IsStatus(c.expected.write));
    EXPECT_EQ(got.readReason, c.expected.readReason);
    EXPECT_TRUE(device.LogShows({"POST", c.logged}));
  }
}

// A dropped request was never handled: its log line names no operation and no address, not
// those of the request before it on the same kept-alive connection.
TEST(PlayedFaultsDeviceTest, ADroppedRequestIsLoggedWithoutTheAddressOfTheOneBefore) {
  DeviceProcess device({"--drop-rate", "0.5", "--seed", "7"});
  client::CSyncClient client;
  client.Connect(device.EndpointUrl().c_str());
  bool servedThenDropped = false;
  HRESULT before = E_FAIL;
  for (int i = 0; i < 40 && !servedThenDropped; ++i) {
    std::uint8_t byte = 0;
    ULONG count = 1;
    const HRESULT read = client.Read(kQuendalNetId, kPort, kGroup, 3, &count, &byte);
    servedThenDropped = before == S_OK && read == E_REQUEST_FAILED;
    before = read;
  }
  ASSERT_TRUE(servedThenDropped) << device.Log();
  ASSERT_TRUE(device.LogCounts("played: drop", 1)) << device.Log();
  ASSERT_TRUE(device.LogShows({" Read 200 " + std::string(kQuendalNetId) + " 801 16416+3 1 "})) << device.Log();
  const std::string log = device.Log();
  for (std::size_t at = log.find("played: drop"); at != std::string::npos; at = log.find("played: drop", at + 1)) {
    const std::size_t start = log.rfind('\n', at) + 1;
    const std::string line = log.substr(start, log.find('\n', at) - start);
    EXPECT_NE(line.find(" - - "), std::string::npos) << line;
    EXPECT_EQ(line.find(kQuendalNetId), std::string::npos) << line;
  }
}

// A played write fault does not write: what the device answers is played instead.
TEST(PlayedFaultsDeviceTest, APlayedFaultLeavesTheMemoryAsItWas) {
  DeviceProcess device({"--fault-rate", "0.5", "--seed", "3", "--quiet"});
  client::CSyncClient client;
  client.Connect(device.EndpointUrl().c_str());
  int faults = 0, written = 0;
  for (std::uint8_t value = 1; value <= 40; ++value) {
    std::uint8_t before = 0;
    ULONG count = 1;
    // Reads may be played too: read until one is answered.
    HRESULT read = E_SERVICE_FAULT;
    for (int tries = 0; tries < 100 && read == E_SERVICE_FAULT; ++tries) {
      count = 1;
      read = client.Read(kQuendalNetId, kPort, kGroup, 0, &count, &before);
    }
    ASSERT_THAT(read, IsStatus(S_OK));
    const HRESULT write = client.Write(kQuendalNetId, kPort, kGroup, 0, 1, &value);
    std::uint8_t after = 0;
    read = E_SERVICE_FAULT;
    for (int tries = 0; tries < 100 && read == E_SERVICE_FAULT; ++tries) {
      count = 1;
      read = client.Read(kQuendalNetId, kPort, kGroup, 0, &count, &after);
    }
    ASSERT_THAT(read, IsStatus(S_OK));
    if (write == S_OK) {
      ++written;
      EXPECT_EQ(after, value);
    } else {
      ASSERT_THAT(write, IsStatus(E_FAIL));
      ++faults;
      EXPECT_EQ(after, before);
    }
  }
  EXPECT_GT(faults, 0);
  EXPECT_GT(written, 0);
}

// Two connections each wait the played latency at the same time on the device's single
// network thread: both are done in about one latency, not two.
TEST(PlayedFaultsDeviceTest, LatencyDelaysEachConnectionWithoutHoldingUpTheOthers) {
  constexpr auto kLatency = std::chrono::milliseconds(500);
  DeviceProcess device({"--latency-ms", std::to_string(kLatency.count()), "--threads", "1", "--quiet"});
  std::vector<Clock::duration> took(2);
  std::vector<HRESULT> statuses(2, E_FAIL);
  const Clock::time_point start = Clock::now();
  {
    std::vector<std::jthread> clients;
    for (int i = 0; i < 2; ++i) {
      clients.emplace_back([&, i] {
        client::CSyncClient client;
        client.Connect(device.EndpointUrl().c_str());
        const Clock::time_point begin = Clock::now();
        std::uint8_t value = 0;
        ULONG count = 1;
        statuses[i] = client.Read(kQuendalNetId, kPort, kGroup, 0, &count, &value);
        took[i] = Clock::now() - begin;
      });
    }
  }
  const Clock::duration both = Clock::now() - start;
  for (int i = 0; i < 2; ++i) {
    EXPECT_THAT(statuses[i], IsStatus(S_OK));
    EXPECT_GE(took[i], kLatency) << "each answer waits the latency";
  }
  EXPECT_LT(both, 2 * kLatency) << "one connection's wait does not hold up the other's";
}

}  // namespace
