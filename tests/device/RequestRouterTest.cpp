// What the router answers before a request reaches the SOAP handler: a web page of another
// origin, and a POST that is not a SOAP 1.1 request, are refused and write nothing.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "DeviceMemory.h"
#include "PlayedFaults.h"
#include "RequestRouter.h"
#include "SoapHandler.h"
#include "SoapRequests.h"
#include "WireBase64.h"
#include "Wsdl.h"

namespace {

using namespace devicetest;
using device::HttpReply;
using device::HttpRequestView;

constexpr std::string_view kLocalOrigin = "http://127.0.0.1:8801";
constexpr std::string_view kPublicUrl = "https://plc.example";
constexpr std::string_view kSoapXml = "text/xml; charset=\"utf-8\"";
const std::string kWritten = "WRITTEN!";

// One request and what must come back. An empty optional means the header was not sent, while an
// empty string means it was sent without a value: for soapAction the first is answered with 400
// and the second with 200.
struct RouteRow {
  const char* name;
  std::string method;
  std::string target;
  std::string contentType;
  std::optional<std::string> soapAction;
  std::optional<std::string> origin;
  unsigned status;
  std::string inBody;
};
void PrintTo(const RouteRow& row, std::ostream* os) { *os << row.name; }

// A device at /soap that listens on kLocalOrigin and is published at kPublicUrl.
class RouterFixture {
 protected:
  // The views in the request borrow from row and body, so both have to outlive the call. An absent
  // header stays nullopt instead of turning into an empty view.
  HttpReply Route(const RouteRow& row, const std::string& body) const {
    std::optional<std::string_view> soapAction, origin;
    if (row.soapAction) soapAction = *row.soapAction;
    if (row.origin) origin = *row.origin;
    return m_router.Route(
        HttpRequestView{row.method, row.target, row.contentType, soapAction, origin, body, kLocalOrigin});
  }
  // Whether the Write of the row landed in the memory.
  bool Landed() const {
    // Reads the address that the test's Write names: netId router, port 801, group 1, offset 0.
    // Memory that was not written must read as kOk too, with other bytes, so a refusal shows as
    // false and not as a failed read.
    std::string bytes;
    EXPECT_EQ(m_memory.Read({"router", 801, 1, 0}, kWritten.size(), bytes), device::MemoryStatus::kOk);
    return bytes == kWritten;
  }

  // Declaration order matters: the handler is built from the memory, and the router from the
  // handler and the WSDL document. The test framework makes a new fixture for each row, so no row
  // sees bytes another one wrote.
  device::DeviceMemory m_memory{device::MemoryLayout{{801}, 64, 4}};
  device::SoapHandler m_soap{m_memory, kNamespaceBase};
  device::WsdlDocument m_wsdl{kNamespaceBase, "/soap", std::string(kPublicUrl)};
  device::RequestRouter m_router{m_soap, m_wsdl, "/soap"};
};

// RouterFixture is not a test class itself; TestWithParam brings in the one testing::Test base
// that TEST_P needs.
class RouterRefusals : public RouterFixture, public testing::TestWithParam<RouteRow> {};

TEST_P(RouterRefusals, AnswerAndWriteOnlyWhatASoapClientAsked) {
  const RouteRow& row = GetParam();
  // The body is the same valid Write in each row, even for GET, so the outcome hangs on the
  // method, target and headers alone.
  const HttpReply reply = Route(row, WriteBody("router", "801", "1", "0", device::EncodeBase64(kWritten)));
  EXPECT_EQ(reply.status, row.status) << reply.body;
  EXPECT_NE(reply.body.find(row.inBody), std::string::npos) << reply.body;
  // Status 200 is not enough to expect a write: the WSDL rows answer 200 to GET and HEAD and must
  // leave memory as it was.
  EXPECT_EQ(Landed(), row.status == 200 && row.method == "POST") << reply.status << " " << reply.body;
  if (reply.status == 405) {
    EXPECT_EQ(reply.allow, "POST, GET, HEAD");
  }
  // A refusal is one line of plain text, whole as a terminal or a log shows it.
  if (reply.status >= 400) {
    EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8");
    EXPECT_TRUE(reply.body.ends_with('\n')) << reply.body;
    // For an empty body find gives npos and size() - 1 wraps round to the same value, so this
    // check alone would pass; the ends_with check is what catches that case.
    EXPECT_EQ(reply.body.find('\n'), reply.body.size() - 1) << reply.body;
  }
}

const std::string kAction = "\"" + kNamespaceBase + "/action/VelmarSync.Write\"";

// The rows also pin the order of the checks. BrowserSimpleRequest has a foreign origin, a wrong
// media type and no SOAPAction, and must get 403, so the origin goes first; an unknown path gives
// 404 whatever its media type. Origins compare by scheme, host and port, with the scheme in either
// case and port 443 implied for https.
INSTANTIATE_TEST_SUITE_P(
    Rows, RouterRefusals,
    testing::Values(
        RouteRow{"SoapRequest", "POST", "/soap", std::string(kSoapXml), kAction, {}, 200, "WriteResponse"},
        RouteRow{"EmptySoapAction", "POST", "/soap", "text/xml", "\"\"", {}, 200, "WriteResponse"},
        RouteRow{"MediaTypeInAnyCaseWithParameters",
                 "POST",
                 "/soap",
                 " Text/XML ; Charset=UTF-8",
                 "",
                 {},
                 200,
                 "WriteResponse"},
        RouteRow{"BrowserSimpleRequest",
                 "POST",
                 "/soap",
                 "text/plain",
                 {},
                 "http://evil.example",
                 403,
                 "the web origin http://evil.example"},
        RouteRow{"TextPlain", "POST", "/soap", "text/plain", kAction, {}, 415, "a SOAP 1.1 request is text/xml"},
        RouteRow{"NoContentType", "POST", "/soap", "", kAction, {}, 415, "(none)"},
        RouteRow{
            "Soap12MediaType", "POST", "/soap", "application/soap+xml", kAction, {}, 415, "\"application/soap+xml\""},
        RouteRow{"FormPost", "POST", "/soap", "application/x-www-form-urlencoded", kAction, {}, 415, "text/xml"},
        RouteRow{"MediaTypeThatOnlyStartsLikeXml", "POST", "/soap", "text/xmlx", kAction, {}, 415, "text/xml"},
        RouteRow{"NoSoapAction", "POST", "/soap", "text/xml", {}, {}, 400, "needs a SOAPAction header"},
        RouteRow{"OwnOrigin", "POST", "/soap", "text/xml", kAction, "http://127.0.0.1:8801", 200, "WriteResponse"},
        RouteRow{"OwnOriginInUpperCase", "POST", "/soap", "text/xml", kAction, "HTTP://127.0.0.1:8801", 200,
                 "WriteResponse"},
        RouteRow{"PublicOrigin", "POST", "/soap", "text/xml", kAction, "https://plc.example", 200, "WriteResponse"},
        RouteRow{"PublicOriginWithItsDefaultPort", "POST", "/soap", "text/xml", kAction, "https://plc.example:443", 200,
                 "WriteResponse"},
        RouteRow{"OwnHostOnAnotherPort", "POST", "/soap", "text/xml", kAction, "http://127.0.0.1:8802", 403,
                 "this device's origin is http://127.0.0.1:8801"},
        RouteRow{"OwnAddressOtherScheme", "POST", "/soap", "text/xml", kAction, "https://127.0.0.1:8801", 403,
                 "forbidden"},
        RouteRow{"OpaqueOrigin", "POST", "/soap", "text/xml", kAction, "null", 403, "forbidden"},
        RouteRow{"ForeignPageAsksForTheWsdl", "GET", "/soap?wsdl", "", {}, "http://evil.example", 403, "forbidden"},
        RouteRow{"Wsdl", "GET", "/soap?wsdl", "", {}, {}, 200, "location=\"https://plc.example/soap\""},
        RouteRow{"WsdlByHead", "HEAD", "/soap?wsdl", "", {}, {}, 200, "location=\"https://plc.example/soap\""},
        RouteRow{"OtherPathIsNotChecked", "POST", "/other", "text/plain", {}, {}, 404, "not found"},
        RouteRow{"GetOfTheEndpoint", "GET", "/soap", "", {}, {}, 405, "method not allowed"},
        RouteRow{"HeadOfTheEndpoint", "HEAD", "/soap", "", {}, {}, 405, "method not allowed"}),
    [](const testing::TestParamInfo<RouteRow>& row) { return std::string(row.param.name); });

// With a rate of 1, a request that gets as far as the fault player is answered with 503. The two
// requests differ only in their media type: the first is refused with 415 before that point, the
// second is a valid SOAP request and gets the played error.
TEST(RequestRouterTest, PlaysNothingInPlaceOfARefusal) {
  device::DeviceMemory memory{device::MemoryLayout{{801}, 64, 4}};
  const device::SoapHandler soap(memory, kNamespaceBase);
  const device::WsdlDocument wsdl(kNamespaceBase, "/soap");
  device::FaultRates rates;
  rates.httpError = 1;
  device::FaultPlayer faults(rates);
  const device::RequestRouter router(soap, wsdl, "/soap", &faults);
  const std::string body = ReadBody("n", "801", "1", "0", "1");
  EXPECT_EQ(router.Route({"POST", "/soap", "text/plain", "\"\"", {}, body, kLocalOrigin}).status, 415u);
  EXPECT_EQ(router.Route({"POST", "/soap", "text/xml", "\"\"", {}, body, kLocalOrigin}).status, 503u);
}

// The public URL wins over the listen origin passed to Address. A URL of only scheme, host and
// port gets the endpoint path, so it ends in /soap; one with a path of its own, such as /dev/7,
// stays as it is.
TEST(WsdlDocumentTest, NamesTheListenAddressOrThePublicUrl) {
  EXPECT_EQ(device::WsdlDocument(kNamespaceBase, "/soap").Address("http://[::1]:8801"), "http://[::1]:8801/soap");
  EXPECT_EQ(device::WsdlDocument(kNamespaceBase, "/soap", "https://plc.example:8443").Address("http://x:1"),
            "https://plc.example:8443/soap");
  EXPECT_EQ(device::WsdlDocument(kNamespaceBase, "/soap", "http://proxy.example/dev/7").Address("http://x:1"),
            "http://proxy.example/dev/7");
}

}  // namespace
