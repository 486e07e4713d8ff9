// quendal-device --state: the memory survives a restart, a kill in the middle of a stream of
// writes leaves a whole earlier state, and a damaged file stops the device at start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ComTypes.h"
#include "DeviceProcess.h"
#include "QuendalSettings.h"
#include "StatusMatcher.h"
#include "SyncClient.h"

namespace {

using testsupport::IsStatus;
using Clock = std::chrono::steady_clock;
using testsupport::DeviceProcess;

constexpr ULONG kPort = 801;
constexpr ULONG kGroup = 16416;
constexpr ULONG kLength = 200;  // each write sets this many bytes, all to one counter

// Each test gets a state file path with no file behind it, and starts a device twice on that path:
// once to write the file, once to see what a new process makes of it. The first device sits in an
// inner block, so that it is gone before the second start.
class StateFileDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    m_dir = std::filesystem::temp_directory_path() / ("quendal-state-e2e-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    m_path = (m_dir / "memory.state").string();
    // create_directories accepts a directory that is already there, so a file left in it by an
    // earlier run with the same process id has to go.
    std::filesystem::remove(m_path);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::vector<std::string> Args(std::vector<std::string> more = {}) const {
    // The save interval of 20 ms is short against the 400 ms of writing in the kill test, which
    // needs at least one save before the kill.
    std::vector<std::string> args{"--memory-size", "1024", "--state", m_path, "--state-interval-ms", "20", "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  static std::vector<std::uint8_t> ReadBlock(const DeviceProcess& device) {
    client::CSyncClient client;
    client.Connect(device.EndpointUrl().c_str());
    std::vector<std::uint8_t> bytes(kLength, 0xEE);
    ULONG count = kLength;
    // The client is new for each call, so the read does not depend on a connection to a device
    // that has since stopped.
    EXPECT_THAT(client.Read(kQuendalNetId, kPort, kGroup, 0, &count, bytes.data()), IsStatus(S_OK));
    EXPECT_EQ(count, kLength);
    return bytes;
  }

  std::filesystem::path m_dir;
  std::string m_path;
};

TEST_F(StateFileDeviceTest, TheMemorySurvivesACleanStop) {
  {
    DeviceProcess device(Args());
    EXPECT_EQ(ReadBlock(device), std::vector<std::uint8_t>(kLength, 0)) << "no file: an empty memory";
    client::CSyncClient client;
    client.Connect(device.EndpointUrl().c_str());
    const std::vector<std::uint8_t> bytes(kLength, 77);
    ASSERT_THAT(client.Write(kQuendalNetId, kPort, kGroup, 0, kLength, bytes.data()), IsStatus(S_OK));
    // Stopped by hand and not left to the destructor, so that the exit status of the clean stop is
    // checked too.
    EXPECT_EQ(device.Stop(SIGTERM), 0);
  }
  DeviceProcess restarted(Args());
  EXPECT_EQ(ReadBlock(restarted), std::vector<std::uint8_t>(kLength, 77));
}

// Each write sets all kLength bytes to its number in one request; the device is killed
// while they arrive. What comes back holds one write's bytes whole, never two writes mixed.
TEST_F(StateFileDeviceTest, AKillDuringWritesLeavesAWholeEarlierState) {
  std::uint8_t last = 0;
  {
    DeviceProcess device(Args());
    client::CSyncClient client;
    client.Connect(device.EndpointUrl().c_str());
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(400);
    // The clock normally ends the loop; the count only bounds it.
    for (int i = 1; i <= 100000 && Clock::now() < end; ++i) {
      // The values run from 1 to 255 and start again at 1 (i = 254 gives 255, i = 255 gives 1).
      // Zero is left out because it is what an empty memory reads as.
      const std::vector<std::uint8_t> bytes(kLength, static_cast<std::uint8_t>(i % 255 + 1));
      ASSERT_THAT(client.Write(kQuendalNetId, kPort, kGroup, 0, kLength, bytes.data()), IsStatus(S_OK));
      last = bytes[0];
    }
    // A process ended by a signal is reported as 128 plus its number, here 137.
    EXPECT_EQ(device.Stop(SIGKILL), 128 + SIGKILL);
  }
  ASSERT_NE(last, 0);
  DeviceProcess restarted(Args());
  const std::vector<std::uint8_t> bytes = ReadBlock(restarted);
  // Which write comes back depends on when the last save was, so the test asks only for a value
  // other than 0 and not for the last one written.
  EXPECT_NE(bytes[0], 0) << "a state was saved while the writes arrived";
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(kLength, bytes[0])) << "one write's bytes, whole";
}

TEST_F(StateFileDeviceTest, ADamagedOrTruncatedFileStopsTheDeviceAtStart) {
  {
    DeviceProcess device(Args());
    client::CSyncClient client;
    client.Connect(device.EndpointUrl().c_str());
    const std::vector<std::uint8_t> bytes(kLength, 5);
    ASSERT_THAT(client.Write(kQuendalNetId, kPort, kGroup, 0, kLength, bytes.data()), IsStatus(S_OK));
    ASSERT_EQ(device.Stop(SIGTERM), 0);
  }
  const auto size = std::filesystem::file_size(m_path);
  const std::string program = testsupport::DevicePath();
  // One missing byte is the smallest truncation there is.
  std::filesystem::resize_file(m_path, size - 1);
  // This start is meant to fail, so it is run as a plain process whose exit code and output can be
  // examined. The arguments from Args() are those of the run that wrote the file.
  const testsupport::ProcessResult truncated = testsupport::RunProcess(program, Args({"--listen", "127.0.0.1:0"}));
  EXPECT_EQ(truncated.exitCode, 2);
  EXPECT_NE(truncated.err.find("the state file " + m_path + " is not usable"), std::string::npos) << truncated.err;
  EXPECT_EQ(truncated.out, "") << "it never listened";
}

}  // namespace
