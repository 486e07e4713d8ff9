// quendal-device under many connections at once: what idle connections cost, the connection
// cap, signals while it stops, and the memory block cap. Loopback only; every wait has a
// deadline and every loop a bound.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DeviceProcess.h"
#include "RawHttp.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::DeviceProcess;
using testsupport::RawHttpClient;
using testsupport::RawResponse;
using testsupport::ServerProcess;
using namespace std::chrono_literals;

const std::string kAction = "http://velmar.example/action/VelmarSync.";
const std::string kMessage = "http://velmar.example/message/";

std::string Envelope(const std::string& operation) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
         operation + "</soap:Body></soap:Envelope>";
}

std::string Address(unsigned group, unsigned offset) {
  return "<netId>127.0.0.1.1.1</netId><nPort>801</nPort><indexGroup>" + std::to_string(group) +
         "</indexGroup><indexOffset>" + std::to_string(offset) + "</indexOffset>";
}

std::string ReadRequest(const ServerProcess& device, unsigned group, unsigned count) {
  const std::string body = Envelope("<q1:Read xmlns:q1=\"" + kMessage + "\">" + Address(group, 0) + "<cbLen>" +
                                    std::to_string(count) + "</cbLen></q1:Read>");
  return testsupport::BuildPost(device.Path(), device.Port(),
                                "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"" + kAction + "Read\"\r\n",
                                body);
}

std::string WriteRequest(const ServerProcess& device, unsigned group, const std::string& base64) {
  const std::string body = Envelope("<q1:Write xmlns:q1=\"" + kMessage + "\">" + Address(group, 0) + "<pData>" +
                                    base64 + "</pData></q1:Write>");
  return testsupport::BuildPost(device.Path(), device.Port(),
                                "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"" + kAction + "Write\"\r\n",
                                body);
}

// Base64 text of `bytes` random bytes (a multiple of 3: no padding).
std::string RandomBase64(std::size_t bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(7);
  std::string text(bytes / 3 * 4, 'A');
  for (char& c : text) c = kAlphabet[random() % 64];
  return text;
}

// The resident set of a process, from /proc/<pid>/status; -1 when it cannot be read.
double ResidentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return -1;
}

// Raises this process's descriptor limit (and so its children's) to at least `wanted`;
// false when the hard limit does not allow it.
bool AllowDescriptors(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool Ok(const RawResponse& response) { return response.complete && response.status == 200; }

// Under AddressSanitizer the allocator holds freed memory back on purpose, and the sanitizers'
// own checks need descriptors: memory bounds and descriptor exhaustion say nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A thousand connections that each sent one Write of about 1 MB and wait: the device keeps
// their sockets and small buffers, not their requests. The bound is what 10,000 of them may
// cost at most (150 MiB), scaled to the thousand, above the device's size before them.
TEST(DeviceConnectionsTest, IdleConnectionsAfterLargeRequestsHoldNoneOfThem) {
  constexpr int kConnections = 1000;
  constexpr double kMiBPerIdleConnection = 150.0 / 10000;
  if (!AllowDescriptors(kConnections + 256)) GTEST_SKIP() << "the descriptor limit is below " << kConnections + 256;
  DeviceProcess device({"--quiet", "--memory-size", "1048576", "--idle-timeout-ms", "600000"});
  const std::string request = WriteRequest(device, 16416, RandomBase64(700 * 1024));
  ASSERT_GT(request.size(), 900u * 1024);
  {
    // The memory block comes into being with the first write; it is part of the device's size.
    RawHttpClient first(device.Port());
    ASSERT_TRUE(Ok(first.Exchange(request)));
  }
  std::this_thread::sleep_for(100ms);
  const double before = ResidentMiB(device.Pid());
  ASSERT_GT(before, 0);

  std::vector<RawHttpClient> idle;
  idle.reserve(kConnections);
  int failed = 0;
  const auto until = Clock::now() + 60s;
  for (int i = 0; i < kConnections && Clock::now() < until; ++i) {
    idle.emplace_back(device.Port());
    if (!Ok(idle.back().Exchange(request))) ++failed;
  }
  ASSERT_EQ(idle.size(), static_cast<std::size_t>(kConnections)) << "the writes took over a minute";
  EXPECT_EQ(failed, 0);
  std::this_thread::sleep_for(200ms);
  const double after = ResidentMiB(device.Pid());
  const double bound = before + kConnections * kMiBPerIdleConnection;
  if (!kSanitized) {
    EXPECT_LT(after, bound) << kConnections << " idle connections after ~1 MB Writes: " << before << " MiB before, "
                            << after << " MiB with them";
  }
  int open = 0;
  for (RawHttpClient& c : idle) open += c.PeerClosed() ? 0 : 1;
  EXPECT_EQ(open, kConnections) << "the device closed idle connections that were within every limit";
}

// More idle connections than the device may hold: each new one closes the one idle longest,
// and a Read on a new connection is answered at once.
struct CapRow {
  const char* name;
  std::vector<std::string> options;
  int descriptorLimit;  // the device's ulimit -n, 0: as inherited
  int cap;              // the connection cap the options come to
};

void PrintTo(const CapRow& row, std::ostream* out) { *out << row.name; }

class ConnectionCapTest : public testing::TestWithParam<CapRow> {};

TEST_P(ConnectionCapTest, ANewConnectionClosesTheLongestIdleOneAndIsServedAtOnce) {
  const CapRow& row = GetParam();
  const int idleCount = row.cap + row.cap / 2;
  ASSERT_TRUE(AllowDescriptors(static_cast<rlim_t>(idleCount + 256)));
  std::vector<std::string> args;
  std::string program = testsupport::DevicePath();
  if (row.descriptorLimit > 0) {
    args = {"-c", "ulimit -n " + std::to_string(row.descriptorLimit) + " && exec \"$0\" \"$@\"", program};
    program = "/bin/sh";
  }
  args.insert(args.end(), {"--listen", "127.0.0.1:0"});
  args.insert(args.end(), row.options.begin(), row.options.end());
  ServerProcess device(program, args);

  std::vector<RawHttpClient> idle;
  for (int i = 0; i < idleCount; ++i) {
    idle.emplace_back(device.Port(), 5000ms);
    // Apart by a little, so that which one is idle longest is clear.
    if (i < 4) std::this_thread::sleep_for(20ms);
  }
  const auto start = Clock::now();
  RawHttpClient reader(device.Port(), 5000ms);
  const RawResponse answer = reader.Exchange(ReadRequest(device, 16416, 4));
  const auto waited = Clock::now() - start;
  EXPECT_TRUE(Ok(answer)) << answer.text.substr(0, 200) << "\n" << device.Log().substr(0, 2000);
  EXPECT_LT(waited, 2s) << "the Read waited " << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                        << " ms";

  bool closed = false;
  idle.front().ReadUntilClosed(2000ms, &closed);
  EXPECT_TRUE(closed) << "the connection idle longest is still open";
  EXPECT_TRUE(Ok(idle.back().Exchange(ReadRequest(device, 16416, 4)))) << "the newest idle connection was closed";
  EXPECT_TRUE(device.LogShows(
      {"closed while idle: connection limit of " + std::to_string(row.cap) + " reached (--max-connections)"}))
      << device.Log().substr(0, 2000);
  EXPECT_FALSE(device.LogShows({"accept failed"}, 0ms)) << "the cap leaves descriptors for accepting";
}

INSTANTIATE_TEST_SUITE_P(Rows, ConnectionCapTest,
                         testing::Values(CapRow{"GivenCap", {"--max-connections", "40"}, 0, 40},
                                         // A descriptor limit of 128, less a reserve of a quarter of it.
                                         CapRow{"FromTheDescriptorLimit", {}, 128, 96}),
                         [](const testing::TestParamInfo<CapRow>& row) { return std::string(row.param.name); });

// A cap above what the descriptor limit allows: accepting fails for want of descriptors. The
// device frees the descriptor of the connection idle longest, tries again after a short wait,
// answers the Read promptly and says so in one log line, not one per failure.
TEST(DeviceConnectionsTest, AcceptsFailingForWantOfDescriptorsMakeRoomAndAreLoggedOnce) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' checks fail without descriptors";
  ASSERT_TRUE(AllowDescriptors(512));
  ServerProcess device("/bin/sh", {"-c", "ulimit -n 64 && exec \"$0\" \"$@\"", testsupport::DevicePath(), "--listen",
                                   "127.0.0.1:0", "--max-connections", "1000"});
  std::vector<RawHttpClient> idle;
  for (int i = 0; i < 100; ++i) idle.emplace_back(device.Port(), 5000ms);
  const auto start = Clock::now();
  RawHttpClient reader(device.Port(), 5000ms);
  const RawResponse answer = reader.Exchange(ReadRequest(device, 16416, 4));
  const auto waited = Clock::now() - start;
  EXPECT_TRUE(Ok(answer)) << answer.text.substr(0, 200) << "\n" << device.Log().substr(0, 2000);
  EXPECT_LT(waited, 3s) << "the Read waited " << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                        << " ms";
  ASSERT_TRUE(device.LogShows({"accept failed: Too many open files", "trying again"})) << device.Log().substr(0, 2000);
  const std::string log = device.Log();
  int lines = 0;
  for (std::size_t at = log.find("accept failed"); at != std::string::npos; at = log.find("accept failed", at + 1))
    ++lines;
  EXPECT_LE(lines, 1 + static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(waited).count()))
      << "at most one line a second:\n"
      << log.substr(0, 2000);
}

// A second SIGTERM while the device stops (here after the gap of the row) changes nothing:
// it stops with exit code 0.
struct SignalRow {
  const char* name;
  std::chrono::milliseconds gap;
};

void PrintTo(const SignalRow& row, std::ostream* out) { *out << row.name; }

class SecondSignalTest : public testing::TestWithParam<SignalRow> {};

TEST_P(SecondSignalTest, DoesNotEndTheDeviceWhileItStops) {
  constexpr int kConnections = 1000;
  if (!AllowDescriptors(kConnections + 256)) GTEST_SKIP() << "the descriptor limit is below " << kConnections + 256;
  DeviceProcess device({"--quiet"});
  std::vector<RawHttpClient> open;
  open.reserve(kConnections);
  for (int i = 0; i < kConnections; ++i) open.emplace_back(device.Port());
  // The device has taken every one of them in once it answers on the last.
  ASSERT_TRUE(Ok(open.back().Exchange(ReadRequest(device, 16416, 4))));

  kill(device.Pid(), SIGTERM);
  std::this_thread::sleep_for(GetParam().gap);
  kill(device.Pid(), SIGTERM);
  EXPECT_EQ(device.Stop(0), 0) << "0: exited cleanly; 143: ended by the second SIGTERM";
}

INSTANTIATE_TEST_SUITE_P(Rows, SecondSignalTest,
                         testing::Values(SignalRow{"AtOnce", 0ms}, SignalRow{"After1ms", 1ms},
                                         SignalRow{"After5ms", 5ms}, SignalRow{"After20ms", 20ms}),
                         [](const testing::TestParamInfo<SignalRow>& row) { return std::string(row.param.name); });

// Past --max-blocks a first write to another index group faults and says which limit it hit;
// the blocks there are stay writable.
TEST(DeviceConnectionsTest, AFirstWritePastTheBlockLimitFaultsNamingTheOption) {
  DeviceProcess device({"--max-blocks", "2"});
  RawHttpClient client(device.Port());
  const std::string data = "AQID";  // three bytes
  EXPECT_TRUE(Ok(client.Exchange(WriteRequest(device, 1, data))));
  EXPECT_TRUE(Ok(client.Exchange(WriteRequest(device, 2, data))));
  const RawResponse third = client.Exchange(WriteRequest(device, 3, data));
  EXPECT_EQ(third.status, 500);
  EXPECT_NE(third.body.find("memory block limit of 2 reached (--max-blocks)"), std::string::npos) << third.body;
  EXPECT_TRUE(Ok(client.Exchange(WriteRequest(device, 1, data)))) << "a block that exists took no write";
  // A Read of a group that was never written reads zeros and creates nothing.
  EXPECT_TRUE(Ok(client.Exchange(ReadRequest(device, 3, 3))));
}

}  // namespace
