// quendal-cli reading many named variables, each figure a whole process against a whole process:
//
// 100 variables of one device with one `quendal-cli read`, against one process (this binary
// started again) that POSTs the very 100 requests the CLI sends (captured on the wire first)
// with plain libcurl on one kept-alive handle;
//
// 10 variables on each of 8 devices (each a quendal-device of its own, holding every answer a
// few milliseconds, as a device on a network does) with one `quendal-cli read`, against the
// slowest of the 8 runs that read one device's 10 alone: at most a little more when the devices
// are read at once, 8 times as much when one after the other.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CurlPost.h"
#include "DeviceProcess.h"
#include "Harness.h"
#include "RequestCapture.h"

namespace {

constexpr int kOneDeviceVariables = 100;
constexpr int kDevices = 8;
constexpr int kPerDevice = 10;
constexpr const char* kDeviceLatency = "5";  // ms an answer waits at each device

// Appended piece by piece: gcc 12's -Wrestrict takes "literal" + std::string&& in a Release
// build for an overlapping copy.
std::string VariableName(int device, int index) {
  std::string name = "D";
  name += std::to_string(device);
  name += ".V";
  name += std::to_string(index);
  return name;
}

// A settings file: the default device at endpoints[0] and device dN at endpoints[N], with
// perDevice variables on each, of several types.
std::string PlantSettings(const std::vector<std::string>& endpoints, int perDevice) {
  static const char* const kTypes[] = {"u16", "f32", "i32", "bool8", "u64be"};
  std::string text = "endpoint = \"";
  text += endpoints[0];
  text += "\"\n";
  for (std::size_t d = 1; d < endpoints.size(); ++d) {
    text += "[devices.d";
    text += std::to_string(d);
    text += "]\nendpoint = \"";
    text += endpoints[d];
    text += "\"\n";
  }
  text += "[variables]\n";
  for (std::size_t d = 0; d < endpoints.size(); ++d) {
    for (int i = 0; i < perDevice; ++i) {
      text += "\"";
      text += VariableName(static_cast<int>(d), i);
      text += "\" = { ";
      if (d > 0) {
        text += "device = \"d";
        text += std::to_string(d);
        text += "\", ";
      }
      text += "offset = ";
      text += std::to_string(8 * i);
      text += ", type = \"";
      text += kTypes[i % 5];
      text += "\" }\n";
    }
  }
  return text;
}

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << text;
  return path;
}

std::vector<std::string> ReadArgs(const std::string& config, int device, int count) {
  std::vector<std::string> args{"read", "--config", config};
  for (int i = 0; i < count; ++i) args.push_back(VariableName(device, i));
  return args;
}

// The runs of a side, in ms; a run that failed counts as an error.
double RunMs(const std::string& program, const std::vector<std::string>& args, long& errors) {
  const auto start = bench::Clock::now();
  const testsupport::ProcessResult r = testsupport::RunProcess(program, args, std::chrono::seconds(60));
  const double ms = bench::MicrosSince(start) / 1000;
  if (r.exitCode != 0) ++errors;
  return ms;
}

// The requests, one after the other: the count, then each request's header lines (all but Host
// and Content-Length), an empty line, the body's size and the body.
void SaveRequests(const std::vector<bench::CapturedRequest>& requests, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << requests.size() << "\n";
  for (const bench::CapturedRequest& request : requests) {
    for (const std::string& line : bench::BaselineHeaders(request)) out << line << "\n";
    out << "\n" << request.body.size() << "\n" << request.body;
  }
}

// The baseline's process: the saved requests POSTed to url on one kept-alive handle. 0 when
// every answer was HTTP 200.
int CurlSide(const std::string& requestsPath, const std::string& url) {
  std::ifstream in(requestsPath, std::ios::binary);
  std::size_t count = 0;
  in >> count;
  in.ignore(1);
  struct Request {
    curl_slist* headers = nullptr;
    std::string body;
  };
  std::vector<Request> requests(count);
  for (Request& request : requests) {
    std::string line;
    while (std::getline(in, line) && !line.empty()) request.headers = curl_slist_append(request.headers, line.c_str());
    std::size_t size = 0;
    in >> size;
    in.ignore(1);
    request.body.resize(size);
    in.read(request.body.data(), static_cast<std::streamsize>(size));
  }
  if (!in) return 3;
  CURL* handle = curl_easy_init();
  int failures = 0;
  for (const Request& request : requests) {
    bench::PreparePost(handle, url, request.headers, request.body, nullptr);
    if (!bench::PerformOk(handle)) ++failures;
  }
  curl_easy_cleanup(handle);
  for (Request& request : requests) curl_slist_free_all(request.headers);
  return failures == 0 ? 0 : 1;
}

std::string Note(const std::vector<double>& ours, const std::vector<double>& baseline, long errorsOurs,
                 long errorsBaseline) {
  char note[200];
  std::snprintf(note, sizeof note, "median of %zu runs each; p90 %.2f vs %.2f ms; errors %ld/%ld", ours.size(),
                bench::Quantile(ours, 0.9), bench::Quantile(baseline, 0.9), errorsOurs, errorsBaseline);
  return note;
}

void OneDeviceFigure(const std::string& cli, const std::string& self, const std::string& dir, int rounds) {
  // The requests the CLI sends, captured: a capture answers each with a fault, which the CLI
  // reports and goes on to the next variable.
  std::vector<bench::CapturedRequest> requests;
  {
    bench::RequestCapture capture;
    const std::string url =
        "http://127.0.0.1:" + std::to_string(capture.Port()) + "/VelmarWebService/VelmarWebService.dll";
    const std::string config = WriteFile(dir, "capture.toml", PlantSettings({url}, kOneDeviceVariables));
    testsupport::RunProcess(cli, ReadArgs(config, 0, kOneDeviceVariables), std::chrono::seconds(60));
    requests = capture.Requests();
  }
  if (requests.size() != kOneDeviceVariables)
    throw std::runtime_error("captured " + std::to_string(requests.size()) + " requests of the CLI, not 100");
  const std::string saved = dir + "/requests.bin";
  SaveRequests(requests, saved);

  testsupport::DeviceProcess device;
  const std::string config = WriteFile(dir, "one.toml", PlantSettings({device.EndpointUrl()}, kOneDeviceVariables));
  const std::vector<std::string> cliArgs = ReadArgs(config, 0, kOneDeviceVariables);
  const std::vector<std::string> curlArgs = {"--curl-side=" + saved, "--url=" + device.EndpointUrl()};
  long errorsOurs = 0, errorsBaseline = 0;
  std::vector<double> ours, baseline;
  RunMs(cli, cliArgs, errorsOurs);  // warm-up: the page cache, the device's first blocks
  RunMs(self, curlArgs, errorsBaseline);
  errorsOurs = errorsBaseline = 0;
  bench::Interleave(
      rounds, [&](std::vector<double>& samples) { samples.push_back(RunMs(cli, cliArgs, errorsOurs)); },
      [&](std::vector<double>& samples) { samples.push_back(RunMs(self, curlArgs, errorsBaseline)); }, ours, baseline);
  const double ratio = bench::Median(ours) / bench::Median(baseline);
  bench::PrintRow({"quendal-cli read of 100 names, one device (process)",
                   bench::Format(bench::Median(ours), "ms", 2),
                   bench::Format(bench::Median(baseline), "ms", 2),
                   ratio,
                   {bench::Goal::Kind::kAtMost, 1.15},
                   errorsOurs == 0 && errorsBaseline == 0,
                   Note(ours, baseline, errorsOurs, errorsBaseline) + "; baseline: libcurl, one kept-alive handle"});
}

void EightDevicesFigure(const std::string& cli, const std::string& dir, int rounds) {
  std::vector<std::unique_ptr<testsupport::DeviceProcess>> devices;
  std::vector<std::string> endpoints;
  for (int d = 0; d < kDevices; ++d) {
    devices.push_back(
        std::make_unique<testsupport::DeviceProcess>(std::vector<std::string>{"--latency-ms", kDeviceLatency}));
    endpoints.push_back(devices.back()->EndpointUrl());
  }
  const std::string config = WriteFile(dir, "eight.toml", PlantSettings(endpoints, kPerDevice));
  std::vector<std::string> allArgs{"read", "--config", config};
  for (int d = 0; d < kDevices; ++d)
    for (int i = 0; i < kPerDevice; ++i) allArgs.push_back(VariableName(d, i));
  long errorsOurs = 0, errorsBaseline = 0;
  std::vector<double> ours, baseline;
  const auto oneByOne = [&](std::vector<double>& samples) {
    double slowest = 0;
    for (int d = 0; d < kDevices; ++d)
      slowest = std::max(slowest, RunMs(cli, ReadArgs(config, d, kPerDevice), errorsBaseline));
    samples.push_back(slowest);
  };
  RunMs(cli, allArgs, errorsOurs);
  errorsOurs = 0;
  bench::Interleave(
      rounds, [&](std::vector<double>& samples) { samples.push_back(RunMs(cli, allArgs, errorsOurs)); }, oneByOne, ours,
      baseline);
  const double ratio = bench::Median(ours) / bench::Median(baseline);
  bench::PrintRow({"quendal-cli read of 10 names on each of 8 devices (process)",
                   bench::Format(bench::Median(ours), "ms", 2),
                   bench::Format(bench::Median(baseline), "ms", 2),
                   ratio,
                   {bench::Goal::Kind::kAtMost, 1.50},
                   errorsOurs == 0 && errorsBaseline == 0,
                   Note(ours, baseline, errorsOurs, errorsBaseline) + "; baseline: the slowest device's 10 alone; " +
                       kDeviceLatency + " ms a device answer"});
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(
      argc, argv,
      "quendal-cli reading named variables, a whole process each run: 100 variables of one device\n"
      "against one process POSTing the same 100 requests with plain libcurl on one kept-alive handle;\n"
      "10 variables on each of 8 devices against the slowest of the 8 devices' 10 alone.",
      15, 0,
      "  --figure=NAME one figure alone (default both): one-device, eight-devices\n"
      "  --cli=PATH    quendal-cli to run (default the one built with this)\n");
  std::string figure = "all", cli = QUENDAL_CLI_PATH, requests, url;
  for (const std::string& o : options.rest) {
    if (o.rfind("--figure=", 0) == 0) {
      figure = o.substr(9);
    } else if (o.rfind("--cli=", 0) == 0) {
      cli = o.substr(6);
    } else if (o.rfind("--curl-side=", 0) == 0) {
      requests = o.substr(12);  // the baseline's own process
    } else if (o.rfind("--url=", 0) == 0) {
      url = o.substr(6);
    } else {
      std::fprintf(stderr, "plant bench: unknown option %s\n", o.c_str());
      return 2;
    }
  }
  if (!requests.empty()) return CurlSide(requests, url);
  if (figure != "all" && figure != "one-device" && figure != "eight-devices") {
    std::fprintf(stderr, "plant bench: no figure \"%s\" (one-device, eight-devices)\n", figure.c_str());
    return 2;
  }
  char dirTemplate[] = "/tmp/quendal-bench-plant-XXXXXX";
  if (!mkdtemp(dirTemplate)) {
    std::perror("plant bench: mkdtemp");
    return 1;
  }
  const std::string dir = dirTemplate;
  int rc = 0;
  try {
    // Settings of whoever runs it must not change the figures: the CLI reads only --config.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    if (figure != "eight-devices")
      OneDeviceFigure(cli, std::filesystem::read_symlink("/proc/self/exe").string(), dir, options.rounds);
    if (figure != "one-device") EightDevicesFigure(cli, dir, options.rounds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plant bench: %s\n", e.what());
    rc = 1;
  }
  std::filesystem::remove_all(dir);
  return rc;
}
