// quendal-cli against quendal-device over loopback https, with certificates made for the
// test: each way of trusting the device's CA, the certificates it refuses and why, and
// --insecure.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "CountingTlsServer.h"
#include "DeviceProcess.h"
#include "SettingsHome.h"
#include "TestCertificates.h"

namespace {

using Args = std::vector<std::string>;
using testsupport::DeviceProcess;
using testsupport::SettingsHome;
using testsupport::TestCertificates;

testsupport::ProcessResult RunCli(const Args& args) { return testsupport::RunProcess(QUENDAL_CLI_PATH, args); }

std::unique_ptr<DeviceProcess> TlsDevice(const TestCertificates::Pair& served) {
  return std::make_unique<DeviceProcess>(Args{"--tls-cert", served.cert, "--tls-key", served.key});
}

// The log lines of requests the device read, as against those of connections that ended
// before one (their method field is "-").
std::vector<std::string> RequestLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string time, peer, connection, method;
    fields >> time >> peer >> connection >> method;
    if (!method.empty() && method != "-") lines.push_back(line);
  }
  return lines;
}

class CliTlsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_certificates = std::make_unique<TestCertificates>();
    s_device = TlsDevice(s_certificates->Server());
  }
  static void TearDownTestSuite() {
    s_device.reset();
    s_certificates.reset();
  }

  static std::unique_ptr<TestCertificates> s_certificates;
  static std::unique_ptr<DeviceProcess> s_device;
};
std::unique_ptr<TestCertificates> CliTlsTest::s_certificates;
std::unique_ptr<DeviceProcess> CliTlsTest::s_device;

// Each source of the CA file; a value written by one row is read back by the same row,
// and differs from the row before, so that each write is seen to arrive.
TEST_F(CliTlsTest, TheCaFromAnySourceIsTrustedAndTheTransfersWork) {
  struct Row {
    const char* how;
    std::function<Args(SettingsHome&)> trust;  // sets the environment or file up; returns options
  };
  const std::string ca = s_certificates->CaFile();
  const Row rows[] = {
      {"--ca-file",
       [&](SettingsHome&) {
         return Args{"--ca-file", ca};
       }},
      {"QUENDAL_CA_FILE",
       [&](SettingsHome& home) {
         home.SetEnv("QUENDAL_CA_FILE", ca);
         return Args{};
       }},
      {"ca-file in the settings file",
       [&](SettingsHome& home) {
         home.WriteSettings("ca-file = \"" + ca + "\"\n");
         return Args{};
       }},
  };
  int value = 600;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    SettingsHome home;
    const Args trust = row.trust(home);
    const Args where{"--endpoint", s_device->Url(), "--type", "int", "--offset", "1"};
    Args write{"write", "--value", std::to_string(++value)};
    write.insert(write.end(), where.begin(), where.end());
    write.insert(write.end(), trust.begin(), trust.end());
    testsupport::ProcessResult r = RunCli(write);
    EXPECT_EQ(r.exitCode, 0) << r.err << s_device->Log();
    EXPECT_EQ(r.err, "");
    Args read{"read"};
    read.insert(read.end(), where.begin(), where.end());
    read.insert(read.end(), trust.begin(), trust.end());
    r = RunCli(read);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(value) + "\n");
    EXPECT_EQ(r.err, "");
  }
}

// What the client refuses fails at Connect with SOAP_E_TLS and libcurl's reason on the
// status's line, with the certificate the device showed, and the cure when it is to trust its
// CA. The device saw the handshake end and no request after it: nothing was sent.
TEST_F(CliTlsTest, ACertificateTheClientCannotTrustIsRefusedWithItsReasonAndNothingSent) {
  struct Row {
    const char* what;
    const TestCertificates::Pair* served;  // null: the suite's device
    bool trustCa;
    std::string reason;
    // Whether the device sees the handshake fail: libcurl checks the host name only after
    // a handshake that succeeded, and then closes the connection unused.
    bool handshakeFails;
    std::string certificate;  // its subject and issuer as the reason names them
    bool untrusted;           // the reason ends in the hint to give the CA
  };
  const Row rows[] = {
      {"a CA the client does not know", nullptr, false,
       "SSL certificate problem: unable to get local issuer certificate", true,
       "subject CN=localhost, issuer CN=Quendal Test CA", true},
      {"a certificate of another host", &s_certificates->WrongHost(), true,
       "SSL: no alternative certificate subject name matches target host name '127.0.0.1'", false,
       "subject CN=wrong-host.example, issuer CN=Quendal Test CA", false},
      {"an expired certificate", &s_certificates->Expired(), true, "SSL certificate problem: certificate has expired",
       true, "subject CN=localhost, issuer CN=Quendal Test CA", false},
      {"a self-signed certificate", &s_certificates->SelfSigned(), true,
       "SSL certificate problem: self-signed certificate", true, "subject CN=localhost, issuer CN=localhost", true},
  };
  const std::string hint =
      "; the device's certificate is not trusted: give its CA with --ca-file or ca-file in the settings";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<DeviceProcess> own = row.served ? TlsDevice(*row.served) : nullptr;
    const DeviceProcess& device = own ? *own : *s_device;
    const std::size_t requestsBefore = RequestLines(device.Log()).size();
    for (const char* command : {"read", "write"}) {
      Args args{command, "--endpoint", device.Url(), "--type", "bool", "--offset", "0"};
      if (std::string(command) == "write") args.insert(args.end(), {"--value", "1"});
      if (row.trustCa) args.insert(args.end(), {"--ca-file", s_certificates->CaFile()});
      const testsupport::ProcessResult r = RunCli(args);
      EXPECT_EQ(r.exitCode, 1) << command;
      EXPECT_EQ(r.out, "") << command;
      EXPECT_EQ(r.err.rfind("quendal-cli: cannot connect to " + device.Url() + ": SOAP_E_TLS (0x80006015): " +
                                row.reason + "; certificate " + row.certificate + ", valid ",
                            0),
                0u)
          << command << ": " << r.err;
      EXPECT_TRUE(r.err.ends_with(std::string(", TLSv1.3") + (row.untrusted ? hint : "") + "\n"))
          << command << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << command << ": " << r.err;
    }
    // The device's side of a refused handshake is in its log; a request's line, had there
    // been one, would be there by now too.
    if (row.handshakeFails) {
      EXPECT_TRUE(device.LogShows({" - - - - ", "TLS handshake failed"})) << device.Log();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(RequestLines(device.Log()).size(), requestsBefore) << device.Log();
  }
}

// One command, one full handshake: Connect's probe makes it and waits for the session
// ticket, and the request's connection resumes that session. Again and again, since the
// ticket's arrival races with the probe's end.
TEST_F(CliTlsTest, AReadCommandMakesOneFullHandshake) {
  testsupport::CountingTlsServer server(
      *s_certificates,
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<soap:Body><q1:ReadResponse xmlns:q1=\"http://velmar.example/message/\"><ppData>BgI=</ppData>"
      "</q1:ReadResponse></soap:Body></soap:Envelope>");
  constexpr int kCommands = 8;
  for (int i = 1; i <= kCommands; ++i) {
    const testsupport::ProcessResult r = RunCli(
        {"read", "--endpoint", server.Url(), "--type", "int", "--offset", "1", "--ca-file", s_certificates->CaFile()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "518\n");
    EXPECT_EQ(server.FullHandshakes(), i) << "command " << i;
    EXPECT_EQ(server.Requests(), i);
  }
  // The probe's connection and the request's, each command: the second resumed.
  EXPECT_EQ(server.Connections(), 2 * kCommands);
  EXPECT_EQ(server.ResumedHandshakes(), kCommands);
}

// The lines of a trace that name a TLS handshake and the certificates of its chain.
std::vector<std::string> HandshakeLines(const std::string& trace) {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("* TLS ") || line.starts_with("* certificate ")) lines.push_back(line);
  return lines;
}

// --verbose names each full handshake once: a command's probe makes it and the request
// resumes its session, a watch keeps its one connection; with the checks off too. The device sends its own
// certificate alone; plain http has no handshake to name.
TEST_F(CliTlsTest, VerboseNamesEachNewTlsConnectionOnce) {
  DeviceProcess plain;
  const std::string ca = s_certificates->CaFile();
  const Args where{"--type", "bool", "--offset", "0", "--verbose"};
  struct Row {
    const char* what;
    Args args;
    bool tls;
  };
  const Row rows[] = {
      {"a read", {"read", "--endpoint", s_device->Url(), "--ca-file", ca}, true},
      {"a watch of 3 samples",
       {"watch", "--endpoint", s_device->Url(), "--ca-file", ca, "--count", "3", "--interval", "0.01"},
       true},
      {"a read unchecked", {"read", "--endpoint", s_device->Url(), "--insecure"}, true},
      {"a plain read", {"read", "--endpoint", plain.Url()}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Args args = row.args;
    args.insert(args.end(), where.begin(), where.end());
    const testsupport::ProcessResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = HandshakeLines(r.err);
    if (!row.tls) {
      EXPECT_TRUE(lines.empty()) << r.err;
      continue;
    }
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_TRUE(lines[0].starts_with("* TLS TLSv1.3, cipher TLS_")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("* certificate 0: subject CN=localhost, issuer CN=Quendal Test CA, valid "))
        << lines[1];
    EXPECT_TRUE(lines[1].ends_with(" UTC")) << lines[1];
    EXPECT_NE(lines[1].find(" UTC to "), std::string::npos) << lines[1];
    // Named where the exchange that made the connection is, before its end.
    EXPECT_LT(r.err.find("* Connect "), r.err.find(lines[0])) << r.err;
    EXPECT_LT(r.err.find(lines[1]), r.err.find("* took ")) << r.err;
  }
}

// The wrong protocol for a port fails at once with a status and its reason, not at a
// timeout: plain http to the https device gets its closed connection, https to a plain
// device gets its plain-text answer to the hello.
TEST_F(CliTlsTest, TheWrongProtocolForAPortFailsFastWithItsReason) {
  DeviceProcess plain;
  auto swap = [](std::string url, const std::string& from, const std::string& to) {
    return url.replace(0, from.size(), to);
  };
  struct Row {
    const char* what;
    std::string url;
    std::string start;   // the whole stderr line up to the reason
    std::string reason;  // a part of libcurl's message
  };
  const std::string toTls = swap(s_device->Url(), "https", "http");
  const std::string toPlain = swap(plain.Url(), "http", "https");
  const Row rows[] = {
      {"http to the https port", toTls,
       "quendal-cli: read failed: E_REQUEST_FAILED (0x80006000): ", "Empty reply from server"},
      {"https to the http port", toPlain,
       "quendal-cli: cannot connect to " + toPlain + ": SOAP_E_TLS (0x80006015): ", "wrong version number"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto start = std::chrono::steady_clock::now();
    const testsupport::ProcessResult r = RunCli({"read", "--endpoint", row.url, "--type", "bool", "--offset", "0"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(row.start, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
  }
}

TEST_F(CliTlsTest, InsecureWorksWithoutTheCaAndWarnsAtEveryRun) {
  const std::string warning = "quendal-cli: warning: --insecure: certificate and host-name checks are off\n";
  const Args where{"--endpoint", s_device->Url(), "--type", "string", "--offset", "3", "--insecure"};
  Args write{"write", "--value", "unchecked"};
  write.insert(write.end(), where.begin(), where.end());
  Args read{"read"};
  read.insert(read.end(), where.begin(), where.end());
  for (int run = 0; run < 2; ++run) {
    testsupport::ProcessResult r = RunCli(write);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, warning);
    r = RunCli(read);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "unchecked\n");
    EXPECT_EQ(r.err, warning);
  }
}

}  // namespace
