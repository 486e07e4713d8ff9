// What quendal-cli shows of a password in its endpoint and of control characters that a
// hostile service sends: the password never, the control characters as \xhh in text output,
// while jsonl keeps the text as it came, in JSON's own escapes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SettingsHome.h"
#include "TestHttpServer.h"

namespace {

using Args = std::vector<std::string>;
using testsupport::HttpReply;
using testsupport::ProcessResult;

ProcessResult RunCli(const Args& args) {
  return testsupport::RunProcess(QUENDAL_CLI_PATH, args, std::chrono::seconds(20));
}

std::string Envelope(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
         body + "</soap:Body></soap:Envelope>";
}

std::string ReadAnswer(const std::string& base64) {
  return Envelope("<q1:ReadResponse xmlns:q1=\"http://velmar.example/message/\"><ppData>" + base64 +
                  "</ppData></q1:ReadResponse>");
}

// "http://127.0.0.1:PORT/soap" with a user and password.
std::string WithPassword(const std::string& url) { return "http://alice:s3cret@" + url.substr(7); }

// Neither the password nor its base64 in Basic credentials ("alice:s3cret").
void ExpectNoPassword(const ProcessResult& r, const std::string& what) {
  for (const std::string& text : {r.out, r.err}) {
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << what << ":\n" << text;
    EXPECT_EQ(text.find("YWxpY2U6czNjcmV0"), std::string::npos) << what << ":\n" << text;
  }
}

TEST(CliSecretsTest, APasswordInTheEndpointIsMaskedWhereverTheEndpointIsShown) {
  testsupport::TestHttpServer server;
  server.SetDefault(HttpReply::Answer(200, "text/xml; charset=utf-8", ReadAnswer("MQ==")));
  const std::string endpoint = WithPassword(server.Url());
  const std::string masked = "http://alice:***@" + server.Url().substr(7);

  const ProcessResult verbose =
      RunCli({"read", "--endpoint", endpoint, "--type", "bool", "--offset", "0", "--verbose"});
  EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
  EXPECT_EQ(verbose.out, "true\n");
  ExpectNoPassword(verbose, "--verbose");
  for (const std::string& part :
       {"* Connect " + masked + "\n", "* POST " + masked + "\n", std::string("> Authorization: Basic ***\n")})
    EXPECT_NE(verbose.err.find(part), std::string::npos) << part << "\nnot in\n" << verbose.err;
  // The password still went where it belongs.
  ASSERT_FALSE(server.Requests().empty());
  EXPECT_EQ(server.Requests().back().Header("Authorization"), "Basic YWxpY2U6czNjcmV0");

  const ProcessResult json =
      RunCli({"read", "--endpoint", endpoint, "--type", "bool", "--offset", "0", "--format", "jsonl"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("\"endpoint\":\"" + masked + "\""), std::string::npos) << json.out;
  ExpectNoPassword(json, "jsonl");

  const ProcessResult config = RunCli({"config", "--endpoint", endpoint});
  EXPECT_EQ(config.exitCode, 0) << config.err;
  EXPECT_NE(config.out.find("endpoint = " + masked + " (command line)\n"), std::string::npos) << config.out;
  ExpectNoPassword(config, "config");

  const std::string closedPort = WithPassword(testsupport::TestHttpServer().Url());  // gone once made
  const ProcessResult refused =
      RunCli({"read", "--endpoint", closedPort, "--type", "bool", "--offset", "0", "--timeout", "2"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("quendal-cli: cannot connect to http://alice:***@"), std::string::npos) << refused.err;
  ExpectNoPassword(refused, "a failed connection");

  const ProcessResult bad = RunCli({"read", "--endpoint", endpoint + " x", "--type", "bool", "--offset", "0"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find(masked + " x"), std::string::npos) << bad.err;
  ExpectNoPassword(bad, "a bad endpoint");
}

// The faultstring holds ESC, CR and a C1 control (CSI), which could clear the screen or
// overwrite the status line with a forged one.
TEST(CliSecretsTest, ControlCharactersFromTheServiceAreEscapedInText) {
  const std::string fault = Envelope(
      "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>bad&#27;[2J&#13;quendal-cli: "
      "ok\xC2\x9B"
      "1m</faultstring></soap:Fault>");
  const std::string shown = "bad\\x1b[2J\\x0dquendal-cli: ok\\xc2\\x9b1m";
  testsupport::TestHttpServer server;
  server.SetDefault(HttpReply::Answer(500, "text/xml; charset=utf-8", fault));

  const ProcessResult read = RunCli({"read", "--endpoint", server.Url(), "--type", "bool", "--offset", "0"});
  EXPECT_EQ(read.exitCode, 1);
  EXPECT_EQ(read.err, "quendal-cli: read failed: E_SERVICE_FAULT (0x80006001): " + shown + "\n");

  const ProcessResult watch = RunCli(
      {"watch", "--endpoint", server.Url(), "--type", "bool", "--offset", "0", "--count", "1", "--interval", "0.01"});
  EXPECT_EQ(watch.exitCode, 1);
  EXPECT_NE(watch.err.find("  E_SERVICE_FAULT (0x80006001): " + shown + "  "), std::string::npos) << watch.err;
  EXPECT_EQ(watch.err.find_first_of("\x1b\r"), std::string::npos) << watch.err;

  // jsonl: the reason as it came, which JSON escapes itself.
  const ProcessResult json =
      RunCli({"read", "--endpoint", server.Url(), "--type", "bool", "--offset", "0", "--format", "jsonl"});
  EXPECT_NE(json.out.find(R"("reason":"bad\u001b[2J\rquendal-cli: ok)"), std::string::npos) << json.out;
}

// A string read of bytes that are control characters in Windows-1252: ESC, BEL and 0x81
// (U+0081, a C1 control).
TEST(CliSecretsTest, AStringValueIsEscapedInTextAndKeptInJsonl) {
  testsupport::TestHttpServer server;
  server.SetDefault(
      HttpReply::Answer(200, "text/xml; charset=utf-8", ReadAnswer("YRtdMDt4B4Fi")));  // a ESC ]0;x BEL 0x81 b
  const Args read = {"read", "--endpoint", server.Url(), "--type", "string", "--offset", "0", "--length", "9"};
  const ProcessResult text = RunCli(read);
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out, "a\\x1b]0;x\\x07\\xc2\\x81b\n");

  const ProcessResult watch = RunCli({"watch", "--endpoint", server.Url(), "--type", "string", "--offset", "0",
                                      "--length", "9", "--count", "1", "--interval", "0.01"});
  EXPECT_EQ(watch.exitCode, 0) << watch.err;
  EXPECT_NE(watch.out.find("  a\\x1b]0;x\\x07\\xc2\\x81b  "), std::string::npos) << watch.out;

  Args jsonl = read;
  jsonl.insert(jsonl.end(), {"--format", "jsonl"});
  const ProcessResult json = RunCli(jsonl);
  EXPECT_NE(json.out.find(R"("value":"a\u001b]0;x\u0007)"
                          "\xC2\x81"
                          "b\""),
            std::string::npos)
      << json.out;
}

// A settings file whose default device has a password in its endpoint, and two string
// variables on it.
std::string TwoTags(const std::string& endpoint) {
  return "endpoint = \"" + endpoint +
         "\"\n"
         "\n"
         "[variables]\n"
         "\"Tag.A\" = { offset = 0, type = \"string\", length = 9 }\n"
         "\"Tag.B\" = { offset = 16, type = \"string\", length = 9 }\n";
}

// The outputs that the named variables brought: config and list in each format, the lines of
// a read and a watch of several variables, and their failures.
TEST(CliSecretsTest, TheNamedVariablesOutputsMaskThePasswordAndEscapeTheText) {
  testsupport::TestHttpServer server;
  server.SetDefault(HttpReply::Answer(200, "text/xml; charset=utf-8", ReadAnswer("YRtdMDt4B4Fi")));
  const std::string shown = "a\\x1b]0;x\\x07\\xc2\\x81b";
  const std::string masked = "http://alice:***@" + server.Url().substr(7);
  testsupport::SettingsHome home;
  const std::string file = home.WriteFile("plant.toml", TwoTags(WithPassword(server.Url())));

  const struct {
    Args args;
    std::string expected;  // a part of stdout
  } rows[] = {
      {{"config", "--config", file}, "endpoint = " + masked + " ("},
      {{"config", "--config", file, "--format", "jsonl"}, R"({"key":"endpoint","source":)"},
      {{"config", "--config", file, "--format", "jsonl"}, R"("value":")" + masked + "\"}"},
      {{"config", "--config", file, "--format", "csv"}, "endpoint," + masked + ","},
      {{"list", "--config", file}, "  " + masked + "  127.0.0.1.1.1  "},
      {{"list", "--config", file, "--format", "jsonl"}, R"("endpoint":")" + masked + "\""},
      {{"read", "--config", file, "Tag.A", "Tag.B"}, "Tag.A=" + shown + "\nTag.B=" + shown + "\n"},
      {{"read", "--config", file, "Tag.A", "Tag.B", "--format", "jsonl"}, R"("endpoint":")" + masked + "\""},
      {{"watch", "--config", file, "Tag.A", "Tag.B", "--count", "1", "--interval", "0.01"},
       "  Tag.A=" + shown + "  Tag.B=" + shown + "  "},
  };
  for (const auto& row : rows) {
    const ProcessResult r = RunCli(row.args);
    EXPECT_EQ(r.exitCode, 0) << row.args.front() << ": " << r.err;
    EXPECT_NE(r.out.find(row.expected), std::string::npos) << row.expected << "\nnot in\n" << r.out;
    EXPECT_EQ(r.out.find_first_of("\x1b\x07"), std::string::npos) << r.out;
    ExpectNoPassword(r, row.args.front() + " " + row.args.back());
  }

  // The reason of each variable that failed, escaped on its line.
  const std::string fault = Envelope(
      "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>bad&#27;[2J&#13;ok</faultstring></soap:Fault>");
  server.SetDefault(HttpReply::Answer(500, "text/xml; charset=utf-8", fault));
  const ProcessResult failed = RunCli({"read", "--config", file, "Tag.A", "Tag.B"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err,
            "quendal-cli: Tag.A: read failed: E_SERVICE_FAULT (0x80006001): bad\\x1b[2J\\x0dok\n"
            "quendal-cli: Tag.B: read failed: E_SERVICE_FAULT (0x80006001): bad\\x1b[2J\\x0dok\n");
  const ProcessResult watched =
      RunCli({"watch", "--config", file, "Tag.A", "Tag.B", "--count", "1", "--interval", "0.01"});
  EXPECT_NE(watched.err.find("  Tag.B: E_SERVICE_FAULT (0x80006001): bad\\x1b[2J\\x0dok  "), std::string::npos)
      << watched.err;
  EXPECT_EQ(watched.err.find_first_of("\x1b\r"), std::string::npos) << watched.err;

  // A device that cannot be reached: its endpoint in the line of each variable and in jsonl's
  // reason, masked.
  const std::string gone = home.WriteFile("gone.toml", TwoTags(WithPassword(testsupport::TestHttpServer().Url())));
  for (const Args& args : {Args{"read", "--config", gone, "Tag.A", "Tag.B", "--timeout", "2"},
                           Args{"read", "--config", gone, "Tag.A", "Tag.B", "--timeout", "2", "--format", "jsonl"},
                           Args{"read", "--config", gone, "Tag.A", "Tag.B", "--timeout", "2", "--format", "csv"}}) {
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("quendal-cli: Tag.B: cannot connect to http://alice:***@"), std::string::npos) << r.err;
    ExpectNoPassword(r, "unreachable, " + args.back());
  }
}

}  // namespace
