// quendal-device over loopback HTTP: routing, the WSDL, limits and deadlines, keep-alive and
// pipelining, concurrent clients, and a clean stop.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "CurlSession.h"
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

std::string Path(const std::string& url) { return url.substr(url.find('/', url.find("://") + 3)); }

// The extra text is joined straight onto the SOAPAction line, so each header in it must bring its
// own CRLF, as "Expect: 100-continue\r\n" does.
std::string RawPost(const std::string& path, int port, const std::string& body, const std::string& extra = "") {
  return testsupport::BuildPost(path, port, "Content-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"\"\r\n" + extra,
                                body);
}

// One device with two threads serves the whole suite, so what a test writes stays there for those
// that run later. The writing tests use netIds of their own ("ka", "pipe", "conc"), while "n" is
// only read; keep it that way, because the routing test expects zeros there.
class DeviceHttpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_device = std::make_unique<DeviceProcess>(std::vector<std::string>{"--threads", "2"});
  }
  static void TearDownTestSuite() { s_device.reset(); }

  static std::string Url() { return s_device->EndpointUrl(); }
  static std::string Base() { return "http://127.0.0.1:" + std::to_string(s_device->Port()); }

  static std::unique_ptr<DeviceProcess> s_device;
};
std::unique_ptr<DeviceProcess> DeviceHttpTest::s_device;

TEST_F(DeviceHttpTest, RoutesByMethodAndPath) {
  const std::string path = Path(Url());
  // Each row is one request and what must come back. "AAAA" is base64 for three zero bytes, the
  // content of memory nobody has written. The unknown port is a 500 in the SOAP content type,
  // whereas routing refusals are plain text. Content types are compared exactly, so the quotes
  // around utf-8 in SOAP answers and their absence in the WSDL's both matter.
  const struct {
    std::string method, target, body;
    long status;
    std::string contentType, inBody;
  } cases[] = {
      {"POST", path, ReadBody("n", "801", "1", "0", "3"), 200, "text/xml; charset=\"utf-8\"", "<ppData>AAAA</ppData>"},
      {"POST", path, ReadBody("n", "802", "1", "0", "3"), 500, "text/xml; charset=\"utf-8\"", "unknown port 802"},
      {"POST", path + "?x=1", ReadBody("n", "801", "1", "0", "3"), 200, "text/xml; charset=\"utf-8\"", "ppData"},
      {"GET", path + "?wsdl", "", 200, "text/xml; charset=utf-8", "wsdl:definitions"},
      {"GET", path + "?WSDL", "", 200, "text/xml; charset=utf-8", "wsdl:definitions"},
      {"GET", "/other?wsdl", "", 404, "text/plain; charset=utf-8", "not found"},
      {"POST", "/VelmarWebService/Other.dll", ReadBody("n", "801", "1", "0", "3"), 404, "text/plain; charset=utf-8",
       "not found"},
      {"GET", path, "", 405, "text/plain; charset=utf-8", "method not allowed"},
      {"PUT", path, "x", 405, "text/plain; charset=utf-8", "method not allowed"},
      {"DELETE", path, "", 405, "text/plain; charset=utf-8", "method not allowed"},
  };
  // All rows share one session, so a refusal must also leave the client able to make the next
  // request.
  CurlSession session;
  for (const auto& c : cases) {
    const HttpResult result = session.Perform(c.method, Base() + c.target, c.body);
    EXPECT_EQ(result.status, c.status) << c.method << " " << c.target << " " << result.error;
    EXPECT_EQ(result.contentType, c.contentType) << c.method << " " << c.target;
    EXPECT_NE(result.body.find(c.inBody), std::string::npos) << c.method << " " << c.target << ": " << result.body;
    // A 405 has to name the methods that are allowed, so the header is checked for those rows
    // alone.
    if (c.status == 405) {
      EXPECT_NE(result.headers.find("Allow: POST, GET, HEAD"), std::string::npos) << result.headers;
    }
  }
}

TEST_F(DeviceHttpTest, ServesAWellFormedWsdlThatNeedsNoOtherDocument) {
  CurlSession session;
  const HttpResult result = session.Perform("GET", Url() + "?wsdl");
  ASSERT_EQ(result.status, 200) << result.error;
  pugi::xml_document wsdl;
  ASSERT_TRUE(wsdl.load_string(result.body.c_str())) << result.body;
  // pugixml does not resolve namespaces: "wsdl:definitions" is matched as a literal name. Changing
  // a prefix in the document would fail these lookups even if the XML meant the same.
  const pugi::xml_node definitions = wsdl.child("wsdl:definitions");
  EXPECT_STREQ(definitions.attribute("targetNamespace").value(), "http://velmar.example/message/");
  EXPECT_STREQ(wsdl.select_node("//soap:address").node().attribute("location").value(), Url().c_str());
  EXPECT_STREQ(wsdl.select_node("//wsdl:operation[@name='Read']/soap:operation").node().attribute("soapAction").value(),
               "http://velmar.example/action/VelmarSync.Read");
  EXPECT_STREQ(
      wsdl.select_node("//wsdl:operation[@name='Write']/soap:operation").node().attribute("soapAction").value(),
      "http://velmar.example/action/VelmarSync.Write");
  EXPECT_STREQ(wsdl.select_node("//xsd:schema").node().attribute("elementFormDefault").value(), "unqualified");
  // The messages must be declared as global elements of the embedded schema, since the path asks
  // for direct children of xsd:schema.
  for (const char* element : {"Read", "ReadResponse", "Write", "WriteResponse"}) {
    EXPECT_TRUE(wsdl.select_node(("//xsd:schema/xsd:element[@name='" + std::string(element) + "']").c_str()))
        << element;
  }
  // A client that loads it must fetch nothing else.
  EXPECT_FALSE(wsdl.select_node("//*[local-name()='import' or local-name()='include']"));
}

// The address is where the device listens: a Host header, which any client or page can
// set, never reaches the document.
TEST_F(DeviceHttpTest, TakesTheWsdlAddressFromTheListenAddressNotTheHostHeader) {
  // The first two values are ordinary hosts that differ from the listen address. The third would
  // end the location attribute and add an element named evil if it were copied in unescaped, which
  // is what the last check in the loop looks for. The fourth holds a space.
  for (const std::string host : {"device.local:9000", "[::1]:8801", "x\"/><evil a=\"", "a b"}) {
    CurlSession session;
    const HttpResult result = session.Perform("GET", Url() + "?wsdl", "", {"Host: " + host});
    ASSERT_EQ(result.status, 200) << result.error;
    pugi::xml_document wsdl;
    ASSERT_TRUE(wsdl.load_string(result.body.c_str())) << host;
    EXPECT_EQ(wsdl.select_node("//soap:address").node().attribute("location").value(), Url()) << host;
    EXPECT_FALSE(wsdl.select_node("//evil"));
  }
}

TEST(DevicePublicUrlTest, NamesThePublicUrlInTheWsdlAndServesItsOrigin) {
  DeviceProcess device({"--public-url", "https://plc.example:8443"});
  CurlSession session;
  const HttpResult result = session.Perform("GET", device.EndpointUrl() + "?wsdl");
  ASSERT_EQ(result.status, 200) << result.error;
  pugi::xml_document wsdl;
  ASSERT_TRUE(wsdl.load_string(result.body.c_str()));
  // The public URL replaces only the scheme, host and port; the path stays that of the endpoint.
  // The request itself still goes to the loopback address.
  EXPECT_EQ(wsdl.select_node("//soap:address").node().attribute("location").value(),
            "https://plc.example:8443" + Path(device.EndpointUrl()));
  const std::string read = ReadBody("n", "801", "1", "0", "1");
  // The origin has to match with its port: the same host without 8443 is another origin and gets
  // 403.
  EXPECT_EQ(session.Perform("POST", device.EndpointUrl(), read, {"Origin: https://plc.example:8443"}).status, 200);
  EXPECT_EQ(session.Perform("POST", device.EndpointUrl(), read, {"Origin: https://plc.example"}).status, 403);
}

TEST_F(DeviceHttpTest, RefusesABodyOverTheLimitWith413) {
  constexpr std::size_t kLimit = device::kMaxRequestBodyBytes;
  const std::string request = ReadBody("n", "801", "1", "0", "1");
  // Spaces after the root element are legal XML, so the padding changes the size and nothing else.
  // This body is exactly one byte over the limit.
  const std::string oversized = request + std::string(kLimit + 1 - request.size(), ' ');
  // A plain POST announces its length in the head, but a chunked one does not, so there the device
  // can only find the excess while reading. Both must end in the same status and message.
  for (const bool chunked : {false, true}) {
    CurlSession session;
    const HttpResult result = session.Perform("POST", Url(), oversized, {}, chunked);
    EXPECT_EQ(result.status, 413) << (chunked ? "chunked: " : "") << result.error;
    EXPECT_NE(result.body.find("request body over " + std::to_string(kLimit) + " bytes"), std::string::npos)
        << result.body;
  }
  // A body right at the limit is a request like any other.
  CurlSession session;
  EXPECT_EQ(session.Perform("POST", Url(), request + std::string(kLimit - request.size(), ' ')).status, 200);
}

TEST_F(DeviceHttpTest, KeepsOneConnectionForManyRequestsAndLogsEach) {
  CurlSession session;
  const std::string written = "keep-alive";
  HttpResult result = session.Perform("POST", Url(), WriteBody("ka", "801", "1", "0", device::EncodeBase64(written)));
  ASSERT_EQ(result.status, 200) << result.error;
  // A fresh session has no connection to reuse, so the first exchange opens one. The Reads below
  // must then report 0, which shows that the device kept the connection open after each answer.
  EXPECT_EQ(result.newConnections, 1);
  for (int i = 0; i < 4; ++i) {
    result = session.Perform("POST", Url(), ReadBody("ka", "801", "1", "0", std::to_string(written.size())));
    ASSERT_EQ(result.status, 200) << result.error;
    EXPECT_EQ(result.newConnections, 0) << "request " << i << " opened a new connection";
    EXPECT_EQ(device::DecodeBase64(ElementText(result.body, "ppData")), written);
  }
  // One line per request: time, peer, connection number, method, path, operation, status, duration.
  // The line of the last Read may still be on its way from the device when its answer is in.
  ASSERT_TRUE(s_device->LogShows({" Read 200 "})) << s_device->Log();
  const std::string log = s_device->Log();
  // The log is shared with the suite's other tests, so the search runs from the end to find the
  // latest Read.
  const auto last = log.rfind(" Read 200 ");
  ASSERT_NE(last, std::string::npos) << log;
  // Cuts out the whole line around the match. On the log's first line rfind gives npos, and adding
  // 1 wraps to 0, so the cut still starts at the beginning.
  const std::string line = log.substr(log.rfind('\n', last) + 1, log.find('\n', last) - log.rfind('\n', last) - 1);
  const auto hash = line.find(" #");
  ASSERT_NE(hash, std::string::npos) << line;
  // Keeps the spaces on both sides: from "... #3 POST ..." it takes " #3 ". Without the trailing
  // one, connection 3 would also match 31, and the "POST " joined on below relies on it.
  const std::string connection = line.substr(hash, line.find(' ', hash + 1) - hash + 1);
  EXPECT_TRUE(s_device->LogShows({"127.0.0.1:", connection + "POST " + Path(Url()) + " Write 200 ", " ms"}))
      << "no Write on the Reads' connection" << connection << "\n"
      << log;
  // Each line says where the operation read or wrote: netId, port, group+offset, bytes.
  EXPECT_TRUE(s_device->LogShows({connection + "POST " + Path(Url()) + " Write 200 ka 801 1+0 10 ", " ms"})) << log;
  // The tail reads as netId "ka", port 801, group 1 at offset 0, and 10 bytes, the length of
  // "keep-alive".
  EXPECT_TRUE(s_device->LogShows({connection + "POST " + Path(Url()) + " Read 200 ka 801 1+0 10 ", " ms"})) << log;
}

TEST_F(DeviceHttpTest, AnswersPipelinedRequestsInOrder) {
  const std::string path = Path(Url());
  const int port = s_device->Port();
  RawHttpClient socket(port);
  ASSERT_TRUE(socket.IsOpen());
  // All three requests leave in one Send, before any answer is read. Only the last asks for the
  // connection to close, which ends the read below.
  ASSERT_TRUE(socket.Send(RawPost(path, port, WriteBody("pipe", "801", "1", "0", device::EncodeBase64("ABC"))) +
                          RawPost(path, port, ReadBody("pipe", "801", "1", "0", "3")) + "GET " + path +
                          "?wsdl HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  bool closed = false;
  const std::string answers = socket.ReadUntilClosed(5s, &closed);
  EXPECT_TRUE(closed) << "Connection: close was not honoured";
  const auto write = answers.find("WriteResponse");
  // "QUJD" is base64 for "ABC", so finding it shows that the Write took effect before the Read
  // behind it was carried out.
  const auto read = answers.find("<ppData>QUJD</ppData>");
  const auto wsdl = answers.find("wsdl:definitions");
  ASSERT_NE(write, std::string::npos) << answers;
  ASSERT_NE(read, std::string::npos) << answers;
  ASSERT_NE(wsdl, std::string::npos) << answers;
  EXPECT_LT(write, read);
  EXPECT_LT(read, wsdl);
}

TEST_F(DeviceHttpTest, AnswersExpectContinueBeforeTheBody) {
  const std::string body = ReadBody("n", "801", "1", "0", "1");
  const std::string request = RawPost(Path(Url()), s_device->Port(), body, "Expect: 100-continue\r\n");
  RawHttpClient socket(s_device->Port());
  // The body is the end of the request, so cutting off its length sends the head alone. The body
  // is held back until the interim answer has arrived; a device that waited for the body first
  // would run into the 5 s limit here.
  ASSERT_TRUE(socket.Send(request.substr(0, request.size() - body.size())));
  EXPECT_EQ(socket.ReadUntil("\r\n\r\n", 1, 5s), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(socket.Send(body));
  EXPECT_NE(socket.ReadUntil("</soap:Envelope>", 1, 5s).find("HTTP/1.1 200 OK"), std::string::npos);
}

TEST_F(DeviceHttpTest, AnswersAMalformedRequestWith400) {
  // The status is compared as a prefix of the answer, so the 431 row leaves the reason phrase
  // open. In each case the device must also close the connection, since after a broken head it
  // cannot tell where a next request would start.
  const struct {
    std::string request, status;
  } cases[] = {
      {"NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"POST / HTTP/1.1\r\nContent-Length: banana\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\nX: " + std::string(20000, 'x') + "\r\n\r\n", "HTTP/1.1 431"},
  };
  for (const auto& c : cases) {
    RawHttpClient socket(s_device->Port());
    ASSERT_TRUE(socket.Send(c.request));
    bool closed = false;
    const std::string answer = socket.ReadUntilClosed(5s, &closed);
    EXPECT_TRUE(answer.starts_with(c.status)) << answer;
    EXPECT_TRUE(closed);
  }
}

TEST_F(DeviceHttpTest, ConcurrentClientsWritingDisjointRangesAllLand) {
  constexpr int kClients = 4, kWrites = 12, kLength = 16;
  // The sum wraps at 256: client 3, write 11, byte 15 gives 335, stored as 79. No two of the 48
  // blocks start with the same byte, so a block that landed in another's place would be noticed.
  auto pattern = [](int client, int write) {
    std::string bytes(kLength, '\0');
    for (int i = 0; i < kLength; ++i) bytes[i] = static_cast<char>(client * 59 + write * 13 + i);
    return bytes;
  };
  // Blocks lie end to end without overlap: client 1 starts at (1 * 12 + 0) * 16 = 192, and the
  // last block starts at 752 and ends at 768.
  auto offset = [](int client, int write) { return std::to_string((client * kWrites + write) * kLength); };
  std::vector<int> failures(kClients, 0);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // c is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference, which holds because the threads are joined before those locals go
    // away.
    clients.emplace_back([&, c] {
      // A libcurl handle must not be used by two threads at once, so each client has its own
      // session.
      CurlSession session;
      for (int w = 0; w < kWrites; ++w) {
        const auto body = WriteBody("conc", "801", "7", offset(c, w), device::EncodeBase64(pattern(c, w)));
        // Each thread counts in its own element, so no lock is needed; the counts are read only
        // after the join.
        if (session.Perform("POST", Url(), body).status != 200) ++failures[c];
      }
    });
  }
  for (auto& client : clients) client.join();
  CurlSession session;
  for (int c = 0; c < kClients; ++c) {
    EXPECT_EQ(failures[c], 0) << "client " << c;
    for (int w = 0; w < kWrites; ++w) {
      // The length "16" has to follow kLength if that changes.
      const HttpResult result = session.Perform("POST", Url(), ReadBody("conc", "801", "7", offset(c, w), "16"));
      EXPECT_EQ(device::DecodeBase64(ElementText(result.body, "ppData")), pattern(c, w)) << c << "/" << w;
    }
  }
}

TEST(DeviceLifecycleTest, ClosesAnIdleConnectionAfterItsTimeoutWithoutHoldingUpOthers) {
  // With a single thread, a device that blocked on the silent connection could not answer the POST
  // below.
  DeviceProcess device({"--threads", "1", "--idle-timeout-ms", "300"});
  RawHttpClient idle(device.Port());
  ASSERT_TRUE(idle.IsOpen());
  CurlSession session;
  EXPECT_EQ(session.Perform("POST", device.EndpointUrl(), ReadBody("n", "801", "1", "0", "1")).status, 200);
  bool closed = false;
  // The device closes without sending anything, not even an error answer, as no request was begun.
  EXPECT_EQ(idle.ReadUntilClosed(5s, &closed), "");
  EXPECT_TRUE(closed) << "the idle connection stayed open";
}

// The idle time counts from the end of the latest answer, not from when the connection first
// fell idle: a connection used again before its timeout stays open for another whole one.
TEST(DeviceLifecycleTest, CountsTheIdleTimeFromTheLatestAnswer) {
  // Counting from the first answer at 0 ms, the second request goes out at about 500 and the check
  // comes at about 1000, past the first timeout at 800 but before the second at 1300. Changing the
  // timeout or either sleep must keep that order.
  DeviceProcess device({"--threads", "1", "--idle-timeout-ms", "800"});
  const std::string request =
      testsupport::BuildPost(device.Path(), device.Port(), "Content-Type: text/xml\r\nSOAPAction: \"\"\r\n",
                             ReadBody("n", "801", "1", "0", "1"));
  RawHttpClient socket(device.Port());
  ASSERT_EQ(socket.Exchange(request).status, 200);
  std::this_thread::sleep_for(500ms);
  // Taken before the request goes out: the device's second idle wait cannot start earlier.
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(socket.Exchange(request).status, 200) << "closed within its idle time";
  // The first idle wait's 800 ms have passed 200 ms from here; the second's have not.
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(socket.PeerClosed()) << "closed 800 ms after its first idle wait, not its latest";
  bool closed = false;
  socket.ReadUntilClosed(5s, &closed);
  EXPECT_TRUE(closed);
  // The lower bound cannot fail through a slow machine, because delays only add to the time
  // measured.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 800ms);
}

TEST(DeviceLifecycleTest, StopsWithExitCodeZeroOnSigtermAndSigint) {
  // Each signal gets a device of its own, since the one before has exited.
  for (const int signal : {SIGTERM, SIGINT}) {
    DeviceProcess device;
    // A kept-alive connection and one mid-request do not hold up the stop.
    CurlSession session;
    ASSERT_EQ(session.Perform("POST", device.EndpointUrl(), ReadBody("n", "801", "1", "0", "1")).status, 200);
    RawHttpClient partial(device.Port());
    // The blank line that ends the head is left out, so the device is still waiting for the rest
    // of this request when the signal comes.
    ASSERT_TRUE(partial.Send("POST / HTTP/1.1\r\n"));
    EXPECT_EQ(device.Stop(signal), 0) << strsignal(signal) << "\n" << device.Log();
    bool closed = false;
    // The stop must also close the half-sent request's connection, so the client sees an end and
    // does not wait out the 5 s.
    partial.ReadUntilClosed(5s, &closed);
    EXPECT_TRUE(closed);
  }
}

TEST(DeviceLifecycleTest, ReportsAnAddressItCannotListenOn) {
  DeviceProcess first;
  // The constructor is expected to throw when the process fails to start, so reaching ADD_FAILURE
  // means the second device came up. The first must stay alive throughout, as it holds the port.
  try {
    // The port of another listener: this one must fail to start, and say why.
    DeviceProcess second({"--listen", "127.0.0.1:" + std::to_string(first.Port())});
    ADD_FAILURE() << "a second device listens on port " << first.Port();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot listen on 127.0.0.1:" + std::to_string(first.Port())),
              std::string::npos)
        << e.what();
    // The process must exit by itself with code 1, and the exception text has to carry that code
    // along with the device's own message.
    EXPECT_NE(std::string(e.what()).find("exit code 1"), std::string::npos) << e.what();
  }
}

}  // namespace
