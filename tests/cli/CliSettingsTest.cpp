// quendal-cli's run-time settings as a script sees them: the environment and the settings
// file under the options, `config`, and exit code 2 with nothing sent for a bad value.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DeviceProcess.h"
#include "QuendalSettings.h"
#include "RawHttp.h"
#include "SettingsHome.h"
#include "TestHttpServer.h"

namespace {

using Args = std::vector<std::string>;
using testsupport::DeviceProcess;
using testsupport::SettingsHome;

testsupport::ProcessResult RunCli(const Args& args) { return testsupport::RunProcess(QUENDAL_CLI_PATH, args); }

// Every test of the binary runs the CLI in an empty settings home and without QUENDAL_*
// variables, so that the settings of whoever runs the tests change none of them.
class IsolatedSettings : public testing::Environment {
 public:
  void SetUp() override { m_home = std::make_unique<SettingsHome>(); }
  void TearDown() override { m_home.reset(); }

 private:
  std::unique_ptr<SettingsHome> m_home;
};
[[maybe_unused]] testing::Environment* const kIsolatedSettings =
    testing::AddGlobalTestEnvironment(new IsolatedSettings);

std::size_t Lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

const std::string kNamespaceLine = std::string("namespace-base = ") + kQuendalNamespaceBase + " (build default)\n";

TEST(CliSettingsTest, ConfigPrintsEachValueAndItsSource) {
  struct Row {
    const char* name;
    std::optional<std::string> file;
    std::map<std::string, std::string> environment;
    Args args;
    std::string out;  // $FILE for the settings file, $DIR for its home
  };
  const Row rows[] = {
      {"nothing configured",
       std::nullopt,
       {},
       {},
       std::string("endpoint = ") + kQuendalEndpointUrl + " (build default)\nnet-id = " + kQuendalNetId +
           " (build default)\n" + kNamespaceLine + "ca-file = (none) (build default)\n"},
      {"one of each source",
       "endpoint = \"http://file.example/svc\"\nnet-id = \"from-file\"\nca-file = \"../ca.pem\"\n",
       {{"QUENDAL_NET_ID", "from-env"}, {"QUENDAL_NAMESPACE_BASE", "https://ns.example"}},
       {"--endpoint", "http://127.0.0.1:9/x"},
       "endpoint = http://127.0.0.1:9/x (command line)\nnet-id = from-env (environment QUENDAL_NET_ID)\n"
       "namespace-base = https://ns.example (environment QUENDAL_NAMESPACE_BASE)\n"
       "ca-file = $DIR/quendal/../ca.pem ($FILE:3)\n"},
      {"a ca-file on the command line",
       std::nullopt,
       {},
       {"--ca-file", "$DIR/ca.pem"},
       std::string("endpoint = ") + kQuendalEndpointUrl + " (build default)\nnet-id = " + kQuendalNetId +
           " (build default)\n" + kNamespaceLine + "ca-file = $DIR/ca.pem (command line)\n"},
  };
  for (const Row& row : rows) {
    SettingsHome home;
    const auto expand = [&](std::string text) {
      for (const auto& [mark, value] :
           {std::pair<std::string, std::string>{"$FILE", home.FilePath()}, {"$DIR", home.Dir()}})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
          text.replace(at, mark.size(), value);
      return text;
    };
    home.WriteFile("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    if (row.file) home.WriteSettings(*row.file);
    for (const auto& [name, value] : row.environment) home.SetEnv(name, value);
    Args args{"config"};
    for (const std::string& arg : row.args) args.push_back(expand(arg));
    const testsupport::ProcessResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << row.name << "\n" << r.err;
    EXPECT_EQ(r.out, expand(row.out)) << row.name;
    EXPECT_EQ(r.err, "") << row.name;
  }
}

class CliSettingsDeviceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_device = std::make_unique<DeviceProcess>(std::vector<std::string>{"--namespace-base", "http://bench.example"});
  }
  static void TearDownTestSuite() { s_device.reset(); }
  static std::unique_ptr<DeviceProcess> s_device;
};
std::unique_ptr<DeviceProcess> CliSettingsDeviceTest::s_device;

// The endpoint of the settings file is the one the transfers go to.
TEST_F(CliSettingsDeviceTest, TheEndpointOfTheFileIsUsed) {
  SettingsHome home;
  home.WriteSettings("endpoint = \"" + s_device->EndpointUrl() + "\"\n");
  testsupport::ProcessResult r = RunCli({"write", "--type", "int", "--offset", "1", "--value", "513"});
  EXPECT_EQ(r.exitCode, 0) << r.err << s_device->Log();
  r = RunCli({"read", "--type", "int", "--offset", "1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "513\n");
}

// The namespace base of the file or the environment is the one of the requests: the
// action and the operation's namespace, as a scripted server records them.
TEST(CliSettingsTest, TheNamespaceBaseReachesTheRequests) {
  struct Row {
    std::optional<std::string> file;
    std::optional<std::string> environment;
    std::string base;
  };
  const Row rows[] = {{std::nullopt, std::nullopt, kQuendalNamespaceBase},
                      {"namespace-base = \"http://file.example\"\n", std::nullopt, "http://file.example"},
                      {"namespace-base = \"http://file.example\"\n", "https://env.example", "https://env.example"}};
  for (const Row& row : rows) {
    SettingsHome home;
    testsupport::TestHttpServer server;
    if (row.file) home.WriteSettings(*row.file);
    if (row.environment) home.SetEnv("QUENDAL_NAMESPACE_BASE", *row.environment);
    const testsupport::ProcessResult r =
        RunCli({"read", "--type", "bool", "--offset", "0", "--endpoint", server.Url()});
    EXPECT_EQ(r.exitCode, 1) << r.err;  // the server answers 503
    const std::vector<testsupport::RecordedRequest> requests = server.Requests();
    ASSERT_FALSE(requests.empty()) << row.base;
    const testsupport::RecordedRequest& post = requests.back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_NE(post.Header("SOAPAction").find(row.base + "/action/VelmarSync.Read"), std::string::npos)
        << post.Header("SOAPAction");
    EXPECT_NE(post.body.find("\"" + row.base + "/message/\""), std::string::npos) << post.body;
  }
}

// A bad value from any source ends the run with one line and exit code 2 before anything
// is sent: the device, which every row would otherwise reach, logs no request.
TEST_F(CliSettingsDeviceTest, ABadSettingExitsWithTwoAndSendsNothing) {
  struct Row {
    std::optional<std::string> file;
    std::map<std::string, std::string> environment;
    Args args;
    std::string err;
    // config shows the settings around a bad value; a file it cannot read leaves none to show.
    bool configShows = true;
  };
  const std::string url = "\"" + s_device->EndpointUrl() + "\"";
  const std::string logBefore = s_device->Log();
  const Row rows[] = {
      {std::nullopt,
       {},
       {"--endpoint", "ftp://127.0.0.1/x"},
       "quendal-cli: --endpoint: not an http or https URL with a host: \"ftp://127.0.0.1/x\"\n"},
      {std::nullopt,
       {{"QUENDAL_ENDPOINT_URL", "127.0.0.1:8801"}},
       {},
       "quendal-cli: environment QUENDAL_ENDPOINT_URL: not an http or https URL with a host: \"127.0.0.1:8801\"\n"},
      {"net-id = \"x\"\nendpoint = \"http://\"\n",
       {},
       {},
       "quendal-cli: $FILE:2:12: endpoint: not an http or https URL with a host: \"http://\"\n"},
      {"endpoint = " + url + "\nnet-id = ''\n", {}, {}, "quendal-cli: $FILE:2:10: net-id: must not be empty\n"},
      {"endpoint = " + url + "\n", {}, {"--net-id", ""}, "quendal-cli: --net-id: must not be empty\n"},
      {"endpoint = " + url + "\n",
       {},
       {"--ca-file", "/nonexistent.pem"},
       "quendal-cli: --ca-file: not a file that can be read: \"/nonexistent.pem\"\n"},
      {"endpoint = " + url + "\n",
       {{"QUENDAL_CA_FILE", "/nonexistent.pem"}},
       {},
       "quendal-cli: environment QUENDAL_CA_FILE: not a file that can be read: \"/nonexistent.pem\"\n"},
      {"endpoint = " + url + "\ntimeout = 3\n",
       {},
       {},
       "quendal-cli: $FILE:2:1: unknown key \"timeout\" (endpoint, net-id, namespace-base or ca-file, devices or "
       "variables)\n",
       false},
      {"endpoint " + url + "\n",
       {},
       {},
       "quendal-cli: $FILE:1:10: Error while parsing key-value pair: expected '=', saw '\"'\n",
       false},
      {"endpoint = " + url + "\n[devices.bench]\nendpoint = " + url + "\nnet-id = \"\\u0001\"\n",
       {},
       {},
       "quendal-cli: $FILE:4:10: net-id: must not hold a control character: \"\\x01\"\n"},
  };
  for (const Row& row : rows) {
    SettingsHome home;
    if (row.file) home.WriteSettings(*row.file);
    for (const auto& [name, value] : row.environment) home.SetEnv(name, value);
    std::string expected = row.err;
    if (const std::size_t at = expected.find("$FILE"); at != std::string::npos)
      expected.replace(at, 5, home.FilePath());
    for (const char* command : {"read", "write", "config"}) {
      Args args{command};
      if (std::string(command) != "config") args.insert(args.end(), {"--type", "bool"});
      if (std::string(command) == "write") args.insert(args.end(), {"--value", "1"});
      args.insert(args.end(), row.args.begin(), row.args.end());
      const testsupport::ProcessResult r = RunCli(args);
      EXPECT_EQ(r.exitCode, 2) << expected << command;
      if (std::string(command) == "config" && row.configShows) {
        EXPECT_EQ(Lines(r.out), 4u) << expected << r.out;
      } else {
        EXPECT_EQ(r.out, "") << expected << command;
      }
      EXPECT_EQ(r.err, expected) << command;
    }
  }
  // A request's line could still be on its way: give it the time the log takes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(s_device->Log(), logBefore);
}

// config is what a user runs to find what is wrong: every setting is shown, each bad one with
// its error, every error is said on stderr as a run would say it, and the exit code is 2.
TEST(CliSettingsTest, ConfigShowsEverySettingAndMarksTheBadOnes) {
  SettingsHome home;
  home.WriteSettings("endpoint = \"http://\"\nnet-id = \"from-file\"\nca-file = \"missing.pem\"\n");
  home.SetEnv("QUENDAL_NAMESPACE_BASE", "https://ns.example");
  const std::string file = home.FilePath();
  const std::string missing = home.Dir() + "/quendal/missing.pem";
  testsupport::ProcessResult r = RunCli({"config", "--net-id", ""});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.out, "endpoint = http:// (" + file + ":1)  error: not an http or https URL with a host: \"http://\"\n" +
                       "net-id = (none) (command line)  error: must not be empty\n" +
                       "namespace-base = https://ns.example (environment QUENDAL_NAMESPACE_BASE)\n" + "ca-file = " +
                       missing + " (" + file + ":3)  error: not a file that can be read: \"" + missing + "\"\n");
  EXPECT_EQ(r.err, "quendal-cli: " + file + ":1:12: endpoint: not an http or https URL with a host: \"http://\"\n" +
                       "quendal-cli: " + file + ":3:11: ca-file: not a file that can be read: \"" + missing + "\"\n" +
                       "quendal-cli: --net-id: must not be empty\n");

  // A bad value that a higher layer replaces is still an error, though the line shows the good one.
  const std::string ca = home.WriteFile("ca.pem", "-----BEGIN CERTIFICATE-----\n");
  r = RunCli({"config", "--endpoint", "http://127.0.0.1:9/x", "--ca-file", ca, "--format", "jsonl"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.out,
            "{\"key\":\"endpoint\",\"source\":\"command line\",\"value\":\"http://127.0.0.1:9/x\"}\n"
            "{\"key\":\"net-id\",\"source\":\"" +
                file +
                ":2\",\"value\":\"from-file\"}\n"
                "{\"key\":\"namespace-base\",\"source\":\"environment QUENDAL_NAMESPACE_BASE\",\"value\":\"https://"
                "ns.example\"}\n"
                "{\"key\":\"ca-file\",\"source\":\"command line\",\"value\":\"" +
                ca + "\"}\n");
  EXPECT_EQ(Lines(r.err), 2u) << r.err;

  r = RunCli({"config", "--endpoint", "ftp://x", "--format", "jsonl"});
  EXPECT_NE(r.out.find("{\"error\":\"not an http or https URL with a host: \\\"ftp://x\\\"\",\"key\":\"endpoint\""),
            std::string::npos)
      << r.out;

  // All good: nothing on stderr, exit 0.
  home.WriteSettings("net-id = \"from-file\"\n");
  r = RunCli({"config", "--format", "csv"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("key,value,source,error\nendpoint,", 0), 0u) << r.out;
}

TEST(CliSettingsTest, HelpAndVersionNeedNoGoodSettings) {
  SettingsHome home;
  home.WriteSettings("nonsense\n");
  testsupport::ProcessResult r = RunCli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* part : {"quendal-cli config", "--ca-file FILE", "QUENDAL_ENDPOINT_URL", "quendal.conf"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  EXPECT_EQ(RunCli({"--version"}).exitCode, 0);
  r = RunCli({"config", "--port", "1"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("quendal-cli: --port: not for config\n", 0), 0u) << r.err;
}

}  // namespace
