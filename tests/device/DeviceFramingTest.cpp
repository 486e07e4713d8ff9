// The device answers the same bytes whether a request comes whole in one read (parsed from
// the read buffer at once) or in pieces (read on by Beast's asynchronous reads): kept-alive,
// pipelined, chunked, Expect: 100-continue and refused requests alike.
#include <gtest/gtest.h>

#include <chrono>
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

class DeviceFraming : public testing::TestWithParam<FramingRow> {
 protected:
  static void SetUpTestSuite() { s_device = std::make_unique<DeviceProcess>(); }
  static void TearDownTestSuite() { s_device.reset(); }

  // Sends bytes cut at the given places, pausing between pieces, and reads until the device
  // closes (at most 5 s).
  static std::string Exchange(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    RawHttpClient socket(s_device->Port());
    EXPECT_TRUE(socket.IsOpen());
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
      if (cut <= from || cut >= bytes.size()) continue;
      EXPECT_TRUE(socket.Send(std::string_view(bytes).substr(from, cut - from)));
      std::this_thread::sleep_for(kPause);
      from = cut;
    }
    // A refused request may be answered and closed before the rest of it is sent.
    socket.Send(std::string_view(bytes).substr(from));
    bool closed = false;
    std::string answer = socket.ReadUntilClosed(5s, &closed);
    EXPECT_TRUE(closed) << answer;
    return answer;
  }

  static std::unique_ptr<DeviceProcess> s_device;
};
std::unique_ptr<DeviceProcess> DeviceFraming::s_device;

TEST_P(DeviceFraming, AnswersTheSameWholeAndInPieces) {
  const FramingRow& row = GetParam();
  const std::string path = s_device->Path();
  const std::string bytes = row.bytes(path, s_device->Port());
  const std::string whole = Exchange(bytes, {});
  ASSERT_EQ(testsupport::StatusOf(whole), row.firstStatus) << whole.substr(0, 300);
  const std::size_t headEnd = bytes.find("\r\n\r\n");
  const std::vector<std::vector<std::size_t>> splits = {
      {5},                                   // within the request line
      {headEnd + 2},                         // within the blank line that ends the head
      {headEnd + 4},                         // the head, then the body
      {headEnd + 4 + 10, bytes.size() - 3},  // into the body, and just before the end
  };
  for (const auto& cuts : splits) {
    EXPECT_EQ(Exchange(bytes, cuts), whole) << "cut at " << cuts.front();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DeviceFraming, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<FramingRow>& row) { return std::string(row.param.name); });

}  // namespace
