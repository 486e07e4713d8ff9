// quendal-device over loopback https: exchanges with a client that trusts the test CA, the
// certificates a client refuses, the wrong protocol on either kind of port, the handshake's
// deadline, old TLS versions, bad certificate files and a clean stop.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "CurlSession.h"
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
using testsupport::TestCertificates;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The certificate options come first and the extra ones follow in the order given, so
// TlsArgs(pair, {"--quiet"}) yields five arguments ending in --quiet.
std::vector<std::string> TlsArgs(const TestCertificates::Pair& pair, std::vector<std::string> more = {}) {
  std::vector<std::string> args{"--tls-cert", pair.cert, "--tls-key", pair.key};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A CURLOPT_SSLVERSION value: this version and no other.
long Exactly(long version, long max) { return version | max; }

std::string WithHost(const std::string& url, const std::string& host) {
  const auto start = url.find("://") + 3;
  return url.substr(0, start) + host + url.substr(url.find(':', start));
}

// The tests of this suite share one set of certificates and one device process, so they also share
// its log and its memory. Tests that need other options or stop the device start one of their own.
class DeviceTlsTest : public testing::Test {
 protected:
  // The certificates must exist before the device, whose command line names their files.
  static void SetUpTestSuite() {
    s_certificates = std::make_unique<TestCertificates>();
    s_device = std::make_unique<DeviceProcess>(TlsArgs(s_certificates->Server(), {"--threads", "2"}));
  }
  // Reverse order of the set-up: the process goes before the object that made the files it was
  // started with.
  static void TearDownTestSuite() {
    s_device.reset();
    s_certificates.reset();
  }

  static std::unique_ptr<TestCertificates> s_certificates;
  static std::unique_ptr<DeviceProcess> s_device;
};
std::unique_ptr<TestCertificates> DeviceTlsTest::s_certificates;
std::unique_ptr<DeviceProcess> DeviceTlsTest::s_device;

TEST_F(DeviceTlsTest, ReadsAndWritesOverHttpsOnOneConnectionAndLogsEach) {
  ASSERT_TRUE(s_device->Url().starts_with("https://127.0.0.1:")) << s_device->Url();
  const std::string written = "over TLS";
  // The certificate names the address and the host name.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    // A fresh session for each host name, so the Write has to open a connection and check the
    // certificate against that name. The Read then shows whether the same connection was kept.
    CurlSession session;
    session.SetCaFile(s_certificates->CaFile());
    const std::string url = WithHost(s_device->Url(), host);
    HttpResult result = session.Perform("POST", url, WriteBody("tls", "801", "1", "0", device::EncodeBase64(written)));
    ASSERT_EQ(result.status, 200) << host << ": " << result.error;
    EXPECT_NE(result.body.find("WriteResponse"), std::string::npos) << result.body;
    // Asks for exactly as many bytes as were written, 8 for "over TLS", so the decoded answer can
    // be compared whole.
    result = session.Perform("POST", url, ReadBody("tls", "801", "1", "0", std::to_string(written.size())));
    ASSERT_EQ(result.status, 200) << host << ": " << result.error;
    // result was replaced by the second exchange, so this count is the Read's alone; zero means
    // that it went over the Write's connection.
    EXPECT_EQ(result.newConnections, 0) << host << ": the Read opened a new connection";
    EXPECT_EQ(device::DecodeBase64(ElementText(result.body, "ppData")), written);
  }
  // The same line as over http: time, peer, connection, method, path, operation, status, duration.
  EXPECT_TRUE(s_device->LogShows({" 127.0.0.1:", " #", " POST " + s_device->Path() + " Write 200 ", " ms"}))
      << s_device->Log();
  EXPECT_TRUE(s_device->LogShows({" 127.0.0.1:", " #", " POST " + s_device->Path() + " Read 200 ", " ms"}))
      << s_device->Log();
}

TEST_F(DeviceTlsTest, KeepsTheLimitsAndClosesCleanlyAfterALastAnswer) {
  const std::string request = ReadBody("n", "801", "1", "0", "1");
  // The first body is a good Read padded with spaces to one byte over the limit, so its size is
  // the only reason to refuse it. The second asks for a single byte, and AA== is one zero byte in
  // base64.
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> headers;
    long status;
    std::string inBody;
  } cases[] = {
      {"body over the limit",
       request + std::string(device::kMaxRequestBodyBytes + 1 - request.size(), ' '),
       {},
       413,
       "request body over " + std::to_string(device::kMaxRequestBodyBytes) + " bytes"},
      {"Connection: close", request, {"Connection: close"}, 200, "<ppData>AA==</ppData>"},
  };
  for (const auto& c : cases) {
    CurlSession session;
    session.SetCaFile(s_certificates->CaFile());
    const auto start = Clock::now();
    const HttpResult result = session.Perform("POST", s_device->Url(), c.body, c.headers);
    // The right status is not enough: an answer whose connection then lingers would keep the
    // client waiting, and this bound catches that.
    EXPECT_LT(Clock::now() - start, 2s) << c.name;
    EXPECT_EQ(result.status, c.status) << c.name << ": " << result.error;
    EXPECT_NE(result.body.find(c.inBody), std::string::npos) << c.name << ": " << result.body;
  }
}

TEST_F(DeviceTlsTest, ServesTls12And13AndRefusesTls11) {
  // Each row fixes both the lowest and the highest version. With a lowest version alone libcurl
  // may agree on a newer one, and the TLS 1.1 row would then be served over 1.2 or 1.3.
  const struct {
    long version;
    const char* name;
    bool served;
  } cases[] = {
      {Exactly(CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2), "TLS 1.2", true},
      {Exactly(CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3), "TLS 1.3", true},
      {Exactly(CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1), "TLS 1.1", false},
      {Exactly(CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0), "TLS 1.0", false},
  };
  for (const auto& c : cases) {
    // A new session for each version, so no row can ride on a connection that an earlier row
    // negotiated.
    CurlSession session;
    session.SetCaFile(s_certificates->CaFile());
    session.SetSslVersion(c.version);
    const HttpResult result = session.Perform("GET", s_device->Url() + "?wsdl");
    // A refused handshake never gets as far as HTTP, so the status stays 0 and only the error text
    // says what happened.
    EXPECT_EQ(result.status, c.served ? 200 : 0) << c.name << ": " << result.error;
  }
  // The device itself refused the old hellos: the client did send them.
  EXPECT_TRUE(s_device->LogShows({" - - - - ", "TLS handshake failed: unsupported protocol"})) << s_device->Log();
}

TEST_F(DeviceTlsTest, APlainHttpRequestToTheTlsPortFailsFast) {
  // Cuts the five letters of "https" and puts "http" in front of the rest, so the port and path
  // still lead to the TLS listener.
  const std::string plainUrl = "http" + s_device->Url().substr(5);
  CurlSession session;
  const auto start = Clock::now();
  const HttpResult result = session.Perform("POST", plainUrl, ReadBody("n", "801", "1", "0", "1"));
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.error, "") << "a plain request to the TLS port got an answer";
  // A raw client sees the connection closed, not held open.
  RawHttpClient socket(s_device->Port());
  ASSERT_TRUE(socket.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  bool closed = false;
  // The bytes received are ignored; only whether the device closed within the 2 s matters here.
  socket.ReadUntilClosed(2s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(s_device->LogShows({"TLS handshake failed: http request"})) << s_device->Log();
}

// The certificate is fixed on the command line, so each row starts its own device. The last two
// rows serve the same self-signed certificate and differ only in what the client trusts, which
// shows that trust decides the outcome and not the certificate's form.
TEST_F(DeviceTlsTest, TheClientRefusesCertificatesItCannotTrust) {
  const struct {
    const char* name;
    TestCertificates::Pair served;
    std::string trusted;
    bool accepted;
    std::string inError;
  } cases[] = {
      {"expired", s_certificates->Expired(), s_certificates->CaFile(), false, "expired"},
      {"wrong host", s_certificates->WrongHost(), s_certificates->CaFile(), false, "127.0.0.1"},
      {"self-signed, CA trusted", s_certificates->SelfSigned(), s_certificates->CaFile(), false, "certificate"},
      {"self-signed, itself trusted", s_certificates->SelfSigned(), s_certificates->SelfSigned().cert, true, ""},
  };
  for (const auto& c : cases) {
    DeviceProcess device(TlsArgs(c.served, {"--quiet"}));
    CurlSession session;
    session.SetCaFile(c.trusted);
    const HttpResult result = session.Perform("GET", device.Url() + "?wsdl");
    EXPECT_EQ(result.status, c.accepted ? 200 : 0) << c.name << ": " << result.error;
    // The text must fit the row's cause, so a failure for some other reason does not pass as the
    // expected refusal. For the wrong host it has to name the address the client asked for.
    EXPECT_NE(result.error.find(c.inError), std::string::npos) << c.name << ": " << result.error;
  }
}

TEST(DeviceTlsLifecycleTest, ATlsHelloToAPlainPortIsRefusedFast) {
  const TestCertificates certificates;
  DeviceProcess device;
  CurlSession session;
  session.SetCaFile(certificates.CaFile());
  const auto start = Clock::now();
  // Cuts "http" and puts "https" in front, which sends a TLS hello to a port that speaks plain
  // HTTP. The device answers it as a bad request, status 400 in its log, but a client waiting for
  // a TLS reply cannot take that as an answer.
  const HttpResult result = session.Perform("GET", "https" + device.Url().substr(4) + "?wsdl");
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.error, "") << "a TLS client took the plain port's answer";
  EXPECT_TRUE(device.LogShows({" - - - 400 "})) << device.Log();
}

TEST(DeviceTlsLifecycleTest, DropsAClientThatSendsNoHelloOrHalfOneAtTheRequestDeadline) {
  const TestCertificates certificates;
  // The two timeouts lie far apart on purpose: a close after about 400 ms can only be the request
  // deadline, since the idle timeout would take 30 s.
  DeviceProcess device(TlsArgs(certificates.Server(), {"--request-timeout-ms", "400", "--idle-timeout-ms", "30000"}));
  // The length 6 is given because the bytes include a zero; built from the bare literal, the
  // string would end before it with 4 bytes.
  for (const std::string& sent : {std::string(), std::string("\x16\x03\x01\x02\x00\x01", 6)}) {
    RawHttpClient socket(device.Port());
    ASSERT_TRUE(socket.IsOpen());
    if (!sent.empty()) {
      ASSERT_TRUE(socket.Send(sent));
    }
    // The clock starts after the connection is open and the bytes are sent, so the device's 400 ms
    // may already be running. That is why the lower bound below is 300 ms and not 400.
    const auto start = Clock::now();
    bool closed = false;
    socket.ReadUntilClosed(5s, &closed);
    const auto waited = Clock::now() - start;
    EXPECT_TRUE(closed) << sent.size() << " bytes sent";
    EXPECT_GE(waited, 300ms) << sent.size() << " bytes sent";
    EXPECT_LT(waited, 3s) << sent.size() << " bytes sent";
  }
  EXPECT_TRUE(device.LogShows({" - - - - ", "dropped: no TLS handshake within 400 ms"})) << device.Log();
}

TEST(DeviceTlsLifecycleTest, StopsWithExitCodeZeroOnSigtermWithTlsConnectionsOpen) {
  const TestCertificates certificates;
  DeviceProcess device(TlsArgs(certificates.Server(), {"--threads", "2"}));
  CurlSession session;
  session.SetCaFile(certificates.CaFile());
  // The session stays alive after this exchange, so its connection is still open when the signal
  // comes. Together with the unfinished handshake below, the stop meets one connection in each
  // state.
  ASSERT_EQ(session.Perform("POST", device.Url(), ReadBody("n", "801", "1", "0", "1")).status, 200);
  RawHttpClient midHandshake(device.Port());
  ASSERT_TRUE(midHandshake.Send(std::string("\x16\x03\x01", 3)));
  // The exit code is checked first; the read that follows then confirms that the half-open
  // handshake was closed too and did not hold up the stop.
  EXPECT_EQ(device.Stop(SIGTERM), 0) << device.Log();
  bool closed = false;
  midHandshake.ReadUntilClosed(5s, &closed);
  EXPECT_TRUE(closed);
}

TEST(DeviceTlsLifecycleTest, ACertificateOrKeyItCannotUseIsAClearErrorAndExitCode2) {
  const TestCertificates certificates;
  const std::string missing = certificates.Dir() + "/missing.pem";
  // The rows go from files that are missing, through a key given as certificate and a certificate
  // given as key, to two good files that do not belong together. Each message names the file at
  // fault.
  const struct {
    std::string cert, key, message;
  } cases[] = {
      {missing, certificates.Server().key, "cannot read the certificate file " + missing + ": No such file"},
      {certificates.Server().cert, missing, "cannot read the key file " + missing + ": No such file"},
      {certificates.Server().key, certificates.Server().key,
       "the certificate file " + certificates.Server().key + " holds no PEM certificate"},
      {certificates.Server().cert, certificates.Server().cert,
       "the key file " + certificates.Server().cert + " holds no unencrypted PEM private key"},
      {certificates.Server().cert, certificates.WrongHost().key,
       "the key file " + certificates.WrongHost().key + " holds the key of another certificate than the one in " +
           certificates.Server().cert},
  };
  for (const auto& c : cases) {
    try {
      // A device that fails to start is expected to make this constructor throw, with its error
      // output and exit code in the exception's text. Reaching the next line means it started, and
      // ADD_FAILURE records that without leaving the loop, so the other rows still run.
      DeviceProcess device({"--tls-cert", c.cert, "--tls-key", c.key});
      ADD_FAILURE() << c.message << ": the device started";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("quendal-device: " + c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("exit code 2"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
