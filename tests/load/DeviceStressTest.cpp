// quendal-device under stress, as a process: clients that leave while their answer is
// delayed, a log nobody reads, a client that goes on sending after its refusal, and slow
// bodies that together would hold more memory than the device allows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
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

std::string ReadRequest(const ServerProcess& device) {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><q1:Read "
      "xmlns:q1=\"http://velmar.example/message/\"><netId>1.2.3.4.1.1</netId><nPort>801</nPort>"
      "<indexGroup>7</indexGroup><indexOffset>0</indexOffset><cbLen>1</cbLen></q1:Read></soap:Body></soap:Envelope>";
  return testsupport::BuildPost(
      device.Path(), device.Port(),
      "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"http://velmar.example/action/VelmarSync.Read\"\r\n",
      body);
}

// The head of a POST whose body (of length bytes) is still to come.
std::string PostHead(const ServerProcess& device, std::size_t length) {
  return "POST " + device.Path() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(device.Port()) +
         "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Clients that send a request and leave during a played latency give their places up at
// once, not when the 20 s delays end: with every place taken by one of them, a new client
// is soon kept (its own answer waits the latency too) instead of being closed at once for
// want of a place. Some leave at once, some send the start of a next request first, which
// the device sees come before their leaving.
TEST(DeviceStressTest, AClientGoneDuringAPlayedLatencyFreesItsPlaceAtOnce) {
  for (const bool sendsMore : {false, true}) {
    SCOPED_TRACE(sendsMore ? "sends more, then leaves" : "leaves at once");
    constexpr int kCap = 4;
    DeviceProcess device({"--latency-ms", "20000", "--max-connections", std::to_string(kCap)});
    {
      std::vector<RawHttpClient> leaving;
      for (int i = 0; i < kCap; ++i) {
        leaving.emplace_back(device.Port());
        ASSERT_TRUE(leaving.back().Send(ReadRequest(device)));
      }
      if (sendsMore) {
        // Once the answers wait, more bytes come, and only later the leaving: the device
        // cannot read them before the answer, and must look for the leaving on its own.
        std::this_thread::sleep_for(100ms);
        for (RawHttpClient& client : leaving) ASSERT_TRUE(client.Send("POST "));
        std::this_thread::sleep_for(100ms);
      }
    }  // closed here, each in the middle of its delay
    const auto until = Clock::now() + 3s;
    bool kept = false;
    while (!kept && Clock::now() < until) {
      RawHttpClient next(device.Port());
      ASSERT_TRUE(next.Send(ReadRequest(device)));
      bool closed = false;
      next.ReadUntilClosed(300ms, &closed);
      kept = !closed;
    }
    EXPECT_TRUE(kept) << "no place came free for a new client:\n" << device.Log();
  }
}

// A client that stays is still answered after the delay, its next pipelined request too: the
// bytes it sends meanwhile are not taken for leaving.
TEST(DeviceStressTest, AClientThatSendsMoreDuringAPlayedLatencyIsAnswered) {
  DeviceProcess device({"--quiet", "--latency-ms", "200"});
  RawHttpClient client(device.Port());
  ASSERT_TRUE(client.Send(ReadRequest(device)));
  std::this_thread::sleep_for(50ms);  // the second request arrives while the first one's answer waits
  ASSERT_TRUE(client.Send(ReadRequest(device)));
  for (int i = 0; i < 2; ++i) {
    const RawResponse response = client.ReadResponse();
    EXPECT_EQ(response.status, 200) << "answer " << i << ": " << response.text;
  }
}

// After a refusal, what the client goes on sending is read and dropped for a second at
// most, and no more than a budget of bytes: then the device closes.
TEST(DeviceStressTest, ARefusedConnectionLingersBrieflyAndWithinAByteBudget) {
  DeviceProcess device({"--quiet"});
  RawHttpClient client(device.Port(), 200ms);
  ASSERT_TRUE(client.Send("POST " + device.Path() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(device.Port()) +
                          "\r\nTransfer-Encoding: chunked\r\n\r\n5;" + std::string(2000, 'e') + "\r\n"));
  ASSERT_EQ(client.ReadResponse().status, 400);
  const std::string block(64 * 1024, 'x');
  const auto start = Clock::now();
  std::size_t sent = 0;
  while (Clock::now() - start < 5s && client.Send(block)) sent += block.size();
  bool closed = false;
  client.ReadUntilClosed(3s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_LT(Clock::now() - start, 4s);
  // The budget, and what the sockets' buffers on both sides take in on their own.
  EXPECT_LT(sent, std::size_t{32} << 20);
}

// With 265539 bytes for all bodies in flight and one slow body of 200000 holding its share,
// what is left takes a body of exactly 65539 bytes, and a chunked body of 3 (which takes a
// read buffer of 65536 ahead of what has come); one byte more is refused with 503. Once the
// slow client is gone, its share is free again.
TEST(DeviceStressTest, TheBodiesInFlightShareOneBudget) {
  DeviceProcess device({"--quiet", "--body-memory", "265539"});
  RawHttpClient slow(device.Port());
  ASSERT_TRUE(slow.Send(PostHead(device, 200000) + "<x"));
  const auto statusFor = [&](const std::string& request) {
    RawHttpClient client(device.Port());
    return client.Exchange(request).status;
  };
  const auto fixed = [&](std::size_t length) { return PostHead(device, length) + std::string(length, 'x'); };
  const auto chunked = [&](const std::string& data) {
    return "POST " + device.Path() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(device.Port()) +
           "\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n" + std::to_string(data.size()) + "\r\n" +
           data + "\r\n0\r\n\r\n";
  };
  // The slow head may still be on its way: the first refusal shows that it holds its share.
  const auto until = Clock::now() + 3s;
  int over = 0;
  while (over != 503 && Clock::now() < until) over = statusFor(fixed(65540));
  ASSERT_EQ(over, 503);
  EXPECT_NE(statusFor(fixed(65539)), 503);
  EXPECT_NE(statusFor(chunked("<x/")), 503);
  EXPECT_EQ(statusFor(chunked("<x/>")), 503);
  {
    RawHttpClient client(device.Port());
    const RawResponse refused = client.Exchange(fixed(65540));
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.body.find("265539 bytes (--body-memory)"), std::string::npos) << refused.body;
  }
  slow.Close();
  int after = 503;
  const auto freed = Clock::now() + 3s;
  while (after == 503 && Clock::now() < freed) after = statusFor(fixed(265539));
  EXPECT_NE(after, 503);
  EXPECT_EQ(statusFor(fixed(265540)), 503) << "a body larger than the whole budget";
}

// The device with its stderr on a pipe that nobody reads (its stdout read for the port).
class DeviceWithUnreadLog {
 public:
  explicit DeviceWithUnreadLog(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    std::vector<std::string> all{testsupport::DevicePath(), "--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    m_err = err[0];
    std::string line;
    const auto until = Clock::now() + 10s;
    while (line.find('\n') == std::string::npos && Clock::now() < until) {
      pollfd fd{out[0], POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t n = read(out[0], chunk, sizeof chunk);
      if (n <= 0) break;
      line.append(chunk, static_cast<std::size_t>(n));
    }
    close(out[0]);
    const auto colon = line.rfind(':', line.find('/', line.find("://") + 3));
    m_port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
  }
  ~DeviceWithUnreadLog() {
    if (m_pid > 0 && m_status < 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    close(m_err);
  }
  DeviceWithUnreadLog(const DeviceWithUnreadLog&) = delete;
  DeviceWithUnreadLog& operator=(const DeviceWithUnreadLog&) = delete;

  int Port() const { return m_port; }
  int Log() const { return m_err; }
  // SIGTERM, then its exit status within the bound; -1 when it did not end.
  int Stop(std::chrono::milliseconds bound) {
    kill(m_pid, SIGTERM);
    const auto until = Clock::now() + bound;
    while (Clock::now() < until) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) return m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  int m_err = -1;
  int m_status = -1;
};

// Many more log lines than the pipe and the log's queue hold: every request is answered
// all the same, the lines that found the queue full are counted and the count is logged
// once the log is read, and SIGTERM ends the device while its stderr still blocks.
TEST(DeviceStressTest, ALogNobodyReadsNeverStopsTheDevice) {
  // Lines of about 300 bytes (the log shows 200 bytes of a target): 1.5 MB in all.
  constexpr int kRequests = 5000;
  DeviceWithUnreadLog device({});
  ASSERT_GT(device.Port(), 0);
  const std::string request = "GET /" + std::string(250, 'x') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  RawHttpClient client(device.Port(), 2000ms);
  int answered = 0;
  const auto until = Clock::now() + 20s;
  for (int i = 0; i < kRequests && Clock::now() < until; ++i) answered += client.Exchange(request).status == 404;
  ASSERT_EQ(answered, kRequests);

  // Read the log now: the lines written and the counts of those dropped make up every request.
  std::string log;
  const auto readUntil = Clock::now() + 10s;
  int quietRounds = 0;
  while (quietRounds < 5 && Clock::now() < readUntil) {
    pollfd fd{device.Log(), POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) {
      ++quietRounds;
      continue;
    }
    quietRounds = 0;
    char chunk[65536];
    const ssize_t n = read(device.Log(), chunk, sizeof chunk);
    if (n <= 0) break;
    log.append(chunk, static_cast<std::size_t>(n));
  }
  long long lines = 0, dropped = 0;
  for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = log.substr(at, end - at);
    if (const auto mark = line.find(" log lines dropped: stderr did not take them in time");
        mark != std::string::npos) {
      dropped += std::stoll(line.substr(0, mark));
    } else if (line.find(" GET ") != std::string::npos) {
      ++lines;
    }
  }
  EXPECT_GT(dropped, 0) << "the queue never filled";
  EXPECT_EQ(lines + dropped, kRequests);
  EXPECT_EQ(device.Stop(5s), 0);
}

// SIGTERM while the log still cannot be written: the device waits for it only briefly.
TEST(DeviceStressTest, AStopIsNotHeldUpByALogThatBlocks) {
  DeviceWithUnreadLog device({});
  ASSERT_GT(device.Port(), 0);
  const std::string request = "GET /VelmarWebService/VelmarWebService.dll?wsdl HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  RawHttpClient client(device.Port(), 2000ms);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(client.Exchange(request).status, 200) << "request " << i;
  EXPECT_EQ(device.Stop(5s), 0);
}

}  // namespace
