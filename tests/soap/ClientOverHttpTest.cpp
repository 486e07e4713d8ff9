// The client with the real components, over HTTP, against a scripted loopback server:
// what each kind of answer turns into, and what goes over the wire.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <pugixml.hpp>
#include <set>

#include "Base64.h"
#include "ComTypes.h"
#include "QuendalSettings.h"
#include "RawHttp.h"
#include "SoapTestSupport.h"
#include "StatusMatcher.h"
#include "SyncClient.h"
#include "TestHttpServer.h"

namespace {

using testsupport::HttpReply;
using testsupport::IsStatus;
using Kind = testsupport::HttpReply::Kind;
using namespace std::chrono_literals;

constexpr ULONG kPort = 801, kGroup = 16416;

// Wraps a body fragment in a complete SOAP envelope. The fragment goes in as it stands, so a
// caller passes well-formed XML that declares its own prefixes, apart from soap, which the
// envelope declares.
std::string Envelope(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
         body + "</soap:Body></soap:Envelope>";
}

// The device's bytes travel as Base64 text inside ppData. The two bytes 0x39 0x30, for example, go
// out as "OTA=".
HttpReply ReadAnswer(const std::string& bytes) {
  return HttpReply::Answer(200, "text/xml; charset=utf-8",
                           Envelope("<q1:ReadResponse xmlns:q1=\"http://velmar.example/message/\"><ppData>" +
                                    client::Base64Encode(bytes) + "</ppData></q1:ReadResponse>"));
}

// An empty WriteResponse is a whole answer, since a write brings back no data.
HttpReply WriteAnswer() {
  return HttpReply::Answer(200, "text/xml",
                           Envelope("<q1:WriteResponse xmlns:q1=\"http://velmar.example/message/\"/>"));
}

// A fault whose element carries the envelope's own soap prefix, which is what tells it from the
// two look-alikes further down.
HttpReply FaultAnswer() {
  return HttpReply::Answer(500, "text/xml; charset=utf-8",
                           Envelope("<soap:Fault><faultcode>soap:Server</faultcode>"
                                    "<faultstring>unknown port</faultstring></soap:Fault>"));
}

// A 500 carries the service's fault; the same status with anything else in it is not an answer.
HttpReply ServerError(const std::string& contentType, const std::string& body) {
  return HttpReply::Answer(500, contentType, body);
}

// Fault elements that are not the envelope's: unqualified, and of another namespace.
HttpReply UnqualifiedFault() {
  return ServerError("text/xml",
                     Envelope("<Fault><faultcode>Server</faultcode><faultstring>broken</faultstring></Fault>"));
}

HttpReply ForeignFault() {
  return ServerError("text/xml", Envelope("<x:Fault xmlns:x=\"urn:other\"><faultcode>Server</faultcode></x:Fault>"));
}

// The body is one byte longer than 16 MiB, 16777217 bytes. It comes in chunks, so no
// Content-Length announces the size and the client has to notice it while receiving.
HttpReply Oversized() {
  HttpReply reply = HttpReply::Of(Kind::kUnboundedChunked);
  reply.oversizeBytes = (16u << 20) + 1;
  return reply;
}

// An exchange timeout far below the connect timeout (5 s): a request that waits longer than
// it plus the margin kept to the wrong one.
constexpr auto kShortTimeout = 300ms;
constexpr auto kTimeoutMargin = 1500ms;
// Says on which side of Connect the short timeout is set. Before, it is already in place while
// Connect runs; after, it changes a connector that is in use. Both must reach the transfer that
// follows.
enum class ShortTimeout { kNone, kAfterConnect, kBeforeConnect };

// Gives each test its own server. The clients are locals of the test bodies, so they are gone
// before the server is destroyed.
class ClientOverHttp : public testing::Test {
 protected:
  // libcurl reads proxy settings from the environment. Without this exception a proxy set on the
  // build machine would receive the loopback requests. The last argument replaces a value that is
  // already there.
  ClientOverHttp() { setenv("no_proxy", "127.0.0.1,::1,localhost", 1); }

  // A connected client; a short exchange timeout, set before or after Connect, where a row
  // waits for nothing.
  void Connect(client::CSyncClient& client, ShortTimeout timeout = ShortTimeout::kNone) {
    const _variant_t shortTimeout(static_cast<long>(kShortTimeout.count()));
    if (timeout == ShortTimeout::kBeforeConnect) client.m_pConnector->SetProperty(kPropertyTimeout, shortTimeout);
    ASSERT_THAT(client.Connect(m_server.Url().c_str()), IsStatus(S_OK));
    ASSERT_TRUE(client.m_bConnected);
    if (timeout == ShortTimeout::kAfterConnect) client.m_pConnector->SetProperty(kPropertyTimeout, shortTimeout);
  }

  testsupport::TestHttpServer m_server;
};

// One kind of answer and the statuses Read and Write must make of it. The two can differ: a SOAP
// fault gives E_SERVICE_FAULT from Read but E_FAIL from Write, and an envelope with an empty body
// fails a Read, which needs data, but satisfies a Write.
struct Row {
  const char* name;
  HttpReply readReply;
  HRESULT read;
  std::optional<HttpReply> writeReply;  // none: the row means nothing to Write
  // Compared only when writeReply is set, so in a row without one the value has no effect.
  HRESULT write;
  ShortTimeout shortTimeout = ShortTimeout::kNone;
};
// GoogleTest finds this overload by argument lookup and prints the row's name in failure messages
// instead of a dump of its bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class ClientAnswers : public ClientOverHttp, public testing::WithParamInterface<Row> {};

// Runs the row twice, first for Read and then for Write, each time with a fresh client and its own
// scripted reply. The inner block ends the first client before the second half begins, so no
// connection or setting carries over.
TEST_P(ClientAnswers, ReadAndWriteGiveTheirStatus) {
  const Row& row = GetParam();
  // A row with a short timeout ends within it, not within the connect timeout.
  const auto boundedIfShort = [&](auto transfer) {
    const auto start = std::chrono::steady_clock::now();
    transfer();
    if (row.shortTimeout != ShortTimeout::kNone) {
      // The limit is 300 ms + 1500 ms = 1800 ms. That leaves room for a slow machine, yet stays
      // well under the 5 s connect timeout and the 10 s for which the server holds its reply back.
      EXPECT_LT(std::chrono::steady_clock::now() - start, kShortTimeout + kTimeoutMargin);
    }
  };
  {
    m_server.Script({row.readReply});
    client::CSyncClient client;
    Connect(client, row.shortTimeout);
    // The buffer starts with a marker that differs from the 0x39 0x30 of the scripted answers, so
    // a write into it on a failed read would show.
    std::uint8_t data[2] = {0xEE, 0xEE};
    ULONG count = 2;
    boundedIfShort(
        [&] { EXPECT_THAT(client.Read(kQuendalNetId, kPort, kGroup, 1, &count, data), IsStatus(row.read)); });
    if (row.read == S_OK) {
      EXPECT_EQ(count, 2u);
      EXPECT_EQ(data[0], 0x39);
      EXPECT_EQ(data[1], 0x30);
    } else {
      EXPECT_EQ(data[0], 0xEE) << "the buffer is written only on success";
    }
  }
  if (!row.writeReply) return;
  m_server.Script({*row.writeReply});
  client::CSyncClient client;
  Connect(client, row.shortTimeout);
  const std::uint8_t data[2] = {0x39, 0x30};
  boundedIfShort([&] { EXPECT_THAT(client.Write(kQuendalNetId, kPort, kGroup, 1, 2, data), IsStatus(row.write)); });
}

// The names say what sets a row apart. The 500 rows show that the content decides: a real fault
// counts as a fault even when labelled text/html, while a page, an empty envelope, a foreign Fault
// element or an ordinary answer ends in E_RESPONSE_FAILED. LongerThanAsked gives its length
// explicitly because its third byte is a zero, which would otherwise end the string; three bytes
// for a request of two must fail without a partial copy.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClientAnswers,
    testing::Values(
        Row{"ValidAnswer", ReadAnswer("\x39\x30"), S_OK, WriteAnswer(), S_OK},
        Row{"SoapFault", FaultAnswer(), E_SERVICE_FAULT, FaultAnswer(), E_FAIL},
        Row{"NotFound", HttpReply::Answer(404, "text/html", "<html>Not Found</html>"), E_REQUEST_FAILED,
            HttpReply::Answer(404, "text/html", "<html>Not Found</html>"), E_REQUEST_FAILED},
        Row{"ServerErrorPage", ServerError("text/html", "<html>Error</html>"), E_RESPONSE_FAILED,
            ServerError("text/html", "<html>Error</html>"), E_RESPONSE_FAILED},
        Row{"ServerErrorEnvelopeWithoutFault", ServerError("text/xml", Envelope("")), E_RESPONSE_FAILED,
            ServerError("text/xml", Envelope("")), E_RESPONSE_FAILED},
        Row{"ServerErrorUnqualifiedFault", UnqualifiedFault(), E_RESPONSE_FAILED, UnqualifiedFault(),
            E_RESPONSE_FAILED},
        Row{"ServerErrorFaultOfAnotherNamespace", ForeignFault(), E_RESPONSE_FAILED, ForeignFault(), E_RESPONSE_FAILED},
        Row{"ServerErrorOrdinaryAnswer", ServerError("text/xml", ReadAnswer("\x39\x30").body), E_RESPONSE_FAILED,
            ServerError("text/xml", WriteAnswer().body), E_RESPONSE_FAILED},
        Row{"FaultWithAnHtmlType", ServerError("text/html", FaultAnswer().body), E_SERVICE_FAULT,
            ServerError("text/html", FaultAnswer().body), E_FAIL},
        Row{"NotXml", HttpReply::Answer(200, "text/plain", "OK"), E_RESPONSE_FAILED,
            HttpReply::Answer(200, "text/plain", "OK"), E_RESPONSE_FAILED},
        Row{"XmlNotEnvelope", HttpReply::Answer(200, "text/xml", "<ReadResponse><ppData>OTA=</ppData></ReadResponse>"),
            E_RESPONSE_FAILED, HttpReply::Answer(200, "text/xml", "<WriteResponse/>"), E_RESPONSE_FAILED},
        Row{"EnvelopeWithoutResult", HttpReply::Answer(200, "text/xml", Envelope("")), E_RESPONSE_FAILED,
            HttpReply::Answer(200, "text/xml", Envelope("")), S_OK},
        Row{"LongerThanAsked", ReadAnswer(std::string("\x39\x30\x00", 3)), E_FAIL, std::nullopt, S_OK},
        Row{"NoAnswerInTime", HttpReply::Delayed(10s, ReadAnswer("\x39\x30")), E_REQUEST_FAILED,
            HttpReply::Delayed(10s, WriteAnswer()), E_REQUEST_FAILED, ShortTimeout::kAfterConnect},
        Row{"NoAnswerInATimeoutSetBeforeConnect", HttpReply::Delayed(10s, ReadAnswer("\x39\x30")), E_REQUEST_FAILED,
            HttpReply::Delayed(10s, WriteAnswer()), E_REQUEST_FAILED, ShortTimeout::kBeforeConnect},
        Row{"Reset", HttpReply::Of(Kind::kReset), E_REQUEST_FAILED, HttpReply::Of(Kind::kReset), E_REQUEST_FAILED},
        Row{"OverTheCap", Oversized(), E_REQUEST_FAILED, Oversized(), E_REQUEST_FAILED}),
    soaptest::RowName());

// The typed transfers over a 500 whose body is no SOAP fault: a text made of the fault code
// would be read as the device's bytes, a write would pass for done.
TEST_F(ClientOverHttp, TypedTransfersRefuseAServerErrorWithoutAFault) {
  // One reply for each of the two transfers below.
  m_server.Script({UnqualifiedFault(), UnqualifiedFault()});
  client::CSyncClient client;
  Connect(client);
  CString text("before");
  EXPECT_THAT(client.ReadString(kQuendalNetId, kPort, kGroup, 3, 81, &text), IsStatus(E_RESPONSE_FAILED));
  EXPECT_EQ(text, "before");
  EXPECT_THAT(client.WriteBool(kQuendalNetId, kPort, kGroup, 0, 1, true), IsStatus(E_RESPONSE_FAILED));
  // Both requests reached the server, so the two failures come from the replies and not from a
  // check before sending; neither was sent a second time.
  EXPECT_EQ(m_server.Requests().size(), 2u);
}

TEST_F(ClientOverHttp, NothingListeningMakesConnectThrow) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/soap";
  client::CSyncClient client;
  try {
    client.Connect(url.c_str());
    // Connect reports this failure by throwing, so coming back normally is itself the error.
    ADD_FAILURE() << "Connect returned";
  } catch (const _com_error& error) {
    EXPECT_THAT(error.Error(), IsStatus(SOAP_E_CONNECT_FAILED));
  }
  EXPECT_FALSE(client.m_bConnected);
}

// The netId element of a recorded request, parsed back.
std::string SentNetId(const std::string& body) {
  // Parsing turns the escapes back into characters, so the result can be compared directly with
  // the string given to the client.
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(body.c_str())) << body;
  // Steps from the envelope to its body and on to the operation element, whose children are the
  // parameters.
  const pugi::xml_node operation = document.document_element().first_child().first_child();
  int parameters = 0;
  // Counting the children shows whether markup inside a value has turned into elements of its own;
  // both Read and Write requests must have five.
  for (pugi::xml_node child = operation.first_child(); child; child = child.next_sibling()) ++parameters;
  EXPECT_EQ(parameters, 5) << body;
  return operation.child("netId").text().get();
}

TEST_F(ClientOverHttp, MarkupInTheNetIdTravelsEscaped) {
  // Written unescaped, this value would close netId early and bring in a second nPort element.
  const char* netId = "1.2.3.4.1.1</netId><nPort>1</nPort>&\"";
  m_server.Script({ReadAnswer("\x39\x30"), WriteAnswer()});
  client::CSyncClient client;
  Connect(client);
  std::uint8_t data[2];
  ULONG count = 2;
  // Read comes first because it also fills data, which the Write below sends.
  EXPECT_THAT(client.Read(netId, kPort, kGroup, 1, &count, data), IsStatus(S_OK));
  EXPECT_THAT(client.Write(netId, kPort, kGroup, 1, 2, data), IsStatus(S_OK));
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(SentNetId(request.body), netId);
    // The comparison above works on parsed text; this one checks the bytes on the wire, where the
    // angle brackets and the ampersand must appear as entities.
    EXPECT_NE(request.body.find("&lt;/netId&gt;&lt;nPort&gt;1&lt;/nPort&gt;&amp;"), std::string::npos);
  }
}

TEST_F(ClientOverHttp, TheDialogsThreeReadsShareOneConnection) {
  // A device string fills its whole field: 7 characters and then zeros up to 81 bytes. The client
  // must return the text without the padding.
  std::string text = "Quendal";
  text.resize(81, '\0');
  // One reply for each read, in order. The character "1" is the byte 0x31, and as a non-zero byte
  // it reads as true. The bytes 0x39 0x30 with the low byte first make 0x3039, which is 12345.
  m_server.Script({ReadAnswer("1"), ReadAnswer(std::string("\x39\x30", 2)), ReadAnswer(text)});
  client::CSyncClient client;
  Connect(client);
  bool boolean = false;
  LONG integer = 0;
  CString string;
  EXPECT_THAT(client.ReadBool(kQuendalNetId, kPort, kGroup, 0, 1, &boolean), IsStatus(S_OK));
  EXPECT_THAT(client.ReadInt(kQuendalNetId, kPort, kGroup, 1, 2, &integer), IsStatus(S_OK));
  EXPECT_THAT(client.ReadString(kQuendalNetId, kPort, kGroup, 3, 81, &string), IsStatus(S_OK));
  EXPECT_TRUE(boolean);
  EXPECT_EQ(integer, 12345);
  EXPECT_EQ(string, "Quendal");

  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  std::set<int> connections;
  // Index offset and length of each read, in the order of the calls below the script.
  const char* const expected[][2] = {{"0", "1"}, {"1", "2"}, {"3", "81"}};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // The set folds equal connection numbers together, so one entry at the end means that all
    // three requests used the same connection.
    connections.insert(requests[i].connection);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(requests[i].body.c_str()));
    const pugi::xml_node read = document.document_element().first_child().first_child();
    EXPECT_STREQ(read.child("indexOffset").text().get(), expected[i][0]);
    EXPECT_STREQ(read.child("cbLen").text().get(), expected[i][1]);
    EXPECT_STREQ(read.child("nPort").text().get(), "801");
    EXPECT_STREQ(read.child("indexGroup").text().get(), "16416");
  }
  EXPECT_EQ(connections.size(), 1u);
  // Besides the one the requests share, only Connect's probe of the host.
  EXPECT_LE(m_server.AcceptedConnections(), 2);
}

}  // namespace
