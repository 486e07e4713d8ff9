// quendal-cli's --retry and --retry-writes against a device that plays faults at a fixed seed,
// and a watch started before its device is there.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceProcess.h"
#include "RawHttp.h"

namespace {

using Args = std::vector<std::string>;
using testsupport::DeviceProcess;
using testsupport::ProcessResult;

ProcessResult RunCli(const Args& args) {
  return testsupport::RunProcess(QUENDAL_CLI_PATH, args, std::chrono::seconds(30));
}

// How a run of a few commands against one device went.
struct Runs {
  int failed = 0;         // exit status 1
  int retried = 0;        // runs that noted a retry on stderr
  int retriedFailed = 0;  // of the failed ones, those that had retried first
  std::string err;        // every run's stderr
};

Runs RunEach(const DeviceProcess& device, const Args& command, const Args& extra, int runs) {
  Runs result;
  for (int i = 0; i < runs; ++i) {
    Args args = command;
    args.insert(args.end(), {"--endpoint", device.EndpointUrl(), "--timeout", "5"});
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = RunCli(args);
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err;
    const bool retried = r.err.find("quendal-cli: retry ") != std::string::npos;
    result.failed += r.exitCode == 1;
    result.retried += retried;
    result.retriedFailed += r.exitCode == 1 && retried;
    result.err += r.err;
  }
  return result;
}

const Args kRead = {"read", "--type", "int", "--offset", "1"};
const Args kWrite = {"write", "--type", "int", "--offset", "1", "--value", "517"};

// Half the requests get a 503 or a closed connection: without retries some fail, with them
// none, each retry noted on stderr with its wait; a Write is repeated only when asked to.
TEST(CliRetryTest, BusyAndDroppedExchangesAreTriedAgain) {
  const DeviceProcess device({"--http-error-rate", "0.25", "--drop-rate", "0.25", "--seed", "3"});
  const Runs plain = RunEach(device, kRead, {}, 6);
  EXPECT_GT(plain.failed, 0) << "the seed played no fault: " << plain.err;
  EXPECT_EQ(plain.retried, 0) << plain.err;

  const Runs reads = RunEach(device, kRead, {"--retry", "100"}, 6);
  EXPECT_EQ(reads.failed, 0) << reads.err;
  EXPECT_GT(reads.retried, 0) << reads.err;
  EXPECT_TRUE(std::regex_search(reads.err, std::regex("quendal-cli: retry 1 of 100 in 100 ms after "))) << reads.err;

  // A Write that got a 503 or lost its answer may have been carried out: not sent again.
  const Runs writes = RunEach(device, kWrite, {"--retry", "8"}, 6);
  EXPECT_GT(writes.failed, 0) << writes.err;
  EXPECT_EQ(writes.retried, 0) << writes.err;

  const Runs repeated = RunEach(device, kWrite, {"--retry", "8", "--retry-writes"}, 6);
  EXPECT_EQ(repeated.failed, 0) << repeated.err;
  EXPECT_GT(repeated.retried, 0) << repeated.err;
}

// A SOAP fault is the device's answer: no retry turns it into a success.
TEST(CliRetryTest, AFaultIsNeverTriedAgain) {
  const DeviceProcess device({"--fault-rate", "0.5", "--seed", "3"});
  const Runs reads = RunEach(device, kRead, {"--retry", "5"}, 8);
  EXPECT_GT(reads.failed, 0) << reads.err;
  EXPECT_EQ(reads.retried, 0) << reads.err;
  EXPECT_NE(reads.err.find("E_SERVICE_FAULT"), std::string::npos) << reads.err;
}

// A watch whose device is not there: every sample fails with the status read gives a refused
// connection, and the summary has no latency, since nothing answered.
TEST(CliWatchWaitTest, AWatchOfADeviceThatIsDownCountsItsSamples) {
  const std::string dead = testsupport::DeadEndpointUrl();
  const ProcessResult r = RunCli({"watch", "--endpoint", dead, "--type", "int", "--offset", "1", "--interval", "0.01",
                                  "--count", "3", "--format", "jsonl"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  std::size_t lines = 0;
  for (std::size_t at = r.out.find("\"status\":\"SOAP_E_CONNECT_FAILED (0x80006010)\""); at != std::string::npos;
       at = r.out.find("\"status\":\"SOAP_E_CONNECT_FAILED (0x80006010)\"", at + 1))
    ++lines;
  EXPECT_EQ(lines, 3u) << r.out;
  EXPECT_NE(r.err.find("quendal-cli: watch: 3 samples, 0 changes, 3 failures, "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("quendal-cli: latency: none\n"), std::string::npos) << r.err;
}

// The watch is started first and the device powered afterwards: the watch waits with its
// back-off and then shows the device's values.
TEST(CliWatchWaitTest, AWatchStartedBeforeItsDeviceFindsItWhenItComes) {
  const std::string dead = testsupport::DeadEndpointUrl();
  const std::string port = dead.substr(dead.rfind(':') + 1, dead.find('/', dead.rfind(':')) - dead.rfind(':') - 1);
  std::unique_ptr<DeviceProcess> device;
  std::string startError;
  const ProcessResult r =
      testsupport::RunProcess(QUENDAL_CLI_PATH,
                              {"watch", "--endpoint", dead, "--type", "int", "--offset", "1", "--interval", "0.05",
                               "--count", "12", "--format", "jsonl"},
                              std::chrono::seconds(30), [&](pid_t, const ProcessResult& soFar) {
                                if (device || startError.size() || soFar.out.find("\"status\"") == std::string::npos)
                                  return;
                                try {
                                  device = std::make_unique<DeviceProcess>(Args{"--listen", "127.0.0.1:" + port});
                                } catch (const std::exception& e) {
                                  startError = e.what();
                                }
                              });
  ASSERT_EQ(startError, "");
  ASSERT_TRUE(device) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("^(\\{[^\\n]*\"status\"[^\\n]*\\n)+(\\{[^\\n]*\"value\":0\\}\\n)+$")))
      << r.out;
  EXPECT_NE(r.err.find("quendal-cli: watch: 12 samples, 0 changes, "), std::string::npos) << r.err;
}

}  // namespace
