// quendal-cli watch against a started quendal-device, and the JSON lines of read: what a
// script that follows a variable sees, read back with Python's own csv and json parsers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DeviceProcess.h"

namespace {

using Args = std::vector<std::string>;
using testsupport::DeviceProcess;
using testsupport::ProcessResult;

constexpr const char* kPython = "/usr/bin/python3";

ProcessResult RunCli(const Args& args, std::chrono::seconds bound = std::chrono::seconds(30)) {
  return testsupport::RunProcess(QUENDAL_CLI_PATH, args, bound);
}

ProcessResult RunCliWhile(const Args& args, const testsupport::WhileRunning& whileRunning,
                          std::chrono::seconds bound = std::chrono::seconds(30)) {
  return testsupport::RunProcess(QUENDAL_CLI_PATH, args, bound, whileRunning);
}

std::size_t Lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Hands text to a Python script on its stdin (through a file, since the child's stdin is
// /dev/null) and returns what the script prints. The script reads sys.stdin.
std::string Python(const std::string& script, const std::string& text) {
  char path[] = "/tmp/quendal-watch-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  std::ofstream(path, std::ios::binary) << text;
  const ProcessResult r = testsupport::RunProcess(
      kPython, {"-c", "import sys\nsys.stdin = open(sys.argv[1], newline='', encoding='utf-8')\n" + script, path},
      std::chrono::seconds(30));
  std::remove(path);
  EXPECT_EQ(r.exitCode, 0) << r.err << "\nfor input:\n" << text;
  return r.out;
}

// The numbers of the summary's first line: samples, changes, failures, missed slots.
struct Summary {
  unsigned long samples = 0, changes = 0, failures = 0, missed = 0;
  bool found = false;
};
Summary ParseSummary(const std::string& err) {
  Summary s;
  const std::regex line(R"(quendal-cli: watch: (\d+) samples?, (\d+) changes?, (\d+) failures?, (\d+) missed slots?)");
  std::smatch m;
  if (std::regex_search(err, m, line)) {
    s = {std::stoul(m[1]), std::stoul(m[2]), std::stoul(m[3]), std::stoul(m[4]), true};
  }
  return s;
}

class CliWatchTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_device = std::make_unique<DeviceProcess>(); }
  static void TearDownTestSuite() { s_device.reset(); }

  static Args At(const std::string& command, const Args& args) {
    Args all = {command, "--endpoint", s_device->EndpointUrl()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  static void Write(const Args& where, const std::string& value) {
    Args args = At("write", where);
    args.insert(args.end(), {"--value", value});
    const ProcessResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  static std::unique_ptr<DeviceProcess> s_device;
};
std::unique_ptr<DeviceProcess> CliWatchTest::s_device;

TEST_F(CliWatchTest, TextLinesHoldTimeValueAndLatencyAndTheSummaryCountsThem) {
  Write({"--type", "int", "--offset", "1"}, "517");
  const ProcessResult r = RunCli(At("watch", {"--type", "int", "--offset", "1", "--interval", "0.02", "--count", "4"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::regex sample(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d  517  \d+\.\d{3} ms)");
  std::istringstream lines(r.out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, sample)) << line;
    ++count;
  }
  EXPECT_EQ(count, 4) << r.out;
  const Summary s = ParseSummary(r.err);
  ASSERT_TRUE(s.found) << r.err;
  EXPECT_EQ(s.samples, 4u);
  EXPECT_EQ(s.changes, 0u);
  EXPECT_EQ(s.failures, 0u);
  EXPECT_NE(r.err.find("quendal-cli: latency: min "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("p99 "), std::string::npos) << r.err;
}

// Another client changes the value while the watch runs: with --changes every printed value
// differs from the one before, the values come in the order they were written, and the
// summary's changes are the printed lines after the first.
TEST_F(CliWatchTest, ChangesOnlyFollowsAnotherClientsWrites) {
  const Args where = {"--type", "int", "--offset", "20"};
  Write(where, "100");
  std::atomic<bool> started{false};
  std::thread writer([&] {
    for (int i = 0; i < 500 && !started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int value = 101; value <= 105; ++value) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Write(where, std::to_string(value));
    }
  });
  Args args = At("watch", where);
  args.insert(args.end(), {"--interval", "0.02", "--count", "150", "--changes", "--format", "jsonl"});
  const ProcessResult r = RunCliWhile(args, [&](pid_t, const ProcessResult& soFar) {
    if (Lines(soFar.out) >= 1) started = true;
  });
  writer.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string values = Python(
      "import json\n"
      "for line in sys.stdin:\n"
      "    print(json.loads(line)['value'])\n",
      r.out);
  std::istringstream in(values);
  std::vector<int> seen;
  for (int v; in >> v;) seen.push_back(v);
  ASSERT_GE(seen.size(), 2u) << r.out;
  EXPECT_EQ(seen.front(), 100);
  EXPECT_EQ(seen.back(), 105) << r.out << r.err;
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << r.out;
  const Summary s = ParseSummary(r.err);
  ASSERT_TRUE(s.found) << r.err;
  EXPECT_EQ(s.samples, 150u);
  EXPECT_EQ(s.changes, seen.size() - 1);
  EXPECT_EQ(s.failures, 0u);
}

// A text with a comma and quotes comes back whole through Python's csv and json readers, as
// does a failure's status field.
TEST_F(CliWatchTest, CsvAndJsonLinesReadBackByPython) {
  const Args where = {"--type", "string", "--offset", "40", "--length", "20"};
  Write(where, "a,\"b\" ü");
  Args csv = At("watch", where);
  csv.insert(csv.end(), {"--interval", "0.01", "--count", "3", "--format", "csv"});
  const ProcessResult c = RunCli(csv);
  EXPECT_EQ(c.exitCode, 0) << c.err;
  EXPECT_EQ(Python("import csv\n"
                   "rows = list(csv.DictReader(sys.stdin))\n"
                   "print(len(rows))\n"
                   "for r in rows:\n"
                   "    float(r['latency_ms'])\n"
                   "    print(repr(r['value']), repr(r['status']), r['time'][10])\n",
                   c.out),
            "3\n'a,\"b\" ü' '' T\n'a,\"b\" ü' '' T\n'a,\"b\" ü' '' T\n");

  Args jsonl = At("watch", where);
  jsonl.insert(jsonl.end(), {"--interval", "0.01", "--count", "2", "--format", "jsonl"});
  const ProcessResult j = RunCli(jsonl);
  EXPECT_EQ(j.exitCode, 0) << j.err;
  EXPECT_EQ(Python("import json\n"
                   "for line in sys.stdin:\n"
                   "    o = json.loads(line)\n"
                   "    print(repr(o['value']), 'status' in o, o['latency_ms'] >= 0)\n",
                   j.out),
            "'a,\"b\" ü' False True\n'a,\"b\" ü' False True\n");

  // Port 5 is no port of the device: every sample is a fault, shown in the status field.
  const ProcessResult f = RunCli(At("watch", {"--type", "int", "--port", "5", "--offset", "0", "--interval", "0.01",
                                              "--count", "2", "--format", "csv"}));
  EXPECT_EQ(f.exitCode, 1) << f.err;
  EXPECT_EQ(Python("import csv\n"
                   "for r in csv.DictReader(sys.stdin):\n"
                   "    print(repr(r['value']), r['status'], r['reason'])\n",
                   f.out),
            "'' E_SERVICE_FAULT (0x80006001) unknown port 5\n'' E_SERVICE_FAULT (0x80006001) unknown port 5\n");
  const Summary s = ParseSummary(f.err);
  EXPECT_EQ(s.failures, 2u) << f.err;
}

TEST_F(CliWatchTest, ReadJsonLineNamesAddressTypeAndValueOrStatus) {
  Write({"--type", "int", "--offset", "60"}, "4660");
  const char* script =
      "import json\n"
      "lines = sys.stdin.read().splitlines()\n"
      "assert len(lines) == 1, lines\n"
      "o = json.loads(lines[0])\n"
      "a = o['address']\n"
      "print(a['port'], a['group'], a['offset'], a['length'], o['type'], repr(o.get('value')), o.get('status'))\n";
  const ProcessResult ok = RunCli(At("read", {"--type", "int", "--offset", "60", "--format", "jsonl"}));
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(Python(script, ok.out), "801 16416 60 2 int 4660 None\n");

  const ProcessResult fault =
      RunCli(At("read", {"--type", "bool", "--port", "5", "--offset", "60", "--format", "jsonl"}));
  EXPECT_EQ(fault.exitCode, 1);
  EXPECT_NE(fault.err.find("E_SERVICE_FAULT"), std::string::npos) << fault.err;
  EXPECT_EQ(Python(script, fault.out), "5 16416 60 1 bool None E_SERVICE_FAULT (0x80006001)\n");
}

// Started with descriptors closed: a closed stdout fails the command, even where libcurl's own
// descriptors would have taken its number and swallowed the samples; a closed stdin or stderr
// leaves the samples on stdout.
TEST_F(CliWatchTest, ClosedDescriptorsAtStart) {
  const struct {
    const char* redirect;
    int exitCode;
    std::size_t lines;  // on stdout
    const char* err;    // a part of stderr; "" for any
  } rows[] = {
      {">&-", 1, 0, "quendal-cli: cannot write the output"},
      {"<&-", 0, 2, "quendal-cli: watch: 2 samples"},
      {"<&- 2>&-", 0, 2, ""},
  };
  for (const auto& row : rows) {
    Args args = {"-c", std::string("exec \"$0\" \"$@\" ") + row.redirect, QUENDAL_CLI_PATH};
    for (const std::string& arg : At("watch", {"--type", "int", "--offset", "1", "--interval", "0.01", "--count", "2"}))
      args.push_back(arg);
    const ProcessResult r = testsupport::RunProcess("/bin/sh", args, std::chrono::seconds(20));
    EXPECT_EQ(r.exitCode, row.exitCode) << row.redirect << ": " << r.err;
    EXPECT_EQ(Lines(r.out), row.lines) << row.redirect << ": " << r.out;
    EXPECT_NE(r.err.find(row.err), std::string::npos) << row.redirect << ": " << r.err;
  }
  // Without --count, the first sample that cannot be written ends the watch.
  Args endless = {"-c", "exec \"$0\" \"$@\" >&-", QUENDAL_CLI_PATH};
  for (const std::string& arg : At("watch", {"--type", "int", "--offset", "1", "--interval", "0.01"}))
    endless.push_back(arg);
  const ProcessResult ended = testsupport::RunProcess("/bin/sh", endless, std::chrono::seconds(5));
  EXPECT_EQ(ended.exitCode, 1) << ended.err;
  EXPECT_NE(ended.err.find("quendal-cli: watch: 1 sample, "), std::string::npos) << ended.err;
  const ProcessResult read =
      testsupport::RunProcess("/bin/sh", {"-c", "exec \"$0\" read --type int --offset 1 --endpoint \"$1\" >&-",
                                          QUENDAL_CLI_PATH, s_device->EndpointUrl()});
  EXPECT_EQ(read.exitCode, 1) << read.err;
}

// Ctrl-C ends a watch without --count: the summary counts the lines printed, and every
// sample having succeeded, the exit code is 0.
TEST_F(CliWatchTest, InterruptEndsTheWatchWithItsSummary) {
  bool sent = false;
  const ProcessResult r = RunCliWhile(
      At("watch", {"--type", "int", "--offset", "1", "--interval", "0.02"}),
      [&](pid_t pid, const ProcessResult& soFar) {
        if (!sent && Lines(soFar.out) >= 3) {
          kill(pid, SIGINT);
          sent = true;
        }
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(sent) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const Summary s = ParseSummary(r.err);
  ASSERT_TRUE(s.found) << r.err;
  EXPECT_EQ(s.samples, Lines(r.out));
  EXPECT_GE(s.samples, 3u);
}

// The device stops under a running watch and comes back on the same port with fresh memory:
// the samples in between fail and are counted, the watch reconnects and shows the new value.
TEST(CliWatchRestartTest, WatchGoesOnAcrossADeviceRestart) {
  auto device = std::make_unique<DeviceProcess>();
  const std::string endpoint = device->EndpointUrl();
  const std::string port = std::to_string(device->Port());
  ASSERT_EQ(RunCli({"write", "--endpoint", endpoint, "--type", "int", "--offset", "1", "--value", "7"}).exitCode, 0);

  enum class Phase { kUp, kStopped, kRestarted } phase = Phase::kUp;
  std::string restartError;
  const ProcessResult r = RunCliWhile(
      {"watch", "--endpoint", endpoint, "--type", "int", "--offset", "1", "--interval", "0.05", "--count", "30",
       "--timeout", "2", "--format", "jsonl"},
      [&](pid_t, const ProcessResult& soFar) {
        if (phase == Phase::kUp && Lines(soFar.out) >= 3) {
          device->Stop();
          phase = Phase::kStopped;
        } else if (phase == Phase::kStopped && soFar.out.find("\"status\"") != std::string::npos &&
                   soFar.out.rfind("\"status\"") != soFar.out.find("\"status\"")) {
          try {
            device = std::make_unique<DeviceProcess>(std::vector<std::string>{"--listen", "127.0.0.1:" + port});
          } catch (const std::exception& e) {
            restartError = e.what();
          }
          phase = Phase::kRestarted;
        }
      });
  ASSERT_EQ(restartError, "");
  ASSERT_EQ(phase, Phase::kRestarted) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // One letter a sample: 7 before the stop, x failed, 0 from the fresh device.
  const std::string trail = Python(
      "import json\n"
      "print(''.join('x' if 'status' in o else str(o['value']) for o in map(json.loads, sys.stdin)))\n",
      r.out);
  EXPECT_TRUE(std::regex_match(trail, std::regex("777+xx+0+\n"))) << trail << r.err;
  const Summary s = ParseSummary(r.err);
  ASSERT_TRUE(s.found) << r.err;
  EXPECT_EQ(s.samples, 30u);
  EXPECT_EQ(s.failures, static_cast<unsigned long>(std::count(trail.begin(), trail.end(), 'x')));
  // The back-off passes over slots while the device is away.
  EXPECT_GT(s.missed, 0u);
  // A refused connection has the status read gives it, not the request's.
  EXPECT_NE(r.out.find("\"status\":\"SOAP_E_CONNECT_FAILED (0x80006010)\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("E_REQUEST_FAILED (0x80006000)\",\"reason\":\"Failed to connect"), std::string::npos) << r.out;
}

TEST(CliWatchUsageTest, WrongCommandLinesAreRefused) {
  struct Row {
    Args args;
    std::string message;
  };
  const Row rows[] = {
      {{"watch", "--type", "int", "--interval", "0.009"}, "--interval: out of range (0.010 to 2147483.647)"},
      {{"watch", "--type", "int", "--interval", "1s"}, "--interval: not a number of seconds"},
      {{"watch", "--type", "int", "--count", "0"}, "--count: at least 1"},
      {{"watch", "--type", "int", "--format", "xml"}, "--format: not one of text, csv, jsonl"},
      {{"watch", "--type", "bytes"}, "--length: required for reading bytes"},
      {{"watch", "--type", "int", "--value", "1"}, "--value: only for write"},
      {{"read", "--type", "int", "--format", "xml"}, "--format: not one of text, csv, jsonl"},
      {{"list", "--format", "csv"}, "--format: not one of text, jsonl"},
      {{"read", "--type", "int", "--interval", "1"}, "--interval: only for watch"},
      {{"read", "--type", "int", "--count", "1"}, "--count: only for watch"},
      {{"read", "--type", "int", "--changes"}, "--changes: only for watch"},
      {{"write", "--type", "int", "--value", "1", "--format", "xml"}, "--format: not one of text, csv, jsonl"},
      {{"config", "--changes"}, "--changes: only for watch"},
  };
  for (const Row& row : rows) {
    const ProcessResult r = RunCli(row.args);
    EXPECT_EQ(r.exitCode, 2) << row.message;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(CliWatchUsageTest, HelpListsWatchAndItsOptions) {
  const ProcessResult r = RunCli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* part :
       {"quendal-cli watch NAME... | --type TYPE --offset N", "--interval SECONDS", "--count N", "--changes",
        "--format text|csv|jsonl", "read  --type TYPE --offset N [--format text|csv|jsonl]"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
}

}  // namespace
