/*
 * Runs the built exporter as a process of its own against simulated devices and judges it from
 * outside: by its pages, its log, its exit status and its error output. Most tests start the
 * devices first, since their endpoints go into the settings, then put values into device memory,
 * start the exporter and look up single samples on a scraped page. Other tests stop a device, send
 * odd request targets, or start the exporter with input that must make it exit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "ChildProcess.h"
#include "DeviceProcess.h"
#include "ExporterRun.h"
#include "Promtool.h"
#include "RawHttp.h"
#include "SettingsHome.h"

namespace exporter_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Optional;

// A line's variables on the default device and a press's on a second one.
std::string PlantSettings(const std::string& line, const std::string& press) {
  // The text ends inside the [variables] table, so a caller can append a line to it and define one
  // more variable.
  return "endpoint = \"" + line +
         "\"\n"
         "[devices.press2]\n"
         "endpoint = \"" +
         press +
         "\"\n"
         "[variables]\n"
         "\"Line.Count\" = { offset = 200, type = \"i32\" }\n"
         "\"Line.Running\" = { offset = 204, type = \"bool8\" }\n"
         "\"Line.Recipe\" = { offset = 208, type = \"string\", length = 32 }\n"
         "\"Line.Total\" = { offset = 240, type = \"u64be\" }\n"
         "\"Press.Force\" = { device = \"press2\", offset = 100, type = \"f32\" }\n"
         "\"Press.Tag\" = { device = \"press2\", offset = 104, type = \"bytes\", length = 3 }\n";
}

// The values are chosen for what could get lost on the way: a sign, a boolean that must turn into
// 1, quotes and a backslash that need escaping, and the largest unsigned 64-bit number, which a
// double cannot hold exactly.
TEST(ExporterProgramTest, ServesTheValuesWrittenBeforehandAndTheirChanges) {
  testsupport::DeviceProcess line({"--quiet"});
  testsupport::DeviceProcess press({"--quiet"});
  WriteValue(line.EndpointUrl(), 200, "i32", 4, "-42");
  WriteValue(line.EndpointUrl(), 204, "bool8", 1, "true");
  WriteValue(line.EndpointUrl(), 208, "string", 32, "Mix \"B\" \\ 2");
  WriteValue(line.EndpointUrl(), 240, "u64be", 8, "18446744073709551615");
  WriteValue(press.EndpointUrl(), 100, "f32", 4, "2.5");
  WriteValue(press.EndpointUrl(), 104, "bytes", 3, "00ff7f");
  ExporterRun exporter(PlantSettings(line.EndpointUrl(), press.EndpointUrl()), {"--quiet"});
  std::string page = exporter.Scrape();
  EXPECT_THAT(SampleOf(page, "quendal_variable", "device=\"default\",variable=\"Line.Count\""),
              Optional(std::string("-42")));
  EXPECT_THAT(SampleOf(page, "quendal_variable", "device=\"default\",variable=\"Line.Running\""),
              Optional(std::string("1")));
  EXPECT_THAT(SampleOf(page, "quendal_variable", "device=\"default\",variable=\"Line.Total\""),
              Optional(std::string("18446744073709551615")));
  EXPECT_THAT(SampleOf(page, "quendal_variable", "device=\"press2\",variable=\"Press.Force\""),
              Optional(std::string("2.5")));
  EXPECT_THAT(SampleOf(page, "quendal_variable_info",
                       "device=\"default\",variable=\"Line.Recipe\",value=\"Mix \\\"B\\\" \\\\ 2\""),
              Optional(std::string("1")));
  EXPECT_THAT(SampleOf(page, "quendal_variable_info", "device=\"press2\",variable=\"Press.Tag\",value=\"00ff7f\""),
              Optional(std::string("1")));
  EXPECT_THAT(SampleOf(page, "quendal_device_up", "device=\"default\""), Optional(std::string("1")));
  EXPECT_THAT(SampleOf(page, "quendal_device_up", "device=\"press2\""), Optional(std::string("1")));
  EXPECT_FALSE(SampleOf(page, "quendal_variable", "device=\"default\",variable=\"Boolean\""));  // built in
  // The brace limits this check to samples: HELP and TYPE lines that name the family may be there
  // without any failure having been counted.
  EXPECT_THAT(page, ::testing::Not(HasSubstr("quendal_read_failures_total{")));
  EXPECT_EQ(PromtoolProblems(page), "");

  // Every scrape reads the devices at that moment: no cache.
  WriteValue(line.EndpointUrl(), 200, "i32", 4, "7");
  page = exporter.Scrape();
  EXPECT_THAT(SampleOf(page, "quendal_variable", "device=\"default\",variable=\"Line.Count\""),
              Optional(std::string("7")));
}

// Two kinds of failure side by side: one bad variable on a healthy device, and a device that
// faults on every read. A u16 at 65535 needs the bytes 65535 and 65536, so its second byte is the
// one outside the memory.
TEST(ExporterProgramTest, AFailingVariableIsCountedWhileTheOthersAreServed) {
  testsupport::DeviceProcess line({"--quiet"});
  // Every SOAP request of the press gets a played fault.
  testsupport::DeviceProcess press({"--quiet", "--fault-rate", "1"});
  WriteValue(line.EndpointUrl(), 200, "i32", 4, "5");
  // Line.Beyond lies past the end of the device's memory: the device faults on it each time.
  ExporterRun exporter(
      PlantSettings(line.EndpointUrl(), press.EndpointUrl()) + "\"Line.Beyond\" = { offset = 65535, type = \"u16\" }\n",
      {"--quiet"});
  std::string page;
  // Two scrapes show that the failure counters add up over the exporter's life: Line.Beyond fails
  // once in each, which gives 2 for the default device. Only the second page is examined.
  for (int scrape = 0; scrape < 2; ++scrape) page = exporter.Scrape();
  EXPECT_THAT(SampleOf(page, "quendal_variable", "device=\"default\",variable=\"Line.Count\""),
              Optional(std::string("5")));
  EXPECT_FALSE(SampleOf(page, "quendal_variable", "device=\"default\",variable=\"Line.Beyond\""));
  EXPECT_FALSE(SampleOf(page, "quendal_variable", "device=\"press2\",variable=\"Press.Force\""));
  EXPECT_THAT(SampleOf(page, "quendal_read_failures_total", "device=\"default\",status=\"E_SERVICE_FAULT\""),
              Optional(std::string("2")));
  EXPECT_THAT(SampleOf(page, "quendal_read_failures_total", "device=\"press2\",status=\"E_SERVICE_FAULT\""),
              Optional(std::string("4")));  // both of its variables, twice
  // A device that answers with faults is up; it is its variables that fail.
  EXPECT_THAT(SampleOf(page, "quendal_device_up", "device=\"press2\""), Optional(std::string("1")));
  EXPECT_EQ(PromtoolProblems(page), "");
}

// Gives -1 when the page lacks the sample, which is below any real duration and so fails a check
// for a least time.
double ScrapeSeconds(const std::string& page) {
  const std::optional<std::string> seconds = SampleOf(page, "quendal_scrape_seconds", "");
  return seconds ? std::stod(*seconds) : -1;
}

// Takes the press through three states under one running exporter: answering, frozen, and gone.
// The line must be served in each, and the time a scrape takes tells waiting for a timeout from an
// immediate refusal.
TEST(ExporterProgramTest, ADeviceThatStopsIsDownAndTheOthersAreServedWithinTheTimeout) {
  testsupport::DeviceProcess line({"--quiet"});
  auto press = std::make_unique<testsupport::DeviceProcess>(std::vector<std::string>{"--quiet"});
  WriteValue(line.EndpointUrl(), 200, "i32", 4, "9");
  ExporterRun exporter(PlantSettings(line.EndpointUrl(), press->EndpointUrl()), {"--quiet", "--timeout", "0.5"});
  // This first scrape has to succeed before the press is frozen, because it is what opens the
  // connection that the next scrape finds hanging.
  ASSERT_THAT(SampleOf(exporter.Scrape(), "quendal_device_up", "device=\"press2\""), Optional(std::string("1")));

  // Hung: its kept-alive connection is open, and nothing answers on it.
  ASSERT_EQ(kill(press->Pid(), SIGSTOP), 0);
  std::string page = exporter.Scrape();
  // Resumed before any check, so that a failing one cannot leave the process frozen; a stopped
  // process acts on SIGTERM only once it continues.
  kill(press->Pid(), SIGCONT);
  EXPECT_THAT(SampleOf(page, "quendal_device_up", "device=\"press2\""), Optional(std::string("0")));
  EXPECT_THAT(SampleOf(page, "quendal_variable", "device=\"default\",variable=\"Line.Count\""),
              Optional(std::string("9")));
  // It waited for the press: at least one exchange limit, 0.5 s over the line's 4 variables.
  EXPECT_GT(ScrapeSeconds(page), 0.12);
  EXPECT_LT(ScrapeSeconds(page), 0.5 + 0.3);
  // One failure for each of the press's two variables, all from the frozen scrape: the scrape
  // before it found the device up. A timeout is counted under a status of its own, apart from the
  // faults a device answers with.
  EXPECT_THAT(SampleOf(page, "quendal_read_failures_total", "device=\"press2\",status=\"E_REQUEST_FAILED\""),
              Optional(std::string("2")));

  // Gone: its port refuses.
  press->Stop();
  page = exporter.Scrape();
  EXPECT_THAT(SampleOf(page, "quendal_device_up", "device=\"press2\""), Optional(std::string("0")));
  EXPECT_THAT(SampleOf(page, "quendal_device_up", "device=\"default\""), Optional(std::string("1")));
  // A refused connection fails at once, so this scrape must stay under the timeout without any
  // slack.
  EXPECT_LT(ScrapeSeconds(page), 0.5);
}

TEST(ExporterProgramTest, TheIndexPageLinksTheMetrics) {
  testsupport::DeviceProcess line({"--quiet"});
  // Both device names may share one endpoint, as no values are checked here. The exporter runs
  // without --quiet because the test reads its request log.
  ExporterRun exporter(PlantSettings(line.EndpointUrl(), line.EndpointUrl()), {});
  testsupport::RawHttpClient client(exporter.Port());
  const testsupport::RawResponse index = client.Exchange("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(index.status, 200);
  EXPECT_THAT(index.body, HasSubstr("href=\"/metrics\""));
  EXPECT_EQ(client.Exchange("GET /other HTTP/1.1\r\nHost: x\r\n\r\n").status, 404);
  EXPECT_TRUE(exporter.Process().LogShows({"GET /other", "404"}));

  // The target comes from the client: no byte of it may forge a line, and no length blow one up.
  const std::string longTarget = "/" + std::string(300, 'a');
  EXPECT_EQ(client.Exchange("GET /\xff\xfeq HTTP/1.1\r\nHost: x\r\n\r\n").status, 404);
  EXPECT_EQ(client.Exchange("GET " + longTarget + " HTTP/1.1\r\nHost: x\r\n\r\n").status, 404);
  EXPECT_TRUE(exporter.Process().LogShows({"GET /??q 404"}));
  // The target is 301 characters long with its slash. The log keeps the first 200 and adds three
  // dots; the search for 201 characters further down proves that the cut is exactly there.
  EXPECT_TRUE(exporter.Process().LogShows({"GET " + longTarget.substr(0, 200) + "... 404"}));
  const std::string log = exporter.Process().Log();
  EXPECT_EQ(log.find('\xfe'), std::string::npos);
  EXPECT_EQ(log.find('\xff'), std::string::npos);
  EXPECT_EQ(log.find(longTarget.substr(0, 201)), std::string::npos);
}

// One start that must fail: the settings file's text, the words added after --listen and --config,
// and a part of the message expected on standard error.
struct BadRun {
  std::string settings;
  std::vector<std::string> args;
  std::string message;
};

TEST(ExporterProgramTest, BadSettingsAndBadWordsAreClearErrorsWithExitStatus2) {
  const std::string device = "endpoint = \"http://127.0.0.1:9/x\"\n";
  // An absent [variables] table and an empty one give the same error. With --device press2 the
  // device exists, but the only variable belongs to the default one, so nothing is left to export;
  // press3 is not in the settings at all, and the message has to name it.
  const BadRun runs[] = {
      {device, {}, "no variables to export"},
      {device + "[variables]\n", {}, "no variables to export"},
      {device + "[devices.press2]\n[variables]\n\"A\" = { offset = 1, type = \"u8\" }\n",
       {"--device", "press2"},
       "no variables to export"},
      {device + "[devices.press2]\n[variables]\n\"A\" = { offset = 1, type = \"u8\" }\n",
       {"--device", "press3"},
       "press3"},
      {device + "[variables]\n\"A\" = { device = \"nowhere\", offset = 1, type = \"u8\" }\n", {}, "nowhere"},
      {device + "[variables]\n\"A\" = { offset = 1, type = \"u8\" }\n", {"--workers", "0"}, "--workers"},
      {device + "[variables]\n\"A\" = { offset = 1, type = \"u8\" }\n", {"extra"}, "unexpected argument 'extra'"},
  };
  for (const BadRun& run : runs) {
    testsupport::SettingsHome home;
    home.WriteSettings(run.settings);
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--config", home.FilePath()};
    args.insert(args.end(), run.args.begin(), run.args.end());
    // The time limit keeps a run that wrongly starts serving from blocking the test for good.
    const testsupport::ProcessResult result = testsupport::RunProcess(ExporterPath(), args, std::chrono::seconds(10));
    EXPECT_EQ(result.exitCode, 2) << run.message << "\n" << result.err;
    EXPECT_THAT(result.err, HasSubstr("quendal-exporter: ")) << run.message;
    EXPECT_THAT(result.err, HasSubstr(run.message));
    // Errors belong on standard error alone, so that standard output stays empty for whoever pipes
    // it.
    EXPECT_EQ(result.out, "") << run.message;
  }
}

TEST(ExporterProgramTest, HelpAndVersion) {
  const testsupport::ProcessResult help = testsupport::RunProcess(ExporterPath(), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: quendal-exporter"));
  EXPECT_THAT(help.out, HasSubstr("--listen HOST:PORT"));
  const testsupport::ProcessResult version = testsupport::RunProcess(ExporterPath(), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, HasSubstr("quendal-exporter "));
}

// The device already listens on the port the exporter is told to take, so the bind fails although
// settings and words are valid. Status 1 keeps this apart from the 2 of a usage or settings error.
TEST(ExporterProgramTest, AnAddressInUseIsExitStatus1) {
  testsupport::DeviceProcess line({"--quiet"});
  testsupport::SettingsHome home;
  home.WriteSettings("endpoint = \"" + line.EndpointUrl() + "\"\n[variables]\n\"A\" = { offset = 1, type = \"u8\" }\n");
  const testsupport::ProcessResult result = testsupport::RunProcess(
      ExporterPath(), {"--listen", "127.0.0.1:" + std::to_string(line.Port()), "--config", home.FilePath()},
      std::chrono::seconds(10));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("cannot listen on 127.0.0.1:" + std::to_string(line.Port())));
}

}  // namespace
}  // namespace exporter_test
