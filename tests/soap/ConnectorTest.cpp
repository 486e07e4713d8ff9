/*
 * Drives the connector through its COM-style interface against scripted loopback servers, plain
 * and TLS, and checks what each exchange leaves behind: status, HTTP status, error text, trace and
 * response stream. The fixture connects to an endpoint first and then runs exchanges in the order
 * the connector demands: prepare, set the action, begin, write the body, end. Replies are scripted
 * before the exchange that consumes them, and the requests the server recorded are examined
 * afterwards. Much of what is tested is state that one connector carries from call to call, such
 * as its properties, its kept connection, its streams and the certificates it trusts, so the order
 * of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "ComTypes.h"
#include "HttpConnector.h"
#include "RawHttp.h"
#include "SoapTestSupport.h"
#include "StatusMatcher.h"
#include "TestCertificates.h"
#include "TestHttpServer.h"
#include "TlsTestServer.h"
#include "TransportFailureText.h"

namespace {

using testsupport::HttpReply;
using testsupport::IsStatus;
using Kind = testsupport::HttpReply::Kind;
using namespace std::chrono_literals;

constexpr const char* kAction = "http://velmar.example/action/VelmarSync.Read";
// Serves both as the default request body and as the ordinary answer. Its Body is empty and holds
// no fault, so the same text sent with a 500 must be refused.
const std::string kEnvelope =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body/></soap:Envelope>";
// The Fault element has the envelope's namespace, which makes a 500 with this body an answer of
// the service.
const std::string kFault =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
    "<faultcode>soap:Server</faultcode><faultstring>unknown port</faultstring>"
    "</soap:Fault></soap:Body></soap:Envelope>";
// Here Fault has no prefix and no default namespace is declared, so the element belongs to no
// namespace and does not count as a SOAP fault.
const std::string kUnqualifiedFault =
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Fault>"
    "<faultcode>Server</faultcode></Fault></soap:Body></soap:Envelope>";

// Holds one server and one connector for a test. The TLS and the parameterized fixtures below
// derive from it and share its helpers.
class Connector : public testing::Test {
 protected:
  Connector() {
    // A proxy of the environment must not take the tests' loopback traffic away.
    setenv("no_proxy", "127.0.0.1,::1,localhost", 1);
    m_connector = soaptest::Make<IConnector>(soap::CreateConnector);
  }

  // Sets the endpoint and connects. The raw_ call hands the status back as a value, so a test can
  // compare a failure without catching an exception.
  HRESULT ConnectTo(const std::string& url) {
    m_connector->Prepare();
    m_connector->SetProperty(kPropertyEndPointUrl, _variant_t(url.c_str()));
    return m_connector->raw_Connect();
  }

  // One request as the client makes it; the status of end message.
  HRESULT Exchange(const std::string& body = kEnvelope) {
    // The order is part of the contract: BeginMessage is refused without a SoapAction, and
    // EndMessage is refused without a begun message or a connected endpoint. The body goes into
    // the request stream between the two, and EndMessage performs the exchange.
    m_connector->Prepare();
    m_connector->SetProperty(kPropertySoapAction, _variant_t(kAction));
    m_connector->BeginMessage();
    m_connector->RequestStream()->Write(body.data(), static_cast<ULONG>(body.size()));
    return m_connector->raw_EndMessage();
  }

  std::string Text(const _bstr_t& property) {
    // Checks the type before touching bstrVal, because the variant is a union; another type fails
    // the test and gives an empty text. The true argument makes _bstr_t copy the string, so the
    // variant still owns and frees its own.
    const _variant_t value = m_connector->GetProperty(property);
    EXPECT_EQ(value.vt, VT_BSTR) << property.Ansi();
    return value.vt == VT_BSTR ? _bstr_t(value.bstrVal, true).Ansi() : std::string();
  }

  void SetFlag(const _bstr_t& property, bool on) {
    // The variant is filled by hand because the type matters: an integer variant such as
    // _variant_t(0L) is VT_I4, which the connector refuses for a flag. VARIANT_TRUE is -1, and a
    // VT_BOOL holding 1 is refused as well.
    _variant_t value;
    value.vt = VT_BOOL;
    value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    m_connector->SetProperty(property, value);
  }

  std::string Response() { return soaptest::BytesOf(m_connector->ResponseStream().GetInterfacePtr()); }

  // Declared before the connector, so it is destroyed after it: the connector lets go of its
  // connection while the server still exists.
  testsupport::TestHttpServer m_server;
  IConnectorPtr m_connector;
};

// Checks the request as the server received it, from the request line down to the body, and then
// the answer as the response stream gives it back.
TEST_F(Connector, PostsTheRequestWithTheSoapHeaders) {
  m_server.Script({HttpReply::Answer(200, "text/xml; charset=utf-8", kEnvelope)});
  ASSERT_THAT(ConnectTo(m_server.Url("/VelmarWebService/VelmarWebService.dll")), IsStatus(S_OK));
  // The two bytes C3 BC are one non-ASCII character in UTF-8. They must arrive unchanged, as the
  // charset in the Content-Type header promises.
  const std::string body = "<request>\xC3\xBC</request>";
  ASSERT_THAT(Exchange(body), IsStatus(S_OK));

  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/VelmarWebService/VelmarWebService.dll");
  EXPECT_EQ(requests[0].version, "HTTP/1.1");
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml; charset=\"utf-8\"");
  // The action is set without quotes; the connector adds the ones the header needs.
  EXPECT_EQ(requests[0].Header("SOAPAction"), std::string("\"") + kAction + "\"");
  // The request must not ask the server for permission to send its body, which would cost a wait
  // before each larger message.
  EXPECT_EQ(requests[0].Header("Expect"), "");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(Response(), kEnvelope);
}

TEST_F(Connector, ReadsBackItsPropertiesAndRefusesOthers) {
  // The defaults are in milliseconds: 30 s for an exchange and 5 s for connecting.
  EXPECT_EQ(m_connector->GetProperty(kPropertyTimeout).lVal, 30000);
  EXPECT_EQ(m_connector->GetProperty(kPropertyConnectTimeout).lVal, 5000);
  m_connector->SetProperty(kPropertyTimeout, _variant_t(1234L));
  m_connector->SetProperty(kPropertySoapAction, _variant_t(kAction));
  m_connector->SetProperty(kPropertyEndPointUrl, _variant_t("http://127.0.0.1:1/x"));
  EXPECT_EQ(m_connector->GetProperty(kPropertyTimeout).vt, VT_I4);
  EXPECT_EQ(m_connector->GetProperty(kPropertyTimeout).lVal, 1234);
  EXPECT_EQ(_bstr_t(m_connector->GetProperty(kPropertySoapAction).bstrVal, true).Ansi(), kAction);
  EXPECT_EQ(_bstr_t(m_connector->GetProperty(kPropertyEndPointUrl).bstrVal, true).Ansi(), "http://127.0.0.1:1/x");

  // Each row breaks one rule: a name the connector does not have, a value of the wrong type, a
  // timeout that is zero or negative, or an action with a line break, which would end the header
  // line and begin another.
  const struct {
    _bstr_t name;
    _variant_t value;
  } refused[] = {
      {"Endpoint", _variant_t("http://127.0.0.1/")},
      {"timeout", _variant_t(1000L)},
      {kPropertyTimeout, _variant_t("1000")},
      {kPropertyTimeout, _variant_t(0L)},
      {kPropertyConnectTimeout, _variant_t(-5L)},
      {kPropertyEndPointUrl, _variant_t(80L)},
      {kPropertySoapAction, _variant_t("a\"\r\nX-Evil: 1")},
      {kPropertySoapAction, _variant_t("urn:a\nb")},
  };
  for (const auto& row : refused)
    EXPECT_THAT(m_connector->raw_SetProperty(row.name, row.value), IsStatus(E_INVALIDARG)) << row.name.Ansi();
  _variant_t value;
  EXPECT_THAT(m_connector->raw_GetProperty(_bstr_t("Proxy"), &value), IsStatus(E_INVALIDARG));
  // The refused timeouts above must leave the earlier value in place, so 1234 is still there and
  // neither 0 nor the default.
  EXPECT_EQ(m_connector->GetProperty(kPropertyTimeout).lVal, 1234);
}

// Checks the starting values, that each setting reads back, and that refused values change
// nothing. Verification is on and tracing is off until a caller says otherwise.
TEST_F(Connector, HasTheTlsAndTraceProperties) {
  EXPECT_EQ(Text(kPropertyCaFile), "");
  EXPECT_EQ(Text(kPropertyErrorText), "");
  EXPECT_EQ(Text(kPropertyTraceText), "");
  for (const OLECHAR* flag : {kPropertySslVerify, kPropertyTrace})
    EXPECT_EQ(m_connector->GetProperty(flag).vt, VT_BOOL) << _bstr_t(flag).Ansi();
  EXPECT_EQ(m_connector->GetProperty(kPropertySslVerify).boolVal, VARIANT_TRUE);
  EXPECT_EQ(m_connector->GetProperty(kPropertyTrace).boolVal, VARIANT_FALSE);

  m_connector->SetProperty(kPropertyCaFile, _variant_t("/tmp/ca.pem"));
  SetFlag(kPropertySslVerify, false);
  SetFlag(kPropertyTrace, true);
  EXPECT_EQ(Text(kPropertyCaFile), "/tmp/ca.pem");
  EXPECT_EQ(m_connector->GetProperty(kPropertySslVerify).boolVal, VARIANT_FALSE);
  EXPECT_EQ(m_connector->GetProperty(kPropertyTrace).boolVal, VARIANT_TRUE);

  // A boolean variant has two valid values, -1 and 0. This one has the right type but the value 1,
  // and must be refused like a wrong type.
  _variant_t notABoolean;
  notABoolean.vt = VT_BOOL;
  notABoolean.boolVal = 1;
  // Flags take neither texts nor integers, and ErrorText and TraceText are results that a caller
  // can read but not set.
  const struct {
    _bstr_t name;
    _variant_t value;
  } refused[] = {
      {kPropertyCaFile, _variant_t(1L)},     {kPropertySslVerify, _variant_t("false")},
      {kPropertySslVerify, _variant_t(0L)},  {kPropertyTrace, _variant_t(1L)},
      {kPropertyTrace, notABoolean},         {kPropertyErrorText, _variant_t("x")},
      {kPropertyTraceText, _variant_t("x")}, {"sslverify", _variant_t(0L)},
  };
  for (const auto& row : refused)
    EXPECT_THAT(m_connector->raw_SetProperty(row.name, row.value), IsStatus(E_INVALIDARG)) << row.name.Ansi();
  // Both flags still have the values set before the refusals, the opposite of their defaults, so a
  // reset to the defaults would show here.
  EXPECT_EQ(m_connector->GetProperty(kPropertySslVerify).boolVal, VARIANT_FALSE);
  EXPECT_EQ(m_connector->GetProperty(kPropertyTrace).boolVal, VARIANT_TRUE);
  // An empty text is a valid value for the CA file: it takes the earlier file away.
  m_connector->SetProperty(kPropertyCaFile, _variant_t(""));
  EXPECT_EQ(Text(kPropertyCaFile), "");
}

TEST_F(Connector, ErrorTextTellsWhyTheLastExchangeFailed) {
  // The scripted reset is used up by the first exchange; from then on the server falls back to its
  // default answer.
  m_server.Script({HttpReply::Of(Kind::kReset)});
  m_server.SetDefault(HttpReply::Answer(200, "text/xml", kEnvelope));
  ASSERT_THAT(ConnectTo(m_server.Url()), IsStatus(S_OK));
  EXPECT_EQ(Text(kPropertyErrorText), "");
  EXPECT_THAT(Exchange(), IsStatus(SOAP_E_TRANSPORT));
  EXPECT_NE(Text(kPropertyErrorText), "");
  EXPECT_THAT(Exchange(), IsStatus(S_OK));
  EXPECT_EQ(Text(kPropertyErrorText), "") << "a success clears it";

  const std::uint16_t dead = testsupport::UnusedLoopbackPort();
  EXPECT_THAT(ConnectTo("http://127.0.0.1:" + std::to_string(dead) + "/soap"), IsStatus(SOAP_E_CONNECT_FAILED));
  // The reason names the port that was tried, so a reader of the text can tell which endpoint was
  // dead.
  EXPECT_NE(Text(kPropertyErrorText).find(std::to_string(dead)), std::string::npos) << Text(kPropertyErrorText);
}

// What a caller needs to tell a busy or unreachable device from an answer: the status of the
// connector's own failure and the HTTP status, each of the last exchange, and neither settable.
TEST_F(Connector, ErrorStatusAndHttpStatusTellWhatTheLastExchangeCameTo) {
  // Reads a numeric property and checks on the way that it is a VT_I4.
  const auto number = [&](const _bstr_t& property) {
    const _variant_t value = m_connector->GetProperty(property);
    EXPECT_EQ(value.vt, VT_I4);
    return static_cast<long>(value.lVal);
  };
  // The reset first: libcurl itself sends a request again that a reused connection lost.
  m_server.Script({HttpReply::Of(Kind::kReset), HttpReply::Answer(503, "text/html", "busy"),
                   HttpReply::Answer(404, "text/plain", "no")});
  m_server.SetDefault(HttpReply::Answer(200, "text/xml", kEnvelope));
  ASSERT_THAT(ConnectTo(m_server.Url()), IsStatus(S_OK));
  // Connecting alone leaves no HTTP status, since its probe sends no request; the zero means that
  // no answer has come yet.
  EXPECT_EQ(number(kPropertyErrorStatus), S_OK);
  EXPECT_EQ(number(kPropertyHttpStatus), 0);
  // A reset gives no status line, so its HTTP status is 0 and the connector's own status carries
  // the news. For 503 and 404 both values are set. The last row shows that a success replaces what
  // the failures left.
  const struct {
    const char* name;
    HRESULT status;
    long http;
  } rows[] = {
      {"reset", SOAP_E_TRANSPORT, 0},
      {"503", SOAP_E_HTTP_STATUS, 503},
      {"404", SOAP_E_HTTP_STATUS, 404},
      {"answer", S_OK, 200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_THAT(Exchange(), IsStatus(row.status));
    EXPECT_EQ(number(kPropertyErrorStatus), row.status);
    EXPECT_EQ(number(kPropertyHttpStatus), row.http);
  }
  EXPECT_THAT(m_connector->raw_SetProperty(_bstr_t(kPropertyErrorStatus), _variant_t(0L)), IsStatus(E_INVALIDARG));
  EXPECT_THAT(m_connector->raw_SetProperty(_bstr_t(kPropertyHttpStatus), _variant_t(0L)), IsStatus(E_INVALIDARG));

  const std::uint16_t dead = testsupport::UnusedLoopbackPort();
  EXPECT_THAT(ConnectTo("http://127.0.0.1:" + std::to_string(dead) + "/soap"), IsStatus(SOAP_E_CONNECT_FAILED));
  // A failed connect is recorded in the same property as a failed exchange.
  EXPECT_EQ(number(kPropertyErrorStatus), SOAP_E_CONNECT_FAILED);
}

// An answer libcurl took in full but the connector refuses has no message of libcurl's: its
// status and what its body says are the reason instead, until the next exchange succeeds.
TEST_F(Connector, ErrorTextOfAnAnswerThatIsNoneNamesItsStatusAndBody) {
  // The expected reason is the status line followed by a colon and the text of the body, without
  // its tags and without the newline at its end: "<html>oops</html>" becomes "oops". The redirect
  // has an empty body, so its reason stops after the status line.
  const struct {
    const char* name;
    HttpReply reply;
    std::string reason;
  } rows[] = {
      {"NotFound", HttpReply::Answer(404, "text/plain", "not found: this device serves /x\n"),
       "HTTP 404 Not Found: not found: this device serves /x"},
      {"Unavailable", HttpReply::Answer(503, "text/html", "<html><body><p>busy</p></body></html>"),
       "HTTP 503 Service Unavailable: busy"},
      {"ServerErrorPage", HttpReply::Answer(500, "text/html", "<html>oops</html>"),
       "HTTP 500 Internal Server Error: oops"},
      {"Redirect", HttpReply::Answer(302, "", ""), "HTTP 302 Status"},
  };
  m_server.SetDefault(HttpReply::Answer(200, "text/xml", kEnvelope));
  ASSERT_THAT(ConnectTo(m_server.Url()), IsStatus(S_OK));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // One reply for the exchange that is refused; the second exchange of the round gets the
    // server's default answer and must clear the reason.
    m_server.Script({row.reply});
    const HRESULT posted = Exchange();
    // A 500 can hold a fault, so EndMessage lets it pass and the verdict falls when the response
    // stream is asked for. The other statuses here are refused at once.
    if (row.reply.status == 500) {
      // The exchange completes; the response stream is what refuses it.
      EXPECT_THAT(posted, IsStatus(S_OK));
      IByteStream* raw = nullptr;
      EXPECT_THAT(m_connector->raw_ResponseStream(&raw), IsStatus(SOAP_E_HTTP_STATUS));
    } else {
      EXPECT_THAT(posted, IsStatus(SOAP_E_HTTP_STATUS));
    }
    EXPECT_EQ(Text(kPropertyErrorText), row.reason);
    EXPECT_THAT(Exchange(), IsStatus(S_OK));
    EXPECT_EQ(Text(kPropertyErrorText), "");
  }
  // A fault is an answer: no reason of the connector's.
  m_server.Script({HttpReply::Answer(500, "text/xml", kFault)});
  EXPECT_THAT(Exchange(), IsStatus(S_OK));
  EXPECT_EQ(Text(kPropertyErrorText), "");
}

// Follows one connector with the trace off, on and off again. Reading the trace empties it, so
// each check sees just the exchanges since the reading before.
TEST_F(Connector, TraceRecordsEachExchangeAsItWent) {
  m_server.SetDefault(HttpReply::Answer(200, "text/xml", kEnvelope));
  ASSERT_THAT(ConnectTo(m_server.Url()), IsStatus(S_OK));
  ASSERT_THAT(Exchange(), IsStatus(S_OK));
  EXPECT_EQ(Text(kPropertyTraceText), "") << "nothing is recorded while Trace is off";

  SetFlag(kPropertyTrace, true);
  ASSERT_THAT(Exchange("<request>traced</request>"), IsStatus(S_OK));
  const std::string trace = Text(kPropertyTraceText);
  // Requests are marked with ">" and answers with "<"; the trace must hold both bodies and the
  // time taken.
  for (const std::string& part :
       {std::string("> POST /soap HTTP/1.1\n"), std::string("> SOAPAction: \"") + kAction + "\"\n",
        std::string("<request>traced</request>"), std::string("< HTTP/1.1 200 "), kEnvelope, std::string(" ms\n")})
    EXPECT_NE(trace.find(part), std::string::npos) << part << "\nnot in\n" << trace;
  EXPECT_LT(trace.find("> POST"), trace.find("< HTTP/1.1 200")) << "request before answer";
  EXPECT_EQ(Text(kPropertyTraceText), "") << "reading it clears it";

  // A body over the limit is cut there, with its size.
  const std::string big(soap::WireTrace::kMaxBodyBytes + 1000, 'x');
  m_server.Script({HttpReply::Answer(200, "text/xml", big)});
  ASSERT_THAT(Exchange(), IsStatus(S_OK));
  const std::string cut = Text(kPropertyTraceText);
  EXPECT_NE(cut.find("[body of " + std::to_string(big.size()) + " bytes"), std::string::npos) << cut.substr(0, 400);
  EXPECT_EQ(cut.find(big), std::string::npos);
  EXPECT_NE(cut.find(big.substr(0, soap::WireTrace::kMaxBodyBytes)), std::string::npos);
  EXPECT_LT(cut.size(), big.size());

  SetFlag(kPropertyTrace, false);
  ASSERT_THAT(Exchange(), IsStatus(S_OK));
  EXPECT_EQ(Text(kPropertyTraceText), "");
}

// Certificates made for the test: a CA that no system store holds.
class ConnectorOverTls : public Connector {
 protected:
  // Runs beside the plain server of the base fixture. Its CA is trusted only where a test sets the
  // CA file, so a connect without that step must fail.
  testsupport::TlsTestServer m_tls;
};

TEST_F(ConnectorOverTls, RefusesAServerItCannotVerifyAndSaysWhy) {
  // The failure comes from Connect, whose probe already does the handshake, so an untrusted server
  // is found out before a request is sent.
  EXPECT_THAT(ConnectTo(m_tls.Url()), IsStatus(SOAP_E_TLS));
  EXPECT_NE(Text(kPropertyErrorText).find("SSL certificate problem"), std::string::npos) << Text(kPropertyErrorText);
}

// A refused certificate is named: who it is for, who signed it, when it holds, the protocol;
// and where the cure is to trust its CA, the reason says so.
TEST(ConnectorTlsReason, NamesTheCertificateAndTheCureWhereKnown) {
  // Each row picks the certificate to serve, whether the CA file is set, and what the reason must
  // say. The last column is true where trusting a CA would help: with no CA file, and with a
  // certificate that signed itself. For an expired certificate or one of another host it would
  // not, so the hint must be missing there.
  const struct {
    const char* name;
    testsupport::TlsTestServer::Choice served;
    bool withCa;
    std::string message;
    std::string subjectAndIssuer;
    bool untrusted;
  } rows[] = {
      {"NoCaFile", &testsupport::TestCertificates::Server, false, "unable to get local issuer certificate",
       "subject CN=localhost, issuer CN=Quendal Test CA", true},
      {"SelfSigned", &testsupport::TestCertificates::SelfSigned, true, "self-signed certificate",
       "subject CN=localhost, issuer CN=localhost", true},
      {"Expired", &testsupport::TestCertificates::Expired, true, "certificate has expired",
       "subject CN=localhost, issuer CN=Quendal Test CA", false},
      {"WrongHost", &testsupport::TestCertificates::WrongHost, true, "match",
       "subject CN=wrong-host.example, issuer CN=Quendal Test CA", false},
  };
  // The pattern stays within one clause of the reason, since [^;]* cannot cross a semicolon. It
  // fixes the form of the two dates and accepts TLS 1.2 or 1.3, but leaves the dates themselves
  // open because the certificates are made for the test.
  const std::regex validity(
      "; certificate [^;]*, valid [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} UTC to "
      "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} UTC, TLSv1\\.[23](;|$)");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new server and a new connector for each row, so no certificate or setting of an earlier
    // row can influence the result.
    testsupport::TlsTestServer server(row.served);
    IConnectorPtr connector = soaptest::Make<IConnector>(soap::CreateConnector);
    // Setting the CA file leaves one thing wrong with the served certificate: its signer, its
    // dates or its host name.
    if (row.withCa) connector->SetProperty(kPropertyCaFile, _variant_t(server.CaFile().c_str()));
    connector->SetProperty(kPropertyEndPointUrl, _variant_t(server.Url().c_str()));
    EXPECT_THAT(connector->raw_Connect(), IsStatus(SOAP_E_TLS));
    const std::string reason = _bstr_t(connector->GetProperty(kPropertyErrorText).bstrVal, true).Ansi();
    EXPECT_NE(reason.find(row.message), std::string::npos) << reason;
    EXPECT_NE(reason.find("; certificate " + row.subjectAndIssuer + ", valid "), std::string::npos) << reason;
    EXPECT_TRUE(std::regex_search(reason, validity)) << reason;
    // The reason must stay on one line.
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    // Compares two booleans, so the row fails both when the hint is missing where it is due and
    // when it appears where it would not help.
    EXPECT_EQ(reason.ends_with(std::string("; ") + std::string(soap::kUntrustedHint)), row.untrusted) << reason;
  }
}

// The CA file's store and the recorder of the device's certificate both work on the TLS
// context of each connection, one after the other on the same connector: a CA file that does
// not vouch for the device, one that does, none again. The certificate is named whatever the
// store, and the store decides the verdict.
TEST_F(ConnectorOverTls, ACaFileAndTheNamedCertificateHoldTogether) {
  // A second set of certificates with a CA of its own, which did not sign the one the server uses.
  const testsupport::TestCertificates otherAuthority;
  const struct {
    const char* what;
    std::string caFile;
    HRESULT status;
  } rows[] = {
      {"the CA file of another authority", otherAuthority.CaFile(), SOAP_E_TLS},
      {"the CA file of the device's authority", m_tls.CaFile(), S_OK},
      {"no CA file after one", "", SOAP_E_TLS},
      {"the device's authority again", m_tls.CaFile(), S_OK},
  };
  // The same connector goes through all rows, so each change of the CA file must take effect at
  // the next connect. A store left over from the second row would let the third one pass.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    m_connector->SetProperty(kPropertyCaFile, _variant_t(row.caFile.c_str()));
    EXPECT_THAT(ConnectTo(m_tls.Url()), IsStatus(row.status));
    const std::string reason = Text(kPropertyErrorText);
    if (row.status == S_OK) {
      EXPECT_EQ(reason, "");
      continue;
    }
    // rfind with position 0 can match only at the start, so a result of 0 means that the reason
    // begins with this text.
    EXPECT_EQ(reason.rfind("SSL certificate problem: unable to get local issuer certificate; certificate subject "
                           "CN=localhost, issuer CN=Quendal Test CA, valid ",
                           0),
              0u)
        << reason;
    EXPECT_TRUE(reason.ends_with(", TLSv1.3; " + std::string(soap::kUntrustedHint))) << reason;
  }
}

TEST_F(ConnectorOverTls, TrustsTheGivenCaFile) {
  // First fails without the CA file, so that the success afterwards can only be due to it, and so
  // that there is a reason to clear.
  EXPECT_THAT(ConnectTo(m_tls.Url()), IsStatus(SOAP_E_TLS));
  m_connector->SetProperty(kPropertyCaFile, _variant_t(m_tls.CaFile().c_str()));
  SetFlag(kPropertyTrace, true);
  ASSERT_THAT(ConnectTo(m_tls.Url()), IsStatus(S_OK)) << Text(kPropertyErrorText);
  EXPECT_EQ(Text(kPropertyErrorText), "") << "a success clears the reason of the failure before";
  // The probe's exchange sends nothing; its handshake, a full one, is named inside it.
  const std::string trace = Text(kPropertyTraceText);
  // The two lines must follow each other directly: the connect heading and then the handshake with
  // its protocol and cipher.
  EXPECT_NE(trace.find("* Connect " + m_tls.Url() + "\n* TLS TLSv1.3, cipher "), std::string::npos) << trace;
  // The certificate's end date is followed at once by the time taken, so no request or answer was
  // recorded between them.
  EXPECT_NE(trace.find(" UTC\n* took "), std::string::npos) << trace;
  // Without the file again, the same server is refused.
  m_connector->SetProperty(kPropertyCaFile, _variant_t(""));
  EXPECT_THAT(ConnectTo(m_tls.Url()), IsStatus(SOAP_E_TLS));
}

TEST_F(ConnectorOverTls, AMissingCaFileIsATlsFailureWithItsReason) {
  m_connector->SetProperty(kPropertyCaFile, _variant_t(m_tls.Path("none.pem").c_str()));
  EXPECT_THAT(ConnectTo(m_tls.Url()), IsStatus(SOAP_E_TLS));
  // The path is part of the reason, since the file is at fault here and not the server.
  EXPECT_NE(Text(kPropertyErrorText).find(m_tls.Path("none.pem")), std::string::npos) << Text(kPropertyErrorText);
}

// The CA file's certificates are kept for the process, but a file that changed is read again:
// emptied it trusts nothing and says why; given its certificate back it trusts again.
TEST_F(ConnectorOverTls, ACaFileThatChangesIsReadAgain) {
  const std::string copy = m_tls.Path("changing-ca.pem");
  // The stream is closed when the lambda returns, so the new content is in the file before the
  // next connect reads it.
  const auto writeFile = [&](const std::string& text) {
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out << text;
  };
  std::ifstream in(m_tls.CaFile(), std::ios::binary);
  // The extra parentheses around the first argument are needed: without them the line would
  // declare a function and not a string.
  const std::string ca((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  writeFile(ca);
  m_connector->SetProperty(kPropertyCaFile, _variant_t(copy.c_str()));
  ASSERT_THAT(ConnectTo(m_tls.Url()), IsStatus(S_OK)) << Text(kPropertyErrorText);
  writeFile("not a certificate\n");
  EXPECT_THAT(ConnectTo(m_tls.Url()), IsStatus(SOAP_E_TLS));
  // The old certificates must not be used in place of the broken file. A stale copy would let this
  // connect succeed.
  EXPECT_NE(Text(kPropertyErrorText).find("error setting certificate file: " + copy), std::string::npos)
      << Text(kPropertyErrorText);
  writeFile(ca);
  EXPECT_THAT(ConnectTo(m_tls.Url()), IsStatus(S_OK)) << Text(kPropertyErrorText);
  // Another connector of the process trusts the same file as it is now.
  IConnectorPtr other = soaptest::Make<IConnector>(soap::CreateConnector);
  // This connector has not used the file before. Its success shows that what is kept for the
  // process matches the restored file and not the broken text in between.
  other->SetProperty(kPropertyCaFile, _variant_t(copy.c_str()));
  other->SetProperty(kPropertyEndPointUrl, _variant_t(m_tls.Url().c_str()));
  EXPECT_THAT(other->raw_Connect(), IsStatus(S_OK));
}

TEST_F(ConnectorOverTls, SSLVerifyOffTakesAnyCertificate) {
  // Turning verification off lets the certificate of the unknown CA pass. Turning it on again must
  // hold for the very next connect, even though the same server has just been accepted.
  SetFlag(kPropertySslVerify, false);
  EXPECT_THAT(ConnectTo(m_tls.Url()), IsStatus(S_OK)) << Text(kPropertyErrorText);
  SetFlag(kPropertySslVerify, true);
  EXPECT_THAT(ConnectTo(m_tls.Url()), IsStatus(SOAP_E_TLS));
}

// The scheme that does not match the port is named as the cause (a plain device that closes
// without a word is not taken for one that speaks https: the played drop of the e2e tests).
TEST_F(ConnectorOverTls, SaysWhenTheEndpointIsHttpButTheDeviceSpeaksHttps) {
  // Exchanges the scheme and keeps host, port and path, so plain HTTP is spoken to the TLS port.
  const std::string url = "http://" + m_tls.Url().substr(std::string("https://").size());
  ASSERT_THAT(ConnectTo(url), IsStatus(S_OK)) << "the probe of a plain endpoint connects only";
  EXPECT_THAT(Exchange(), IsStatus(SOAP_E_TRANSPORT));
  // Compared in full: the message of libcurl first, then the connector's hint, joined by a
  // semicolon.
  EXPECT_EQ(Text(kPropertyErrorText), "Empty reply from server; " + std::string(soap::kSpeaksHttpsHint));
}

TEST(ConnectorTls, RefusesACertificateOfAnotherHost) {
  testsupport::TlsTestServer other(&testsupport::TestCertificates::WrongHost);
  IConnectorPtr connector = soaptest::Make<IConnector>(soap::CreateConnector);
  // The CA is trusted here, so the signature is in order and the name is the only thing left to
  // refuse: the certificate is for wrong-host.example, the address is 127.0.0.1.
  connector->SetProperty(kPropertyCaFile, _variant_t(other.CaFile().c_str()));
  connector->SetProperty(kPropertyEndPointUrl, _variant_t(other.Url().c_str()));
  EXPECT_THAT(connector->raw_Connect(), IsStatus(SOAP_E_TLS));
  const std::string reason = _bstr_t(connector->GetProperty(kPropertyErrorText).bstrVal, true).Ansi();
  EXPECT_NE(reason.find("127.0.0.1"), std::string::npos) << reason;
  EXPECT_NE(reason.find("match"), std::string::npos) << reason;
}

// An exchange timeout far below the connect timeout (5 s by default), and how much longer
// than it an exchange may take: one that kept to the connect timeout instead takes longer.
constexpr auto kShortTimeout = 300ms;
constexpr auto kTimeoutMargin = 1500ms;

// An answer is judged at two points: by EndMessage, and for an exchange that completed, by the
// request for the response stream. A 500 without a fault, for example, gives S_OK at the first and
// SOAP_E_HTTP_STATUS at the second.
struct Answer {
  const char* name;
  HttpReply reply;
  HRESULT expected;  // of end message
  // Of the response stream after an exchange that completed: a 500 is the service's answer
  // only when it holds a SOAP fault.
  HRESULT response = S_OK;
};
// Lets GoogleTest show the row's name in its messages instead of its bytes.
void PrintTo(const Answer& row, std::ostream* os) { *os << row.name; }

class ConnectorAnswers : public Connector, public testing::WithParamInterface<Answer> {};

TEST_P(ConnectorAnswers, AcceptsOnlySoapAnswers) {
  const Answer& row = GetParam();
  m_server.Script({row.reply});
  ASSERT_THAT(ConnectTo(m_server.Url()), IsStatus(S_OK));
  // Set for all rows, although only NoAnswerInTime waits for it. The time check below therefore
  // also covers the rows with large bodies, which must be done within 1800 ms.
  m_connector->SetProperty(kPropertyTimeout, _variant_t(static_cast<long>(kShortTimeout.count())));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THAT(Exchange(), IsStatus(row.expected));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kShortTimeout + kTimeoutMargin);
  if (FAILED(row.expected)) {
    // What arrived before the refusal, such as the body of a 404 or the part of a body up to the
    // cap, must not be readable as an answer.
    EXPECT_EQ(Response(), "") << "a refused answer leaves nothing to read";
    return;
  }
  IByteStream* raw = nullptr;
  EXPECT_THAT(m_connector->raw_ResponseStream(&raw), IsStatus(row.response));
  IByteStreamPtr stream;
  // Attach takes over the reference that raw_ResponseStream returned without adding another, so
  // the stream is released once at the end of the test. After a refusal the pointer is null and
  // there is nothing to release.
  stream.Attach(raw);
  if (FAILED(row.response)) {
    EXPECT_EQ(raw, nullptr);
  } else if (row.reply.kind == Kind::kAnswer) {
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(soaptest::BytesOf(raw), row.reply.body);
  }
}

// A reply that is described by its size alone; the kind says what grows to that size and how its
// length is announced.
HttpReply Sized(Kind kind, std::size_t bytes) {
  HttpReply reply = HttpReply::Of(kind);
  reply.oversizeBytes = bytes;
  return reply;
}

// The cap itself is still allowed: a body of kCap bytes passes and one of kCap + 1 is refused. The
// three over-the-cap rows reach that size by chunks, by closing the connection and by
// Content-Length.
constexpr std::size_t kCap = soap::ResponseCapture::kMaxBodyBytes;

// The rows are grouped by what decides the outcome: the status, then the content of a 500, then
// the transport and the size limits. EndlessHeaders sends 4 MiB of headers, 4194304 bytes, and
// must be stopped like a body that is too long.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConnectorAnswers,
    testing::Values(
        // The statuses: 200 is an answer, 500 one when it holds a fault, any other is none,
        // whatever it carries.
        Answer{"Ok", HttpReply::Answer(200, "text/xml", kEnvelope), S_OK},
        Answer{"Accepted", HttpReply::Answer(202, "text/xml", kEnvelope), SOAP_E_HTTP_STATUS},
        Answer{"NoContent", HttpReply::Answer(204, "", ""), SOAP_E_HTTP_STATUS},
        Answer{"MovedPermanently", HttpReply::Answer(301, "text/xml", kEnvelope), SOAP_E_HTTP_STATUS},
        Answer{"Redirect", HttpReply::Answer(302, "text/xml", kEnvelope), SOAP_E_HTTP_STATUS},
        Answer{"BadRequest", HttpReply::Answer(400, "text/xml", kFault), SOAP_E_HTTP_STATUS},
        Answer{"NotFound", HttpReply::Answer(404, "text/html", "<html>Not Found</html>"), SOAP_E_HTTP_STATUS},
        Answer{"FaultAsXml", HttpReply::Answer(500, "text/xml; charset=utf-8", kFault), S_OK},
        Answer{"Unavailable", HttpReply::Answer(503, "text/xml", kEnvelope), SOAP_E_HTTP_STATUS},
        // What a 500 holds decides, not the type it names.
        Answer{"OkWithAnythingInIt", HttpReply::Answer(200, "text/plain", "not XML"), S_OK},
        Answer{"FaultAsSoapXml", HttpReply::Answer(500, "application/soap+xml", kFault), S_OK},
        Answer{"FaultWithoutContentType", HttpReply::Answer(500, "", kFault), S_OK},
        Answer{"FaultAsHtml", HttpReply::Answer(500, "text/html", kFault), S_OK},
        Answer{"ServerErrorEnvelopeWithoutFault", HttpReply::Answer(500, "text/xml", kEnvelope), S_OK,
               SOAP_E_HTTP_STATUS},
        Answer{"ServerErrorUnqualifiedFault", HttpReply::Answer(500, "text/xml", kUnqualifiedFault), S_OK,
               SOAP_E_HTTP_STATUS},
        Answer{"ServerErrorPage", HttpReply::Answer(500, "text/html", "<html>oops</html>"), S_OK, SOAP_E_HTTP_STATUS},
        Answer{"ServerErrorPageWithoutType", HttpReply::Answer(500, "", "<!DOCTYPE html><html/>"), S_OK,
               SOAP_E_HTTP_STATUS},
        Answer{"ServerErrorText", HttpReply::Answer(500, "text/plain", "oops"), S_OK, SOAP_E_HTTP_STATUS},
        Answer{"ServerErrorEmpty", HttpReply::Answer(500, "", ""), S_OK, SOAP_E_HTTP_STATUS},
        Answer{"NoAnswerInTime", HttpReply::Delayed(10s, HttpReply::Answer(200, "text/xml", kEnvelope)),
               SOAP_E_TIMEOUT},
        Answer{"Reset", HttpReply::Of(Kind::kReset), SOAP_E_TRANSPORT},
        Answer{"Garbage", HttpReply::Of(Kind::kGarbage), SOAP_E_TRANSPORT},
        Answer{"ChunkedAtTheCap", Sized(Kind::kUnboundedChunked, kCap), S_OK},
        Answer{"ChunkedOverTheCap", Sized(Kind::kUnboundedChunked, kCap + 1), SOAP_E_RESPONSE_TOO_LARGE},
        Answer{"CloseDelimitedOverTheCap", Sized(Kind::kUnboundedClose, kCap + 1), SOAP_E_RESPONSE_TOO_LARGE},
        Answer{"ContentLengthOverTheCap", Sized(Kind::kHugeContentLength, kCap + 1), SOAP_E_RESPONSE_TOO_LARGE},
        Answer{"EndlessHeaders", Sized(Kind::kHugeHeaders, 4u << 20), SOAP_E_RESPONSE_TOO_LARGE}),
    soaptest::RowName());

// When a short exchange timeout is set, against a connect timeout far longer: each way must
// have the exchange end after the timeout, not after the connect timeout.
struct TimeoutRow {
  // The two flags below make four combinations, and the suite has a row for each.
  const char* name;
  bool beforeConnect;   // set before Connect's probe, else after it
  bool exchangeBefore;  // a request was answered before the one that waits
};
void PrintTo(const TimeoutRow& row, std::ostream* os) { *os << row.name; }

class ConnectorTimeouts : public Connector, public testing::WithParamInterface<TimeoutRow> {};

// Each row brings the connector to the waiting request by another path, since a timeout may be set
// before the handle's first use, after the probe or after a finished request.
TEST_P(ConnectorTimeouts, EndTheExchangeInTime) {
  const TimeoutRow& row = GetParam();
  if (row.exchangeBefore) m_server.Script({HttpReply::Answer(200, "text/xml", kEnvelope)});
  // Script adds to what is already queued, so with exchangeBefore the quick answer comes first and
  // the delayed one second.
  m_server.Script({HttpReply::Delayed(10s, HttpReply::Answer(200, "text/xml", kEnvelope))});
  const _variant_t timeout(static_cast<long>(kShortTimeout.count()));
  // Fixes the longer timeout at 5 s, so the test does not depend on the default.
  m_connector->SetProperty(kPropertyConnectTimeout, _variant_t(5000L));
  if (row.beforeConnect) m_connector->SetProperty(kPropertyTimeout, timeout);
  ASSERT_THAT(ConnectTo(m_server.Url()), IsStatus(S_OK));
  if (row.exchangeBefore) {
    ASSERT_THAT(Exchange(), IsStatus(S_OK));
  }
  if (!row.beforeConnect) m_connector->SetProperty(kPropertyTimeout, timeout);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THAT(Exchange(), IsStatus(SOAP_E_TIMEOUT));
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the exchange really waited and did not fail at once for another
  // reason. It allows 50 ms of timer slack, so anything from 250 ms to under 1800 ms passes.
  EXPECT_GE(took, kShortTimeout - 50ms);
  EXPECT_LT(took, kShortTimeout + kTimeoutMargin);
}

INSTANTIATE_TEST_SUITE_P(Rows, ConnectorTimeouts,
                         testing::Values(TimeoutRow{"SetAfterConnect", false, false},
                                         TimeoutRow{"ShorterThanConnectTimeoutSetBeforeTheFirstRequest", true, false},
                                         TimeoutRow{"SetBeforeConnectWithAnAnswerBefore", true, true},
                                         TimeoutRow{"ShortenedAfterAnAnswer", false, true}),
                         soaptest::RowName());

TEST_F(Connector, KeepsOneConnectionForAllRequests) {
  m_server.SetDefault(HttpReply::Answer(200, "text/xml", kEnvelope));
  ASSERT_THAT(ConnectTo(m_server.Url()), IsStatus(S_OK));
  for (int i = 0; i < 3; ++i) ASSERT_THAT(Exchange(), IsStatus(S_OK));
  // The requests carry the number of the connection they came in on; three requests with one
  // number in the set mean that the connection was reused.
  std::set<int> connections;
  for (const auto& request : m_server.Requests()) connections.insert(request.connection);
  EXPECT_EQ(m_server.Requests().size(), 3u);
  EXPECT_EQ(connections.size(), 1u);
  // Connect's probe of the host is the only other connection.
  EXPECT_LE(m_server.AcceptedConnections(), 2);
}

// The handle keeps its options from one request to the next: what changes in between (the
// action, the endpoint through Connect, the timeout) must still reach the next request.
TEST_F(Connector, ChangesBetweenRequestsReachTheNextRequest) {
  m_server.SetDefault(HttpReply::Answer(200, "text/xml", kEnvelope));
  ASSERT_THAT(ConnectTo(m_server.Url("/first")), IsStatus(S_OK));
  ASSERT_THAT(Exchange(), IsStatus(S_OK));
  // Spelled out step by step because Exchange would set its own action; this request needs a
  // different one between two ordinary ones.
  m_connector->Prepare();
  m_connector->SetProperty(kPropertySoapAction, _variant_t("urn:other"));
  m_connector->BeginMessage();
  m_connector->RequestStream()->Write(kEnvelope.data(), static_cast<ULONG>(kEnvelope.size()));
  ASSERT_THAT(m_connector->raw_EndMessage(), IsStatus(S_OK));
  ASSERT_THAT(Exchange(), IsStatus(S_OK));
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Header("SOAPAction"), "\"urn:other\"");
  // The third request must carry the usual action again, with nothing left of the one before it.
  EXPECT_EQ(requests[2].Header("SOAPAction"), std::string("\"") + kAction + "\"");
  EXPECT_EQ(requests[2].target, "/first");

  // Another server on another port: the move must change the target as well as the connection, and
  // the action must still be sent.
  testsupport::TestHttpServer second;
  second.Script({HttpReply::Answer(200, "text/xml", kEnvelope),
                 HttpReply::Delayed(10s, HttpReply::Answer(200, "text/xml", kEnvelope))});
  ASSERT_THAT(ConnectTo(second.Url("/second")), IsStatus(S_OK));
  ASSERT_THAT(Exchange(), IsStatus(S_OK));
  ASSERT_EQ(second.Requests().size(), 1u);
  EXPECT_EQ(second.Requests()[0].target, "/second");
  EXPECT_EQ(second.Requests()[0].method, "POST");
  EXPECT_EQ(second.Requests()[0].Header("SOAPAction"), std::string("\"") + kAction + "\"");
  // The first server's count stays at 3, so the request after the move did not go to the old
  // endpoint.
  EXPECT_EQ(m_server.Requests().size(), 3u);
  // Shortens the timeout between two requests on a connection already in use, just before the
  // delayed reply.
  m_connector->SetProperty(kPropertyTimeout, _variant_t(static_cast<long>(kShortTimeout.count())));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THAT(Exchange(), IsStatus(SOAP_E_TIMEOUT));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kShortTimeout + kTimeoutMargin);
}

// The connector empties its streams for the next request and keeps their room, but only
// those that no one else holds: a stream still held keeps what it showed, and the connector
// goes on with a fresh one.
TEST_F(Connector, AHeldStreamSurvivesTheNextPrepareUnchanged) {
  // Differs from the first answer, so a held stream that was reused by mistake would show the new
  // text.
  const std::string second = kEnvelope + "<!-- the second answer -->";
  m_server.Script({HttpReply::Answer(200, "text/xml", kEnvelope), HttpReply::Answer(200, "text/xml", second)});
  ASSERT_THAT(ConnectTo(m_server.Url()), IsStatus(S_OK));
  const std::string firstRequest = "<first/>";
  ASSERT_THAT(Exchange(firstRequest), IsStatus(S_OK));
  // These two pointers hold a reference each across Prepare, which is what must keep the connector
  // from emptying the streams.
  const IByteStreamPtr heldResponse = m_connector->ResponseStream();
  const IByteStreamPtr heldRequest = m_connector->RequestStream();
  ASSERT_EQ(soaptest::BytesOf(heldResponse.GetInterfacePtr()), kEnvelope);

  m_connector->Prepare();
  // Different addresses show that the connector took new streams; the old ones are still alive, so
  // their addresses cannot have been given out again.
  EXPECT_NE(m_connector->ResponseStream().GetInterfacePtr(), heldResponse.GetInterfacePtr());
  EXPECT_NE(m_connector->RequestStream().GetInterfacePtr(), heldRequest.GetInterfacePtr());
  EXPECT_EQ(Response(), "");
  EXPECT_EQ(soaptest::BytesOf(heldResponse.GetInterfacePtr()), kEnvelope);
  EXPECT_EQ(soaptest::BytesOf(heldRequest.GetInterfacePtr()), firstRequest);

  // A whole further exchange must not touch the held streams either, and its request must hold
  // just its own body, with nothing of the first.
  ASSERT_THAT(Exchange("<second/>"), IsStatus(S_OK));
  EXPECT_EQ(Response(), second);
  EXPECT_EQ(soaptest::BytesOf(heldResponse.GetInterfacePtr()), kEnvelope);
  EXPECT_EQ(soaptest::BytesOf(heldRequest.GetInterfacePtr()), firstRequest);
  ASSERT_EQ(m_server.Requests().size(), 2u);
  EXPECT_EQ(m_server.Requests()[1].body, "<second/>");
}

TEST_F(Connector, RecoversOnANewConnectionAfterAReset) {
  m_server.Script({HttpReply::Of(Kind::kReset)});
  m_server.SetDefault(HttpReply::Answer(200, "text/xml", kEnvelope));
  ASSERT_THAT(ConnectTo(m_server.Url()), IsStatus(S_OK));
  // The failure is reported and not retried in silence, although the server's default answer would
  // have let a second try succeed.
  EXPECT_THAT(Exchange(), IsStatus(SOAP_E_TRANSPORT));
  EXPECT_THAT(Exchange(), IsStatus(S_OK));
  EXPECT_EQ(Response(), kEnvelope);
}

// A kept-alive connection that drops once the request is in: libcurl on its own would send
// the request again on a fresh connection, and a Write would reach the device twice. The
// connector sends each request once; whether to try again is its caller's choice.
TEST_F(Connector, SendsARequestOnceWhenAKeptConnectionDropsAfterIt) {
  // The first reply sets up a kept connection, and the reset then hits the request that reuses it.
  // A reset on a first connection would not bring about the case tested here.
  m_server.Script({HttpReply::Answer(200, "text/xml", kEnvelope), HttpReply::Of(Kind::kReset)});
  m_server.SetDefault(HttpReply::Answer(200, "text/xml", kEnvelope));
  ASSERT_THAT(ConnectTo(m_server.Url()), IsStatus(S_OK));
  ASSERT_THAT(Exchange("<first/>"), IsStatus(S_OK));
  EXPECT_THAT(Exchange("<second/>"), IsStatus(SOAP_E_TRANSPORT));
  // The text tells the caller that the request was not repeated, so a caller who wants another try
  // has to make it.
  EXPECT_NE(Text(kPropertyErrorText).find("not sent again"), std::string::npos) << Text(kPropertyErrorText);
  // Counts the first request and one copy of the second. Had the second been sent again, the
  // default answer would have made it succeed and the count would be 3.
  ASSERT_EQ(m_server.Requests().size(), 2u);
  // The next request goes out on a fresh connection, once.
  EXPECT_THAT(Exchange("<third/>"), IsStatus(S_OK));
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].body, "<third/>");
  // The dropped connection must not be used again.
  EXPECT_NE(requests[2].connection, requests[1].connection);
}

// After a failed connect a message can still be begun, but EndMessage refuses it because no
// endpoint is connected.
TEST_F(Connector, DeadEndpointFailsAtConnectAndSendsNothing) {
  ASSERT_THAT(ConnectTo("http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/soap"),
              IsStatus(SOAP_E_CONNECT_FAILED));
  m_connector->Prepare();
  m_connector->SetProperty(kPropertySoapAction, _variant_t(kAction));
  m_connector->BeginMessage();
  EXPECT_THAT(m_connector->raw_EndMessage(), IsStatus(SOAP_E_UNEXPECTED));
}

TEST_F(Connector, HttpsToAServerWithoutTlsFailsAtConnect) {
  // The test server waits for a request's end that a TLS hello never brings.
  m_connector->SetProperty(kPropertyConnectTimeout, _variant_t(300L));
  EXPECT_TRUE(FAILED(ConnectTo("https://127.0.0.1:" + std::to_string(m_server.Port()) + "/soap")));
  // The handshake bytes must not be taken for a request, and no plain request may follow the
  // failed connect.
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(Connector, RefusesEndpointsThatAreNotHttpUrls) {
  // Each address breaks one rule: none at all, no scheme, a scheme other than http and https, no
  // host, a port above 65535, a space in the host, or plain text.
  for (const char* url : {"", "127.0.0.1:8801/soap", "ftp://127.0.0.1/soap", "file:///etc/passwd", "http://",
                          "http:///soap", "http://127.0.0.1:99999/soap", "http://exa mple/soap", "not a url"})
    EXPECT_THAT(ConnectTo(url), IsStatus(E_INVALIDARG)) << url;
  // No connection was even opened, so the addresses were refused before the network was used.
  EXPECT_EQ(m_server.AcceptedConnections(), 0);
}

TEST_F(Connector, RefusesCallsOutOfOrder) {
  // The steps build on each other: each refusal is followed by the step that was missing, so that
  // the next call fails for a different reason.
  m_connector->Prepare();
  EXPECT_THAT(m_connector->raw_BeginMessage(), IsStatus(SOAP_E_UNEXPECTED)) << "no SoapAction";
  m_connector->SetProperty(kPropertySoapAction, _variant_t(kAction));
  m_connector->BeginMessage();
  EXPECT_THAT(m_connector->raw_EndMessage(), IsStatus(SOAP_E_UNEXPECTED)) << "not connected";
  // ConnectTo prepares the connector again, so the message begun above no longer counts and the
  // EndMessage below has nothing to send.
  ASSERT_THAT(ConnectTo(m_server.Url()), IsStatus(S_OK));
  EXPECT_THAT(m_connector->raw_EndMessage(), IsStatus(SOAP_E_UNEXPECTED)) << "no message begun";
  // A new endpoint must be connected again before a request goes there.
  m_connector->SetProperty(kPropertyEndPointUrl, _variant_t(m_server.Url("/other").c_str()));
  m_connector->BeginMessage();
  EXPECT_THAT(m_connector->raw_EndMessage(), IsStatus(SOAP_E_UNEXPECTED));
  // None of the refused calls let a request out.
  EXPECT_TRUE(m_server.Requests().empty());
}

}  // namespace
