// quendal-device --state as a process: a folder it cannot write to, a second device on the
// same file, SIGHUP, and a disk that takes no more (the file size limit stands in for it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceMemory.h"
#include "DeviceProcess.h"
#include "RawHttp.h"
#include "StateFile.h"

namespace {

using testsupport::DeviceProcess;
using testsupport::RawHttpClient;
using testsupport::RawResponse;
using testsupport::ServerProcess;
using namespace std::chrono_literals;

const std::string kAction = "http://velmar.example/action/VelmarSync.";

std::string WriteRequest(const ServerProcess& device, const std::string& base64) {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><q1:Write "
      "xmlns:q1=\"http://velmar.example/message/\"><netId>1.2.3.4.1.1</netId><nPort>801</nPort>"
      "<indexGroup>7</indexGroup><indexOffset>0</indexOffset><pData>" +
      base64 + "</pData></q1:Write></soap:Body></soap:Envelope>";
  return testsupport::BuildPost(device.Path(), device.Port(),
                                "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"" + kAction + "Write\"\r\n",
                                body);
}

device::MemoryLayout Layout() {
  device::MemoryLayout layout;
  layout.blockSize = 64;
  return layout;
}

class DeviceStateProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("quendal-state-process-" + std::to_string(::getpid()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_path = (m_dir / "memory.state").string();
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::vector<std::string> Args(const std::string& path, std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--memory-size", "64", "--state", path};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  std::filesystem::path m_dir;
  std::string m_path;
};

// /sys takes no new file, also from root: the device stops at start instead of answering
// writes it cannot keep.
TEST_F(DeviceStateProcessTest, AFolderItCannotWriteToStopsItAtStart) {
  const std::string path = "/sys/quendal-state-" + std::to_string(::getpid());
  const testsupport::ProcessResult run = testsupport::RunProcess(testsupport::DevicePath(), Args(path), 10s);
  EXPECT_EQ(run.exitCode, 2) << run.err;
  // Its lock file, made in the same folder, is the first thing it cannot make there.
  EXPECT_NE(
      run.err.find("quendal-device: cannot lock the state file " + path + " (" + path + ".lock): Permission denied"),
      std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("listening on"), std::string::npos);
}

TEST_F(DeviceStateProcessTest, ASecondDeviceOnTheSameFileRefusesToStart) {
  DeviceProcess first(Args(m_path, {"--quiet"}));
  const testsupport::ProcessResult second = testsupport::RunProcess(testsupport::DevicePath(), Args(m_path), 10s);
  EXPECT_EQ(second.exitCode, 2) << second.err;
  EXPECT_NE(second.err.find("the state file " + m_path + " is in use by another device (process " +
                            std::to_string(first.Pid()) + ")"),
            std::string::npos)
      << second.err;
  // The first one is not disturbed, and after it the file is free again.
  RawHttpClient client(first.Port());
  EXPECT_EQ(client.Exchange(WriteRequest(first, "AQID")).status, 200);
  EXPECT_EQ(first.Stop(), 0);
  DeviceProcess next(Args(m_path, {"--quiet"}));
  EXPECT_EQ(next.Stop(), 0);
}

// A closed terminal stops the device as SIGTERM does: the write not saved yet is kept.
TEST_F(DeviceStateProcessTest, SighupSavesAndEndsCleanly) {
  DeviceProcess device(Args(m_path, {"--quiet", "--state-interval-ms", "3600000"}));
  RawHttpClient client(device.Port());
  ASSERT_EQ(client.Exchange(WriteRequest(device, "AQID")).status, 200);
  EXPECT_EQ(device.Stop(SIGHUP), 0);
  const std::vector<device::MemoryBlock> saved = device::LoadState(m_path, Layout());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(std::string(saved[0].bytes.data(), 3), "\x01\x02\x03");
}

// With the file size limit below what the state needs after a first block, that save fails:
// the writes after it are refused with the reason, and the stop, unable to save, says so.
TEST_F(DeviceStateProcessTest, AWriteThatCannotBeSavedIsNotAcknowledged) {
  std::vector<std::string> args = Args(m_path, {"--state-interval-ms", "10"});
  args.insert(args.begin(), {"--fsize=100", testsupport::DevicePath()});
  ServerProcess device("/usr/bin/prlimit", args);
  RawHttpClient client(device.Port());
  // The empty state (24 bytes) fits; one of a 64-byte block does not.
  ASSERT_EQ(client.Exchange(WriteRequest(device, "AQID")).status, 200);
  ASSERT_TRUE(device.LogShows({"state not saved, writes are refused until it is", "File too large"}, 5s))
      << device.Log();
  const RawResponse refused = client.Exchange(WriteRequest(device, "BAUG"));
  EXPECT_EQ(refused.status, 500);
  EXPECT_NE(refused.body.find("write not taken: the state cannot be saved: cannot write the state file"),
            std::string::npos)
      << refused.body;
  EXPECT_EQ(device.Stop(), 1);
  EXPECT_TRUE(device::LoadState(m_path, Layout()).empty()) << "the file holds the last state saved";
}

}  // namespace
