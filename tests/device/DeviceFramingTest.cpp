// The device answers the same bytes whether a request comes whole in one read (parsed from
// the read buffer at once) or in pieces (read on by Beast's asynchronous reads): kept-alive,
// pipelined, chunked, Expect: 100-continue and refused requests alike.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "DeviceProcess.h"
#include "RawHttp.h"
#include "SoapHandler.h"
#include "SoapRequests.h"
#include "TestCertificates.h"
#include "WireBase64.h"

namespace {

using namespace devicetest;
using testsupport::DeviceProcess;
using testsupport::RawHttpClient;
using namespace std::chrono_literals;

// Long enough for the device to have read what came before on its own.
constexpr auto kPause = 30ms;

struct FramingRow {
  const char* name;
  std::string (*bytes)(const std::string& path, int port);
  int firstStatus;
};

std::string Post(const std::string& path, int port, const std::string& body, const std::string& extra = "") {
  return testsupport::BuildPost(path, port, "Content-Type: text/xml\r\nSOAPAction: \"\"\r\n" + extra, body);
}

std::string Chunked(const std::string& path, const std::string& body) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  return "POST " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nSOAPAction: \"\"\r\nTransfer-Encoding: "
         "chunked\r\nConnection: close\r\n\r\n" +
         size + "\r\n" + body + "\r\n0\r\n\r\n";
}

const FramingRow kRows[] = {
    {"OneRead",
     [](const std::string& path, int port) {
       return Post(path, port, ReadBody("framing", "801", "9", "0", "4"), "Connection: close\r\n");
     },
     200},
    {"PipelinedWriteReadAndWsdl",
     [](const std::string& path, int port) {
       return Post(path, port, WriteBody("framing", "801", "9", "8", device::EncodeBase64("abcd"))) +
              Post(path, port, ReadBody("framing", "801", "9", "8", "4")) + "GET " + path +
              "?wsdl HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
     },
     200},
    {"EmptyLineBefore",
     [](const std::string& path, int port) {
       return "\r\n" + Post(path, port, ReadBody("framing", "801", "9", "0", "2"), "Connection: close\r\n");
     },
     200},
    {"ExpectContinueWithTheBody",
     [](const std::string& path, int port) {
       return Post(path, port, ReadBody("framing", "801", "9", "0", "1"),
                   "Expect: 100-continue\r\nConnection: close\r\n");
     },
     100},
    {"ChunkedBody",
     [](const std::string& path, int) { return Chunked(path, ReadBody("framing", "801", "9", "0", "3")); }, 200},
    {"FaultThenRead",
     [](const std::string& path, int port) {
       return Post(path, port, ReadBody("framing", "802", "9", "0", "1")) +
              Post(path, port, ReadBody("framing", "801", "9", "0", "1"), "Connection: close\r\n");
     },
     500},
    {"NotHttp", [](const std::string&, int) { return std::string("NOT HTTP AT ALL\r\n\r\n"); }, 400},
    {"BadLengthAfterAGoodOne",
     [](const std::string& path, int port) {
       return Post(path, port, ReadBody("framing", "801", "9", "0", "1")) + "POST " + path +
              " HTTP/1.1\r\nHost: x\r\nContent-Length: banana\r\n\r\n";
     },
     200},
    {"HeadOverTheLimit",
     [](const std::string& path, int) {
       return "GET " + path + " HTTP/1.1\r\nHost: x\r\nX: " + std::string(20000, 'x') + "\r\n\r\n";
     },
     431},
    {"TargetOverTheLimit",
     [](const std::string& path, int) {
       return "GET " + path + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n";
     },
     414},
    {"BodyOverTheLimit",
     [](const std::string& path, int) {
       return "POST " + path +
              " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(device::kMaxRequestBodyBytes + 1) +
              "\r\n\r\n";
     },
     413},
    {"LengthAndChunked",
     [](const std::string& path, int) {
       return "POST " + path +
              " HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n";
     },
     400},
};

// The bytes of one connection, sent cut at the given places with a pause between pieces;
// what the device wrote until it closed (at most 5 s).
using ExchangeFunction = std::string (*)(const std::string& bytes, const std::vector<std::size_t>& cuts);

// Sends the row's bytes whole and then cut four ways; every answer must be the whole one's.
void ExpectTheSameWholeAndInPieces(const FramingRow& row, const DeviceProcess& device, ExchangeFunction exchange) {
  const std::string bytes = row.bytes(device.Path(), device.Port());
  const std::string whole = exchange(bytes, {});
  ASSERT_EQ(testsupport::StatusOf(whole), row.firstStatus) << whole.substr(0, 300);
  const std::size_t headEnd = bytes.find("\r\n\r\n");
  const std::vector<std::vector<std::size_t>> splits = {
      {5},                                   // within the request line
      {headEnd + 2},                         // within the blank line that ends the head
      {headEnd + 4},                         // the head, then the body
      {headEnd + 4 + 10, bytes.size() - 3},  // into the body, and just before the end
  };
  for (const auto& cuts : splits) {
    EXPECT_EQ(exchange(bytes, cuts), whole) << "cut at " << cuts.front();
  }
}

// The pieces of bytes between the cuts, in order (cuts outside the bytes or not increasing are
// passed over).
std::vector<std::string_view> Pieces(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    if (cut <= from || cut >= bytes.size()) continue;
    pieces.push_back(bytes.substr(from, cut - from));
    from = cut;
  }
  pieces.push_back(bytes.substr(from));
  return pieces;
}

std::string PlainExchange(int port, const std::string& bytes, const std::vector<std::size_t>& cuts) {
  RawHttpClient socket(port);
  EXPECT_TRUE(socket.IsOpen());
  const std::vector<std::string_view> pieces = Pieces(bytes, cuts);
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_TRUE(socket.Send(pieces[i]));
    std::this_thread::sleep_for(kPause);
  }
  // A refused request may be answered and closed before the rest of it is sent.
  socket.Send(pieces.back());
  bool closed = false;
  std::string answer = socket.ReadUntilClosed(5s, &closed);
  EXPECT_TRUE(closed) << answer;
  return answer;
}

std::string TlsExchange(int port, const std::string& caFile, const std::string& bytes,
                        const std::vector<std::size_t>& cuts) {
  std::string answer;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  EXPECT_EQ(SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr), 1);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || SSL_set_fd(ssl.get(), fd) != 1 ||
      SSL_connect(ssl.get()) != 1) {
    ADD_FAILURE() << "no TLS connection to the device";
    close(fd);
    return answer;
  }
  const std::vector<std::string_view> pieces = Pieces(bytes, cuts);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const int sent = SSL_write(ssl.get(), pieces[i].data(), static_cast<int>(pieces[i].size()));
    if (i + 1 == pieces.size()) break;  // a refused request may be closed before its rest
    EXPECT_EQ(sent, static_cast<int>(pieces[i].size()));
    std::this_thread::sleep_for(kPause);
  }
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  char chunk[16384];
  bool closed = false;
  while (std::chrono::steady_clock::now() < deadline) {
    const int got = SSL_read(ssl.get(), chunk, sizeof chunk);
    if (got <= 0) {
      closed = SSL_get_error(ssl.get(), got) == SSL_ERROR_ZERO_RETURN || errno != EAGAIN;
      break;
    }
    answer.append(chunk, static_cast<std::size_t>(got));
  }
  EXPECT_TRUE(closed) << answer;
  close(fd);
  return answer;
}

class DeviceFraming : public testing::TestWithParam<FramingRow> {
 protected:
  static void SetUpTestSuite() { s_device = std::make_unique<DeviceProcess>(); }
  static void TearDownTestSuite() { s_device.reset(); }

  static std::string Exchange(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    return PlainExchange(s_device->Port(), bytes, cuts);
  }

  static std::unique_ptr<DeviceProcess> s_device;
};
std::unique_ptr<DeviceProcess> DeviceFraming::s_device;

TEST_P(DeviceFraming, AnswersTheSameWholeAndInPieces) {
  ExpectTheSameWholeAndInPieces(GetParam(), *s_device, Exchange);
}

INSTANTIATE_TEST_SUITE_P(Rows, DeviceFraming, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<FramingRow>& row) { return std::string(row.param.name); });

// The same over https: a request whole in one TLS record is read without waiting and parsed
// from the buffer; in pieces it comes through the asynchronous reads.
class DeviceFramingTls : public testing::TestWithParam<FramingRow> {
 protected:
  static void SetUpTestSuite() {
    // A refused request's rest may go to a connection the device has closed.
    std::signal(SIGPIPE, SIG_IGN);
    s_certificates = std::make_unique<testsupport::TestCertificates>();
    s_device = std::make_unique<DeviceProcess>(std::vector<std::string>{"--tls-cert", s_certificates->Server().cert,
                                                                        "--tls-key", s_certificates->Server().key});
  }
  static void TearDownTestSuite() {
    s_device.reset();
    s_certificates.reset();
  }

  static std::string Exchange(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    return TlsExchange(s_device->Port(), s_certificates->CaFile(), bytes, cuts);
  }

  static std::unique_ptr<testsupport::TestCertificates> s_certificates;
  static std::unique_ptr<DeviceProcess> s_device;
};
std::unique_ptr<testsupport::TestCertificates> DeviceFramingTls::s_certificates;
std::unique_ptr<DeviceProcess> DeviceFramingTls::s_device;

TEST_P(DeviceFramingTls, AnswersTheSameWholeAndInPieces) {
  ExpectTheSameWholeAndInPieces(GetParam(), *s_device, Exchange);
}

INSTANTIATE_TEST_SUITE_P(Rows, DeviceFramingTls, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<FramingRow>& row) { return std::string(row.param.name); });

// A Write, then on the same kept-alive connection a Read of what it wrote; and where the Read
// starts.
std::string WriteThenRead(const std::string& path, int port, std::size_t* readStart) {
  const std::string write = Post(path, port, WriteBody("framing", "801", "10", "2", device::EncodeBase64("next")));
  *readStart = write.size();
  return write + Post(path, port, ReadBody("framing", "801", "10", "0", "8"), "Connection: close\r\n");
}

// The next request of a kept-alive connection is answered alike whether it came with the one
// before (parsed from the buffer), while that one's answer was still delayed (waiting in the
// socket, read at once when the answer is out) or after the answer (seen by the idle wait).
TEST(DeviceNextRequest, AnsweredAlikeFromTheBufferTheSocketAndTheIdleWait) {
  std::signal(SIGPIPE, SIG_IGN);
  const testsupport::TestCertificates certificates;
  for (const bool overTls : {false, true}) {
    SCOPED_TRACE(overTls ? "https" : "http");
    std::vector<std::string> args;
    if (overTls) args = {"--tls-cert", certificates.Server().cert, "--tls-key", certificates.Server().key};
    const DeviceProcess prompt(args);
    // Far longer than the pause between the two requests: the Read is in the socket before
    // the Write's answer goes out.
    args.insert(args.end(), {"--latency-ms", "150"});
    const DeviceProcess delayed(args);
    auto exchange = [&](const DeviceProcess& device, bool cut) {
      std::size_t readStart = 0;
      const std::string bytes = WriteThenRead(device.Path(), device.Port(), &readStart);
      const std::vector<std::size_t> cuts = cut ? std::vector<std::size_t>{readStart} : std::vector<std::size_t>{};
      return overTls ? TlsExchange(device.Port(), certificates.CaFile(), bytes, cuts)
                     : PlainExchange(device.Port(), bytes, cuts);
    };
    const std::string whole = exchange(prompt, false);
    const std::string readAnswer = "<ppData>" + device::EncodeBase64(std::string("\0\0next\0\0", 8)) + "</ppData>";
    ASSERT_NE(whole.find(readAnswer), std::string::npos) << whole;
    ASSERT_EQ(whole.find("HTTP/1.1 200"), 0u) << whole;
    ASSERT_NE(whole.find("HTTP/1.1 200", 1), std::string::npos) << whole;
    EXPECT_EQ(exchange(prompt, true), whole) << "after the answer";
    EXPECT_EQ(exchange(delayed, false), whole) << "with the Write, delayed";
    EXPECT_EQ(exchange(delayed, true), whole) << "while the Write's answer was delayed";
  }
}

// A request read at once after the answer before counts its connection busy: a new
// connection beyond the cap closes one that is idle, not it.
TEST(DeviceNextRequest, ReadAtOnceCountsTheConnectionBusy) {
  const DeviceProcess device({"--max-connections", "2", "--latency-ms", "300"});
  std::size_t readStart = 0;
  const std::string bytes = WriteThenRead(device.Path(), device.Port(), &readStart);
  RawHttpClient busy(device.Port());
  ASSERT_TRUE(busy.Send(std::string_view(bytes).substr(0, readStart)));
  std::this_thread::sleep_for(100ms);
  // In the socket before the Write's answer goes out.
  ASSERT_TRUE(busy.Send(std::string_view(bytes).substr(readStart)));
  ASSERT_EQ(busy.ReadResponse().status, 200);
  // Idle after the first connection fell idle between its two requests.
  RawHttpClient idle(device.Port());
  ASSERT_TRUE(idle.IsOpen());
  std::this_thread::sleep_for(50ms);
  RawHttpClient beyond(device.Port());
  ASSERT_TRUE(beyond.IsOpen());
  bool closed = false;
  idle.ReadUntilClosed(2s, &closed);
  EXPECT_TRUE(closed) << "the idle connection is still open";
  const std::string answer = busy.ReadUntilClosed(5s, &closed);
  EXPECT_EQ(testsupport::StatusOf(answer), 200) << answer.substr(0, 300);
}

}  // namespace
