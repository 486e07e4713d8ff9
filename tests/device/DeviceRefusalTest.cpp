// quendal-device over loopback refuses what a strict SOAP 1.1 service refuses, so that
// clients tested against it meet the same answers, and no client can grow it without bound:
// chunk lines over their limits, framing that could smuggle a second request, requests a web
// page could send, and malformed HTTP. Every refused request is shown to have written nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CurlSession.h"
#include "DeviceProcess.h"
#include "RawHttp.h"
#include "SoapRequests.h"
#include "WireBase64.h"

namespace {

using namespace devicetest;
using testsupport::DeviceProcess;
using testsupport::RawHttpClient;
using namespace std::chrono_literals;

const std::string kSmuggled = "SMUGGLED";

// The peak resident memory of a process in KiB, 0 when it cannot be read.
long PeakRssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

// One device for the tables: each row writes at its own offset, so rows do not see each
// other's writes.
class DeviceRefusals {
 protected:
  static void StartDevice() {
    if (!s_device) s_device = std::make_unique<DeviceProcess>();
  }
  static std::string Path() { return s_device->Path(); }
  static int Port() { return s_device->Port(); }

  // A Write of kSmuggled at offset as a whole request, ready to send.
  static std::string WriteRequest(int offset,
                                  const std::string& headers = "Content-Type: text/xml\r\nSOAPAction: \"\"\r\n") {
    return testsupport::BuildPost(
        Path(), Port(), headers,
        WriteBody("refusal", "801", "5", std::to_string(offset), device::EncodeBase64(kSmuggled)));
  }
  // What the memory holds at offset, read by a well-behaved client.
  static std::string ReadBack(int offset) {
    CurlSession session;
    const HttpResult result =
        session.Perform("POST", s_device->EndpointUrl(),
                        ReadBody("refusal", "801", "5", std::to_string(offset), std::to_string(kSmuggled.size())));
    EXPECT_EQ(result.status, 200) << result.error << result.body;
    return device::DecodeBase64(ElementText(result.body, "ppData")).value_or("<not base64>");
  }
  // Sends request on a new connection and reads until the device closes it (at most 5 s).
  static std::string Exchange(const std::string& request, bool* closed) {
    RawHttpClient socket(Port());
    EXPECT_TRUE(socket.IsOpen());
    EXPECT_TRUE(socket.Send(request));
    return socket.ReadUntilClosed(5s, closed);
  }

  static std::unique_ptr<DeviceProcess> s_device;
};
std::unique_ptr<DeviceProcess> DeviceRefusals::s_device;

// A request whose framing hides a second one, a Write, in what it sends as its body.
struct SmugglingRow {
  const char* name;
  std::string framing;  // header lines that frame the body
  std::vector<int> statuses;
  int offset;
};
void PrintTo(const SmugglingRow& row, std::ostream* os) { *os << row.name; }

class DeviceSmuggling : public DeviceRefusals, public testing::TestWithParam<SmugglingRow> {
 protected:
  static void SetUpTestSuite() { StartDevice(); }
};

TEST_P(DeviceSmuggling, RefusesTheFramingAndNeverRunsWhatFollows) {
  const SmugglingRow& row = GetParam();
  const std::string request = "POST " + Path() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n" +
                              "SOAPAction: \"\"\r\n" + row.framing + "\r\n" + WriteRequest(row.offset);
  bool closed = false;
  const std::string answer = Exchange(request, &closed);
  EXPECT_TRUE(closed) << "the connection stayed open after refused framing";
  const int status = testsupport::StatusOf(answer);
  EXPECT_NE(std::find(row.statuses.begin(), row.statuses.end(), status), row.statuses.end()) << answer;
  EXPECT_EQ(answer.find("WriteResponse"), std::string::npos) << "the hidden Write was answered:\n" << answer;
  EXPECT_EQ(ReadBack(row.offset), std::string(kSmuggled.size(), '\0')) << "the hidden Write landed";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceSmuggling,
    testing::Values(
        SmugglingRow{"UnknownCoding", "Transfer-Encoding: xchunked\r\n", {501}, 0},
        SmugglingRow{"ChunkedNotLast", "Transfer-Encoding: chunked, gzip\r\n", {400}, 8},
        SmugglingRow{"Identity", "Transfer-Encoding: identity\r\n", {501}, 16},
        SmugglingRow{"GzipUnderChunked", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", {501}, 24},
        SmugglingRow{"EmptyTransferEncoding", "Transfer-Encoding: ,\r\n", {400}, 32},
        SmugglingRow{
            "UnknownCodingThenContentLength", "Transfer-Encoding: xchunked\r\nContent-Length: 0\r\n", {400}, 40},
        SmugglingRow{"ContentLengthThenChunked", "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n", {400}, 48},
        SmugglingRow{"ChunkedThenContentLength", "Transfer-Encoding: chunked\r\nContent-Length: 0\r\n", {400}, 56},
        SmugglingRow{"TwoDifferingContentLengths", "Content-Length: 0\r\nContent-Length: 5\r\n", {400}, 64},
        SmugglingRow{"ContentLengthList", "Content-Length: 0, 5\r\n", {400}, 72}),
    [](const testing::TestParamInfo<SmugglingRow>& row) { return std::string(row.param.name); });

// What a page in a browser, or a client that is not a SOAP 1.1 client, sends.
struct BrowserRow {
  const char* name;
  std::string headers;  // each "Name: value\r\n"
  int status;
  std::string inBody;
  int offset;
};
void PrintTo(const BrowserRow& row, std::ostream* os) { *os << row.name; }

class DeviceSoapOnly : public DeviceRefusals, public testing::TestWithParam<BrowserRow> {
 protected:
  static void SetUpTestSuite() { StartDevice(); }
};

TEST_P(DeviceSoapOnly, WritesOnlyForASoapRequestOfItsOwnOrigin) {
  const BrowserRow& row = GetParam();
  std::string headers = row.headers;
  const std::string own = "http://127.0.0.1:" + std::to_string(Port());
  if (const auto at = headers.find("{own}"); at != std::string::npos) headers.replace(at, 5, own);
  RawHttpClient socket(Port());
  const testsupport::RawResponse answer = socket.Exchange(WriteRequest(row.offset, headers));
  EXPECT_EQ(answer.status, row.status) << answer.text;
  EXPECT_NE(answer.body.find(row.inBody), std::string::npos) << answer.text;
  const bool landed = ReadBack(row.offset) == kSmuggled;
  EXPECT_EQ(landed, row.status == 200);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceSoapOnly,
    testing::Values(BrowserRow{"SoapRequest", "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"\"\r\n", 200,
                               "WriteResponse", 100},
                    BrowserRow{"FromItsOwnOrigin", "Content-Type: text/xml\r\nSOAPAction: \"\"\r\nOrigin: {own}\r\n",
                               200, "WriteResponse", 108},
                    BrowserRow{
                        "BrowserSimpleRequest",
                        "Content-Type: text/plain\r\nOrigin: http://evil.example\r\nReferer: http://evil.example/\r\n",
                        403, "web origin http://evil.example", 116},
                    BrowserRow{"SimpleRequestWithoutOrigin", "Content-Type: text/plain\r\n", 415,
                               "a SOAP 1.1 request is text/xml", 124},
                    BrowserRow{"NoContentType", "SOAPAction: \"\"\r\n", 415, "(none)", 132},
                    BrowserRow{"NoSoapAction", "Content-Type: text/xml\r\n", 400, "needs a SOAPAction header", 140},
                    BrowserRow{"ForeignOriginWithSoapHeaders",
                               "Content-Type: text/xml\r\nSOAPAction: \"\"\r\nOrigin: http://evil.example\r\n", 403,
                               "forbidden", 148}),
    [](const testing::TestParamInfo<BrowserRow>& row) { return std::string(row.param.name); });

// HTTP the device reads strictly: one answer each, closed after a refusal.
struct StrictRow {
  const char* name;
  std::string request;  // {path} stands for the endpoint path
  int status;
  std::string inBody;
  bool closes;
};
void PrintTo(const StrictRow& row, std::ostream* os) { *os << row.name; }

class DeviceStrictHttp : public DeviceRefusals, public testing::TestWithParam<StrictRow> {
 protected:
  static void SetUpTestSuite() { StartDevice(); }
};

TEST_P(DeviceStrictHttp, AnswersOnceAndClosesAfterARefusal) {
  const StrictRow& row = GetParam();
  std::string request = row.request;
  for (auto at = request.find("{path}"); at != std::string::npos; at = request.find("{path}")) {
    request.replace(at, 6, Path());
  }
  RawHttpClient socket(Port());
  const testsupport::RawResponse answer = socket.Exchange(request);
  EXPECT_EQ(answer.status, row.status) << answer.text.substr(0, 400);
  EXPECT_NE(answer.body.find(row.inBody), std::string::npos) << answer.text.substr(0, 400);
  if (row.closes) {
    bool closed = false;
    socket.ReadUntilClosed(5s, &closed);
    EXPECT_TRUE(closed || !socket.IsOpen()) << "the connection stayed open";
  }
}

const std::string kLongPath = "/" + std::string(9000, 'p');
const std::string kOverTheHeaderLimit = "/" + std::string(20000, 'p');
const std::string kPathAtTheLimit = "/" + std::string(8191, 'p');

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceStrictHttp,
    testing::Values(StrictRow{"Http11WithoutHost", "GET {path}?wsdl HTTP/1.1\r\n\r\n", 400, "needs a Host header",
                              true},
                    StrictRow{"TwoHosts", "GET {path}?wsdl HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400,
                              "more than one Host", true},
                    StrictRow{"Http10WithoutHost", "GET {path}?wsdl HTTP/1.0\r\n\r\n", 200, "wsdl:definitions", true},
                    StrictRow{"EmptyLineBeforeTheRequestLine", "\r\nGET {path}?wsdl HTTP/1.1\r\nHost: a\r\n\r\n", 200,
                              "wsdl:definitions", false},
                    StrictRow{"TargetOverTheLimit", "GET " + kLongPath + " HTTP/1.1\r\nHost: a\r\n\r\n", 414,
                              "request target over 8192 bytes", true},
                    StrictRow{"TargetOverTheHeaderLimit", "GET " + kOverTheHeaderLimit + " HTTP/1.1\r\nHost: a\r\n\r\n",
                              414, "request target over 8192 bytes", true},
                    StrictRow{"TargetAtTheLimit", "GET " + kPathAtTheLimit + " HTTP/1.1\r\nHost: a\r\n\r\n", 404,
                              "not found", false},
                    StrictRow{"TransferEncodingInHttp10",
                              "POST {path} HTTP/1.0\r\nContent-Type: text/xml\r\nSOAPAction: \"\"\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
                              400, "HTTP/1.0", true}),
    [](const testing::TestParamInfo<StrictRow>& row) { return std::string(row.param.name); });

class DeviceHead : public DeviceRefusals, public testing::Test {
 protected:
  static void SetUpTestSuite() { StartDevice(); }
};

TEST_F(DeviceHead, GetsTheHeadOfTheGetAnswerAndNoBody) {
  // HEAD and then GET on one connection: a body after the HEAD's head would come before
  // the GET's status line.
  for (const std::string& target : {Path() + "?wsdl", Path()}) {
    RawHttpClient socket(Port());
    const testsupport::RawResponse get = socket.Exchange("GET " + target + " HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(get.complete) << get.text;
    ASSERT_TRUE(socket.Send("HEAD " + target + " HTTP/1.1\r\nHost: a\r\n\r\nGET " + target +
                            " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
    bool closed = false;
    const std::string both = socket.ReadUntilClosed(5s, &closed);
    const auto headEnd = both.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << both;
    const std::string head = both.substr(0, headEnd + 4);
    EXPECT_TRUE(both.substr(headEnd + 4).starts_with(get.head.substr(0, get.head.find("\r\n")))) << both;
    EXPECT_EQ(testsupport::StatusOf(head), get.status) << head;
    for (const char* name : {"Content-Type", "Content-Length", "Allow"}) {
      const auto at = head.find(std::string("\r\n") + name + ": ");
      const auto getAt = get.head.find(std::string("\r\n") + name + ": ");
      ASSERT_EQ(at == std::string::npos, getAt == std::string::npos) << name << "\n" << head;
      if (at == std::string::npos) continue;
      EXPECT_EQ(head.substr(at, head.find("\r\n", at + 2) - at),
                get.head.substr(getAt, get.head.find("\r\n", getAt + 2) - getAt))
          << name;
    }
  }
}

// Chunk lines and trailers over their limits: each connection holds a bounded buffer, so a
// client that sends an endless line is refused without the device's memory growing.
struct ChunkRow {
  const char* name;
  std::string beforeBody;  // what comes between the head and the chunk with the request
  std::size_t flood;       // bytes of 'a' sent after beforeBody, piece by piece
  std::string afterFlood;
  int status;
  std::string inBody;
};
void PrintTo(const ChunkRow& row, std::ostream* os) { *os << row.name; }

class DeviceChunkLimits : public testing::TestWithParam<ChunkRow> {};

TEST_P(DeviceChunkLimits, RefusesOverlongChunkLinesWithoutGrowing) {
  const ChunkRow& row = GetParam();
  DeviceProcess device({"--quiet"});  // its own, so that its peak memory is this row's
  const std::string body = ReadBody("n", "801", "1", "0", "3");
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  const std::string head = "POST " + device.Path() +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nSOAPAction: \"\"\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n";
  RawHttpClient socket(device.Port());
  ASSERT_TRUE(socket.Send(head + size + row.beforeBody));
  const long before = PeakRssKiB(device.Pid());
  ASSERT_GT(before, 0);
  // Piece by piece, until the device answers or closes: an answer ends the flood.
  std::string answer;
  bool closed = false;
  const std::string piece(256 * 1024, 'a');
  for (std::size_t sent = 0; sent < row.flood && answer.empty() && !closed; sent += piece.size()) {
    if (!socket.Send(std::string_view(piece).substr(0, std::min(piece.size(), row.flood - sent)))) break;
    answer += socket.ReadUntilClosed(0ms, &closed);
  }
  if (answer.empty() && !closed) socket.Send(row.afterFlood + "\r\n" + body + "\r\n0\r\n\r\n");
  answer += row.status == 200 ? socket.ReadUntil("</soap:Envelope>", 1, 5s) : socket.ReadUntilClosed(5s, &closed);
  EXPECT_EQ(testsupport::StatusOf(answer), row.status) << answer.substr(0, 300);
  EXPECT_NE(answer.find(row.inBody), std::string::npos) << answer.substr(0, 300);
  if (row.status != 200) {
    EXPECT_TRUE(closed) << "the connection stayed open";
  }
  // A device that buffered the line would hold all of the flood; one with its buffer limit
  // grows by little more than the allocator's and a sanitizer's own overhead.
  EXPECT_LT(PeakRssKiB(device.Pid()) - before, 16 * 1024) << "the device grew by more than 16 MiB for one connection";
}

INSTANTIATE_TEST_SUITE_P(Rows, DeviceChunkLimits,
                         testing::Values(ChunkRow{"ShortExtension", ";name=value", 0, "", 200, "<ppData>AAAA</ppData>"},
                                         ChunkRow{"ExtensionOverItsLimit", ";x=", 4096, "", 400, "chunk extension"},
                                         ChunkRow{"ExtensionThatNeverEnds", ";x=", 32 << 20, "", 400,
                                                  "chunk-size line or trailer"}),
                         [](const testing::TestParamInfo<ChunkRow>& row) { return std::string(row.param.name); });

}  // namespace
