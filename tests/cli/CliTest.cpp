// quendal-cli as a script sees it: exit code, stdout and stderr, against a started
// quendal-device.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceProcess.h"
#include "QuendalSettings.h"
#include "RawHttp.h"
#include "TestHttpServer.h"
#include "TlsTestServer.h"

namespace {

using Args = std::vector<std::string>;
using testsupport::DeviceProcess;
using CliResult = testsupport::ProcessResult;

// Runs the built quendal-cli with args; one that has not ended after bound is killed.
CliResult RunCli(const Args& args, std::chrono::seconds bound = std::chrono::seconds(30)) {
  // QUENDAL_CLI_PATH has to come from the build. The bound only stops a hung child from blocking
  // the suite, so a test that proves a run ends by itself passes a tighter one.
  return testsupport::RunProcess(QUENDAL_CLI_PATH, args, bound);
}

// The device is started with this size, so the last offset it holds is 255. The fault texts
// expected further down spell out 255 and 256 as literals and have to change together with this
// value.
constexpr int kMemorySize = 256;

// The first list is taken by value, so the caller's list stays as it was and can be extended again
// for another run. The order is kept: the added arguments come last.
Args With(Args args, const Args& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Each argument is put in quotes so that an empty one or one with spaces shows in a failure
// message: {"read", "--port", ""} becomes quendal-cli 'read' '--port' ''. Quotes inside an
// argument are not escaped, as the text is only for reading.
std::string Describe(const Args& args) {
  std::string text = "quendal-cli";
  for (const std::string& arg : args) text += " '" + arg + "'";
  return text;
}

// One device serves all tests of the suite and keeps its memory between them. A test that needs a
// certain value therefore writes it first, or accepts whatever an earlier test left there.
class CliDeviceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The failing transfers below use port 999 because it is not in this list. Most other commands
    // give no --port, so they depend on the CLI's default being a port the device knows.
    s_device = std::make_unique<DeviceProcess>(
        std::vector<std::string>{"--ports", "801,811", "--memory-size", std::to_string(kMemorySize)});
  }
  // Resetting here ends the device with the suite instead of leaving it to the destruction of
  // statics at program exit.
  static void TearDownTestSuite() { s_device.reset(); }

  // args after the command, aimed at the device.
  static Args At(const std::string& command, const Args& args) {
    // This dereferences s_device, so it works only once SetUpTestSuite has run. Tables that use it
    // are built inside a test body and cannot be namespace-scope constants.
    return With({command, "--endpoint", s_device->EndpointUrl()}, args);
  }
  // Checks all three channels, so even a harmless warning on stderr fails it; runs with --insecure
  // or --verbose need their own checks. The device's log is added to a wrong exit code, since the
  // reason may be on that side.
  static void ExpectSucceeds(const Args& args, const std::string& out) {
    CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << Describe(args) << "\n" << r.err << s_device->Log();
    EXPECT_EQ(r.out, out) << Describe(args);
    EXPECT_EQ(r.err, "") << Describe(args);
  }

  static std::unique_ptr<DeviceProcess> s_device;
};
std::unique_ptr<DeviceProcess> CliDeviceTest::s_device;

// In order: a row may overwrite what an earlier one wrote, which is what shows that a
// write really replaces the value (false after true, a shorter text after a longer one).
TEST_F(CliDeviceTest, WhatWriteStoresReadPrints) {
  // The same type, offset and length go to the write and to the read that follows, so a row tests
  // a round trip. The printed text may differ from the value, as bool 0 comes back as false and
  // 0xFFFF as 65535.
  struct Row {
    Args where;
    std::string value;
    std::string printed;
  };
  // The string abc goes over a longer text at offset 3 and must come back without its tail. The
  // text wxyz fills its 4 bytes exactly, so a field of given length needs no room for a
  // terminator. The two bytes at 121 lie inside the five written at 120, and 0x78 is 120 again,
  // which covers hex offsets and overwrites both.
  const Row rows[] = {
      {{"--type", "bool", "--offset", "0"}, "true", "true"},
      {{"--type", "bool", "--offset", "0"}, "0", "false"},
      {{"--type", "bool", "--offset", "0"}, "1", "true"},
      {{"--type", "int", "--offset", "1"}, "517", "517"},
      {{"--type", "int", "--offset", "1"}, "0xFFFF", "65535"},
      {{"--type", "string", "--offset", "3"}, "Grüße aus dem Gerät", "Grüße aus dem Gerät"},
      {{"--type", "string", "--offset", "3"}, "abc", "abc"},
      {{"--type", "string", "--offset", "100", "--length", "4"}, "wxyz", "wxyz"},
      {{"--type", "bytes", "--offset", "120", "--length", "5"}, "00 41 00:00ff", "00410000ff"},
      {{"--type", "bytes", "--offset", "121", "--length", "2"}, "0502", "0502"},
      {{"--type", "bytes", "--offset", "0x78", "--length", "5"}, "11 22 33 44 55", "1122334455"},
  };
  for (const Row& row : rows) {
    // ExpectSucceeds reports its own line on a failure, which is the same for every row; the trace
    // adds which row was running.
    SCOPED_TRACE(row.value);
    ExpectSucceeds(At("write", With(row.where, {"--value", row.value})), "");
    ExpectSucceeds(At("read", row.where), row.printed + "\n");
  }
}

// The bytes on the device, seen through a bytes read: the layouts of the typed writes and
// the code page of a text.
TEST_F(CliDeviceTest, TypedWritesPutTheirLayoutOnTheDevice) {
  // The length is text because it goes straight onto the command line. It covers just the bytes
  // this row's write puts down, since all rows share offset 40 and older bytes may follow.
  struct Row {
    std::string type;
    std::string value;
    std::string length;  // of the bytes read back
    std::string bytes;
  };
  // A bool is stored as the character 1 or 0, hence 31 and 30. An int is two bytes with the low
  // one first: 258 is 0x0102 and reads back as 0201. A string is Windows-1252 with a zero byte
  // after it, so the five letters of Grüße take six bytes, with ü as fc and ß as df, and € is the
  // single byte 80.
  const Row rows[] = {
      {"bool", "true", "1", "31"},
      {"bool", "false", "1", "30"},
      {"int", "258", "2", "0201"},
      {"int", "65535", "2", "ffff"},
      {"string", "Grüße", "6", "4772fcdf6500"},
      {"string", "€", "2", "8000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type + " " + row.value);
    ExpectSucceeds(At("write", {"--type", row.type, "--offset", "40", "--value", row.value}), "");
    ExpectSucceeds(At("read", {"--type", "bytes", "--offset", "40", "--length", row.length}), row.bytes + "\n");
  }
}

// The service's faultstring follows the status on the same line.
TEST_F(CliDeviceTest, AFailedTransferNamesItsStatusAndExitsWithOne) {
  struct Row {
    Args args;
    std::string err;
  };
  // Offset 255 is itself inside the memory, but a two-byte transfer from there would need byte
  // 256. This tests the end of the range and not just its start.
  const std::string pastTheEnd = std::to_string(kMemorySize - 1);
  // The same fault gives a different status by direction: a read reports E_SERVICE_FAULT and a
  // write E_FAIL. That is why each cause has one row for each command.
  const Row rows[] = {
      {At("read", {"--port", "999", "--offset", "0", "--type", "bytes", "--length", "1"}),
       "quendal-cli: read failed: E_SERVICE_FAULT (0x80006001): unknown port 999\n"},
      {At("write", {"--port", "999", "--offset", "0", "--type", "int", "--value", "5"}),
       "quendal-cli: write failed: E_FAIL (0x80004005): unknown port 999\n"},
      {At("read", {"--offset", pastTheEnd, "--type", "int"}),
       "quendal-cli: read failed: E_SERVICE_FAULT (0x80006001): range 255+2 is past the end of memory (256 bytes)\n"},
      {At("write", {"--offset", pastTheEnd, "--type", "bytes", "--value", "0102"}),
       "quendal-cli: write failed: E_FAIL (0x80004005): range 255+2 is past the end of memory (256 bytes)\n"},
  };
  for (const Row& row : rows) {
    CliResult r = RunCli(row.args);
    EXPECT_EQ(r.exitCode, 1) << Describe(row.args);
    EXPECT_EQ(r.out, "") << Describe(row.args);
    EXPECT_EQ(r.err, row.err) << Describe(row.args);
  }
}

// A connection that fails is a failed run with exit code 1, like a failed transfer; code 2 is kept
// for bad arguments and settings. The message names the URL, which a failed transfer's does not.
TEST(CliTest, ADeadEndpointFailsAtConnecting) {
  const std::string url = testsupport::DeadEndpointUrl();
  CliResult r = RunCli({"read", "--endpoint", url, "--type", "bool", "--offset", "0"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  const std::string port = url.substr(url.rfind(':') + 1, url.find('/', url.rfind(':')) - url.rfind(':') - 1);
  // libcurl's reason follows, on the same line: it says how long the attempt took.
  EXPECT_EQ(r.err.rfind("quendal-cli: cannot connect to " + url +
                            ": SOAP_E_CONNECT_FAILED (0x80006010): Failed to connect to 127.0.0.1 port " + port + " ",
                        0),
            0u)
      << r.err;
  // The first line break has to be the last character, so the message is exactly one line. Empty
  // text would pass as well, because size() - 1 then wraps to npos; the prefix check before this
  // one excludes that case.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// Both runs go to the same server, so the only thing that decides between a TLS failure and a
// later one is whether the certificate is checked.
TEST(CliTest, ATlsFailureSaysWhyAndInsecureSaysItIsOff) {
  testsupport::TlsTestServer tls;
  const std::string status = "quendal-cli: cannot connect to " + tls.Url() + ": SOAP_E_TLS (0x80006015)";
  CliResult r = RunCli({"read", "--endpoint", tls.Url(), "--type", "bool", "--offset", "0"});
  EXPECT_EQ(r.exitCode, 1);
  // Only the start and the end of the line are compared, because the certificate details between
  // them belong to the server's certificate. rfind with position 0 can match only at the start, so
  // a result of 0 means the text begins with that prefix.
  EXPECT_EQ(r.err.rfind(status + ": SSL certificate problem: unable to get local issuer certificate; certificate ", 0),
            0u)
      << r.err;
  EXPECT_TRUE(
      r.err.ends_with("; the device's certificate is not trusted: give its CA with --ca-file or ca-file in the "
                      "settings\n"))
      << r.err;

  // s_server's page is no SOAP answer: the read fails after a Connect that did get through.
  const std::string warning = "quendal-cli: warning: --insecure: certificate and host-name checks are off\n";
  // The changed status is the proof: E_REQUEST_FAILED from the read replaces SOAP_E_TLS from
  // connecting. The one-second timeout keeps the test short if the server gives no usable answer,
  // and the warning has to come before the error.
  r = RunCli({"read", "--endpoint", tls.Url(), "--type", "bool", "--offset", "0", "--insecure", "--timeout", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind(warning + "quendal-cli: read failed: E_REQUEST_FAILED (0x80006000)", 0), 0u) << r.err;
}

TEST_F(CliDeviceTest, InsecureWarnsAtEveryRunAndChangesNothingOverHttp) {
  const std::string warning = "quendal-cli: warning: --insecure: certificate and host-name checks are off\n";
  // A second run shows that the warning is not something said once and then remembered.
  for (int run = 0; run < 2; ++run) {
    CliResult r = RunCli(At("read", {"--type", "bool", "--offset", "0", "--insecure"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, warning);
    // The value at offset 0 depends on which tests ran before on the shared device, so either
    // Boolean is accepted. What counts is that the warning stays out of stdout.
    EXPECT_TRUE(r.out == "true\n" || r.out == "false\n") << r.out;
  }
}

// Verbose shows each exchange on stderr as it went; stdout is what it is without it.
TEST(CliTest, VerboseWritesTheExchangesToStderr) {
  // MQ== is the base64 of the character 1, which a bool read prints as true. The text is also
  // searched for as a whole in the trace below, so the trace has to show the body unchanged.
  const std::string envelope =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><q1:ReadResponse "
      "xmlns:q1=\"http://velmar.example/message/\"><ppData>MQ==</ppData></q1:ReadResponse>"
      "</soap:Body></soap:Envelope>";
  testsupport::TestHttpServer server;
  server.SetDefault(testsupport::HttpReply::Answer(200, "text/xml; charset=utf-8", envelope));
  const Args args = {"read", "--endpoint", server.Url(), "--type", "bool", "--offset", "0"};
  // The run without --verbose is the baseline for stdout. It is asserted, since comparing with the
  // output of a failed run would prove nothing.
  CliResult plain = RunCli(args);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  CliResult verbose = RunCli(With(args, {"--verbose"}));
  EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
  EXPECT_EQ(verbose.out, plain.out);
  // The parts are looked up independently, so their order is not checked here. The plain literals
  // are wrapped in std::string because the elements of a braced list in a range-for must all have
  // one type.
  for (const std::string& part :
       {"* Connect " + server.Url() + "\n", "* POST " + server.Url() + "\n", std::string("> POST /soap HTTP/1.1\n"),
        std::string("> SOAPAction: \""), std::string("<netId>"), std::string("< HTTP/1.1 200 "), envelope,
        std::string(" ms\n")})
    EXPECT_NE(verbose.err.find(part), std::string::npos) << part << "\nnot in\n" << verbose.err;
}

// Against the device: the trace holds the Read's action as sent and the device's answer
// with its status, the value in its base64; stdout holds only the value.
TEST_F(CliDeviceTest, VerboseShowsTheReadsActionAndTheDevicesAnswer) {
  // Other tests write to the same memory, so the value is set first. 258 is stored as the bytes 02
  // 01, whose base64 is the AgE= expected in the answer.
  ExpectSucceeds(At("write", {"--type", "int", "--offset", "1", "--value", "258"}), "");
  const CliResult r = RunCli(At("read", {"--type", "int", "--offset", "1", "--verbose"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "258\n");
  // The closing quote and the line break belong to the search text, so a longer action that merely
  // starts like this one does not match.
  const std::string action = std::string("> SOAPAction: \"") + kQuendalNamespaceBase + "/action/VelmarSync.Read\"\n";
  const std::size_t request = r.err.find(action);
  const std::size_t answer = r.err.find("< HTTP/1.1 200 OK\n");
  EXPECT_NE(request, std::string::npos) << r.err;
  // The position is used as the starting point of the search for the value below, so a missing
  // answer ends the test here.
  ASSERT_NE(answer, std::string::npos) << r.err;
  EXPECT_LT(request, answer) << r.err;
  // Searching from the status line onwards makes sure the value is found in the answer and not in
  // the request before it.
  EXPECT_NE(r.err.find("<ppData>AgE=</ppData>", answer), std::string::npos) << r.err;
  EXPECT_TRUE(s_device->LogShows({" POST " + s_device->Path() + " Read 200 "})) << s_device->Log();
}

// Without the timeout reaching the connector the child would wait for the connector's own
// 30 s and be killed at the run's bound of 10 s instead of exiting.
TEST(CliTest, TimeoutEndsAnExchangeThatGetsNoAnswer) {
  testsupport::SilentEndpoint silent;
  // The expected text says that the read failed, not the connecting: the endpoint accepts the
  // connection and then stays silent. Half a second also shows that fractions are accepted.
  CliResult r = RunCli({"read", "--endpoint", silent.Url(), "--type", "bool", "--offset", "0", "--timeout", "0.5"},
                       std::chrono::seconds(10));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, "");
  // The prefix stops before the elapsed time, which differs from run to run.
  EXPECT_EQ(r.err.rfind("quendal-cli: read failed: E_REQUEST_FAILED (0x80006000): Operation timed out after ", 0), 0u)
      << r.err;
}

// Every command line here is wrong in one way; the endpoint is dead, so exit code 2 also
// shows that the command line was refused before anything was sent.
TEST(CliTest, AUsageErrorSaysWhatIsWrongAndExitsWithTwo) {
  const std::string dead = testsupport::DeadEndpointUrl();
  struct Row {
    Args args;
    // This is compared as the beginning of the error after the program name, so a row may leave
    // out the rest, such as the list of types after bytes.
    std::string message;
  };
  // Number limits are tested just past the edge: 4294967296 is 2^32, one above the largest offset,
  // and 0x100000000 is the same value in hex. Several rows also lack --offset, so they fix which
  // error is reported first: a bytes read without a length names --length, and a write without a
  // value names --value. A new check placed earlier in the CLI can therefore change the expected
  // text of existing rows.
  const Row rows[] = {
      {{}, "no command given"},
      {{"frob"}, "unknown command \"frob\""},
      {{"read", "extra", "--type", "bool"}, "unexpected argument \"extra\""},
      {{"read", "--type", "bool", "--colour", "red"}, "unknown option \"--colour\""},
      {{"read", "--type", "bool", "-x"}, "unknown option \"-x\""},
      // Only options spelled out in full, one a word, and no "--" to end them.
      {{"read", "--type", "bool", "--ty", "int"}, "unknown option \"--ty\""},
      {{"read", "--type", "bool", "--off=3"}, "unknown option \"--off=3\""},
      {{"read", "--type", "bool", "-hh"}, "unknown option \"-hh\""},
      {{"read", "--type", "bool", "--", "x"}, "unknown option \"--\""},
      {{"read", "--type", "bool", "--help=yes"}, "unknown option \"--help=yes\""},
      {{"read", "--type", "bool", "--port"}, "--port: needs a value"},
      {{"read", "--type", "bool", "--port", "abc"}, "--port: not a number: \"abc\""},
      {{"read", "--type", "bool", "--port", "-1"}, "--port: not a number: \"-1\""},
      {{"read", "--type", "bool", "--port", "+1"}, "--port: not a number: \"+1\""},
      {{"read", "--type", "bool", "--port", " 801"}, "--port: not a number: \" 801\""},
      {{"read", "--type", "bool", "--port", "801x"}, "--port: not a number: \"801x\""},
      {{"read", "--type", "bool", "--port", ""}, "--port: not a number: \"\""},
      {{"read", "--type", "bool", "--group", "0x"}, "--group: not a number: \"0x\""},
      {{"read", "--type", "bool", "--group", "0x1g"}, "--group: not a number: \"0x1g\""},
      {{"read", "--type", "bool", "--offset", "4294967296"},
       "--offset: out of range (0 to 4294967295): \"4294967296\""},
      {{"read", "--type", "bool", "--offset", "0x100000000"}, "--offset: out of range"},
      {{"read"}, "give a variable name or --offset"},
      {{"read", "--type", "bool"}, "give a variable name or --offset"},
      {{"read", "--offset", "0"}, "--type: required"},
      {{"read", "--type", "float"}, "--type: not one of bool, int, string, bytes, "},
      {{"read", "--type", "bytes"}, "--length: required for reading bytes"},
      {{"read", "--type", "int", "--length", "4"}, "--length: an int is 2 bytes"},
      {{"read", "--type", "bool", "--length", "0"}, "--length: a bool needs at least 1 byte"},
      {{"read", "--type", "bytes", "--length", "4294967295"}, "--length: too large"},
      {{"read", "--type", "bool", "--value", "1"}, "--value: only for write"},
      {{"write", "--type", "bool"}, "--value: required for write"},
      {{"write", "--type", "bool", "--value", "yes"}, "--value: not a Boolean (true, false, 1 or 0): \"yes\""},
      {{"write", "--type", "int", "--value", "65536"}, "--value: does not fit in 2 bytes (0 to 65535): \"65536\""},
      {{"write", "--type", "int", "--value", "-2"}, "--value: not a number: \"-2\""},
      {{"write", "--type", "string", "--value", "中"}, "--value: not representable in Windows-1252: \"中\""},
      {{"write", "--type", "string", "--length", "3", "--value", "abcd"},
       "--value: 4 characters do not fit in 3 bytes"},
      {{"write", "--type", "bytes", "--value", "050"}, "--value: not hex bytes"},
      {{"write", "--type", "bytes", "--value", "05  02"}, "--value: not hex bytes"},
      {{"write", "--type", "bytes", "--value", "05 02 "}, "--value: not hex bytes"},
      {{"write", "--type", "bytes", "--value", "0x05"}, "--value: not hex bytes"},
      {{"write", "--type", "bytes", "--length", "3", "--value", "0502"}, "--value: 2 bytes given for --length 3"},
      // A write of no bytes at all would send an empty pData and change nothing.
      {{"write", "--type", "bytes", "--value", ""}, "--value: no bytes given: \"\""},
      {{"write", "--type", "bytes", "--length", "0", "--value", ""}, "--value: no bytes given"},
      {{"read", "--type", "int", "--offset", "1", "--retry", "101"}, "--retry: at most 100: \"101\""},
      {{"read", "--type", "int", "--offset", "1", "--retry", "-1"}, "--retry: not a number"},
      {{"config", "--retry-writes"}, "--retry-writes: only for read, write and watch"},
      {{"config", "--retry", "1"}, "--retry: not for config"},
      {{"read", "--type", "bool", "--timeout", "0"}, "--timeout: out of range"},
      {{"read", "--type", "bool", "--timeout", "1.2345"}, "--timeout: not a number of seconds: \"1.2345\""},
      {{"read", "--type", "bool", "--timeout", "soon"}, "--timeout: not a number of seconds: \"soon\""},
  };
  for (const Row& row : rows) {
    // The endpoint goes in front of the command, which also shows that options may precede it. For
    // the row with no arguments it leaves an option but no command.
    const Args args = With({"--endpoint", dead}, row.args);
    CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2) << Describe(args) << "\n" << r.err;
    EXPECT_EQ(r.out, "") << Describe(args);
    EXPECT_EQ(r.err.rfind("quendal-cli: " + row.message, 0), 0u) << Describe(args) << "\n" << r.err;
    // A usage error also points to the help, whereas a bad value from the settings ends with its
    // one line alone.
    EXPECT_NE(r.err.find("quendal-cli --help"), std::string::npos) << Describe(args);
  }
}

// A service that delivers fewer bytes than asked: Read takes them, but a script that asked
// for N bytes must not get fewer as if they were all. A text may be shorter by design.
struct ShortRow {
  // This becomes the last part of the test's name, so it has to be unique among the rows and made
  // of letters, digits and underscores.
  const char* name;
  Args args;
  std::string delivered;  // the base64 of the bytes the fixed answer carries
  int exitCode;
  std::string out;
  std::string err;
  bool outEnds = false;  // out is how stdout ends: a JSON line's address names the server's port
};
// GoogleTest finds this through the type's namespace and uses it to show a parameter. Without it a
// failing row would be printed as raw bytes.
void PrintTo(const ShortRow& row, std::ostream* os) { *os << row.name; }

class CliShortReads : public testing::TestWithParam<ShortRow> {};

// The base64 goes in without escaping, which works because its alphabet has no character that is
// special in XML. An empty argument gives an empty ppData element, an answer that delivers no
// bytes.
std::string ReadResponse(const std::string& base64) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><q1:ReadResponse "
         "xmlns:q1=\"http://velmar.example/message/\"><ppData>" +
         base64 + "</ppData></q1:ReadResponse></soap:Body></soap:Envelope>";
}

TEST_P(CliShortReads, ABytesReadThatIsShortFails) {
  const ShortRow& row = GetParam();
  testsupport::TestHttpServer server;
  server.SetDefault(testsupport::HttpReply::Answer(200, "text/xml; charset=utf-8", ReadResponse(row.delivered)));
  const Args args = With({"read", "--endpoint", server.Url()}, row.args);
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.exitCode, row.exitCode) << Describe(args) << "\n" << r.err;
  if (row.outEnds) {
    // The address in a JSON line holds the server's port, which is not known when the rows are
    // written, so only the opening key and the tail are compared.
    EXPECT_TRUE(r.out.starts_with("{\"address\":") && r.out.ends_with(row.out)) << Describe(args) << "\n" << r.out;
  } else {
    EXPECT_EQ(r.out, row.out) << Describe(args);
  }
  EXPECT_EQ(r.err, row.err) << Describe(args);
  // A short answer is final: the CLI must not ask again to get the missing bytes, and a complete
  // one needs no second request either.
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The answers decode to 01 02 03 04 for AQIDBA==, the first three of these for AQID and the first
// two for AQI=. YWJj is abc, read as a string without a length, so there is no number of bytes it
// could fall short of. The JSON row gives only the end of its line and sets outEnds for that.
INSTANTIATE_TEST_SUITE_P(
    Rows, CliShortReads,
    testing::Values(ShortRow{"BytesAllDelivered",
                             {"--type", "bytes", "--offset", "0", "--length", "4"},
                             "AQIDBA==",
                             0,
                             "01020304\n",
                             ""},
                    ShortRow{"BytesOneShort",
                             {"--type", "bytes", "--offset", "0", "--length", "4"},
                             "AQID",
                             1,
                             "",
                             "quendal-cli: read failed: delivered 3 of 4 bytes\n"},
                    ShortRow{"BytesNoneDelivered",
                             {"--type", "bytes", "--offset", "0", "--length", "4"},
                             "",
                             1,
                             "",
                             "quendal-cli: read failed: delivered 0 of 4 bytes\n"},
                    ShortRow{
                        "BytesShortAsJson",
                        {"--type", "bytes", "--offset", "0", "--length", "4", "--format", "jsonl", "--net-id", "n"},
                        "AQI=",
                        1,
                        R"(,"reason":"delivered 2 of 4 bytes","status":"short read","type":"bytes"})"
                        "\n",
                        "quendal-cli: read failed: delivered 2 of 4 bytes\n",
                        true},
                    ShortRow{"StringShorterByDesign", {"--type", "string", "--offset", "3"}, "YWJj", 0, "abc\n", ""}),
    [](const testing::TestParamInfo<ShortRow>& row) { return std::string(row.param.name); });

// A watch of bytes counts a short sample as failed, as a read does.
TEST(CliTest, AWatchOfBytesCountsAShortSampleAsFailed) {
  testsupport::TestHttpServer server;
  server.SetDefault(testsupport::HttpReply::Answer(200, "text/xml; charset=utf-8", ReadResponse("AQID")));
  // The count ends the watch after two samples, and the interval of 0.01 s keeps the wait between
  // them short.
  const Args args{"watch", "--endpoint", server.Url(), "--type",     "bytes", "--offset", "0",  "--length",
                  "4",     "--count",    "2",          "--interval", "0.01",  "--format", "csv"};
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  int samples = 0;
  while (std::getline(lines, line)) {
    // The CSV header is not a sample and would spoil the count.
    if (line.starts_with("time,")) continue;
    ++samples;
    EXPECT_TRUE(line.ends_with(",short read,delivered 3 of 4 bytes")) << line;
    // The three bytes that did arrive must not appear in the value column, where a script could
    // take them for a full sample.
    EXPECT_EQ(line.find(",010203,"), std::string::npos) << line;
  }
  EXPECT_EQ(samples, 2) << r.out;
  // A short sample counts as a failure and never as a change. The summary is searched for anywhere
  // in stderr, so other lines may stand around it.
  EXPECT_NE(r.err.find("2 samples, 0 changes, 2 failures"), std::string::npos) << r.err;
}

TEST(CliTest, HelpGoesToStdoutAndSucceeds) {
  // The last command line has a port that is not a number, yet it still succeeds: a request for
  // help wins over errors in the other arguments.
  for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"help"}, Args{"read", "--port", "abc", "--help"}}) {
    CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << Describe(args);
    EXPECT_EQ(r.out.rfind("Usage: quendal-cli", 0), 0u) << Describe(args);
    for (const char* option : {"--timeout SECONDS", "--insecure", "--verbose"})
      EXPECT_NE(r.out.find(option), std::string::npos) << Describe(args) << " " << option;
    EXPECT_EQ(r.err, "") << Describe(args);
  }
}

TEST(CliTest, VersionIsTheBuildsVersion) {
  CliResult r = RunCli({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  // The whole output is compared, so the version line stays free of extra text for scripts that
  // parse it.
  EXPECT_EQ(r.out, std::string("quendal-cli ") + kQuendalVersion + "\n");
}

}  // namespace
