// quendal-exporter over a plant of simulated devices, each a quendal-device process on a port
// of its own: one scrape of every device's variables against the slowest device's reads of its
// own variables on one kept-alive connection plus the cost of writing the page (the devices
// read in parallel come close to the slowest one alone), and the exporter's memory after many
// scrapes against its memory after a few.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceProcess.h"
#include "Harness.h"
#include "PlantMetrics.h"
#include "QuendalSettings.h"
#include "RawHttp.h"
#include "SettingsHome.h"
#include "SyncClient.h"
#include "VariableType.h"

namespace {

constexpr int kVariables = 10;  // on each device, a u32 every 4 bytes from offset 0
constexpr std::uint32_t kLength = 4;

struct Plant {
  std::vector<std::unique_ptr<testsupport::DeviceProcess>> devices;
  std::string settings;
};

// Starts the devices first, because each endpoint is known only once its process runs, and then
// writes settings that name those endpoints. Device and variable names follow from the indices,
// which is how main can look for d0 in the page.
Plant StartPlant(int devices, int latencyMs) {
  Plant plant;
  std::ostringstream settings;
  for (int d = 0; d < devices; ++d) {
    plant.devices.push_back(std::make_unique<testsupport::DeviceProcess>(
        std::vector<std::string>{"--quiet", "--latency-ms", std::to_string(latencyMs)}));
    settings << "[devices.d" << d << "]\nendpoint = \"" << plant.devices.back()->EndpointUrl() << "\"\n";
  }
  settings << "[variables]\n";
  for (int d = 0; d < devices; ++d) {
    for (int v = 0; v < kVariables; ++v) {
      // The offset is the index times the length, so the values lie side by side without overlap:
      // variable 2 of device 1 is written as "d1.v2" at offset 8. DeviceReads computes the same
      // offsets, so both sides of the comparison read the same bytes.
      settings << "\"d" << d << ".v" << v << "\" = { device = \"d" << d << "\", offset = " << v * kLength
               << ", type = \"u32\" }\n";
    }
  }
  plant.settings = settings.str();
  return plant;
}

// One device's variables read one after the other on its kept-alive connection, as the
// exporter's worker reads them; microseconds.
double DeviceReads(client::CSyncClient& client) {
  const auto start = bench::Clock::now();
  for (int v = 0; v < kVariables; ++v) {
    std::uint8_t bytes[kLength];
    // Passed by pointer, so it is set afresh for each read. A read that fails ends the round with
    // -1, which the caller counts as an error.
    ULONG count = kLength;
    if (client.Read(kQuendalNetId, 801, 16416, static_cast<ULONG>(v) * kLength, &count, bytes) != S_OK) return -1;
  }
  return bench::MicrosSince(start);
}

// The page of a scrape of devices × kVariables values, written; microseconds.
double FormatCost(int devices) {
  // Sized in full before the loops, because each outcome keeps a pointer into this vector and
  // growth would move the elements. Device 2's variable 3 is element 2 * 10 + 3 = 23.
  std::vector<config::VariableDefinition> definitions(static_cast<std::size_t>(devices) * kVariables);
  std::vector<exporter::DeviceScrape> scrape(static_cast<std::size_t>(devices));
  for (int d = 0; d < devices; ++d) {
    // Built by insert, not "d" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on assigning a literal.
    scrape[d].device = std::to_string(d);
    scrape[d].device.insert(0, 1, 'd');
    for (int v = 0; v < kVariables; ++v) {
      config::VariableDefinition& definition = definitions[static_cast<std::size_t>(d) * kVariables + v];
      definition.name = scrape[d].device + ".v" + std::to_string(v);
      definition.type = variables::FindType("u32");
      plant::TransferOutcome outcome;
      outcome.variable = &definition;
      outcome.value = {variables::ValueKind::kInteger, std::to_string(123456 + v)};
      scrape[d].outcomes.push_back(outcome);
    }
  }
  exporter::PlantMetrics metrics;
  // The clock starts after the input is built, so that only counting and rendering are charged to
  // the baseline.
  const auto start = bench::Clock::now();
  metrics.Count(scrape);
  const std::string page = metrics.Render(scrape, 0.1);
  const double micros = bench::MicrosSince(start);
  return page.empty() ? -1 : micros;
}

// Takes the number from the VmRSS line of the process's status, which Linux gives in units of 1024
// bytes; stod skips the blanks before it and stops at the unit. Returns 0 when the file or the
// line is absent, and main fails the memory row if its first reading is 0.
double ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(
      argc, argv, "quendal-exporter: one scrape of a plant of simulated devices, and its memory over scrapes", 15, 0,
      "  --devices=N      simulated devices (default 50)\n"
      "  --latency-ms=MS  each device's answer delay, a device on a network (default 5)\n"
      "  --scrapes=N      scrapes before the second memory reading (default 1000)\n");
  int devices = 50;
  int latencyMs = 5;
  int scrapes = 1000;
  for (const std::string& option : options.rest) {
    if (option.rfind("--devices=", 0) == 0) devices = std::stoi(option.substr(10));
    if (option.rfind("--latency-ms=", 0) == 0) latencyMs = std::stoi(option.substr(13));
    if (option.rfind("--scrapes=", 0) == 0) scrapes = std::stoi(option.substr(10));
  }
  Plant plant = StartPlant(devices, latencyMs);
  testsupport::SettingsHome home;
  home.WriteSettings(plant.settings);
  // One worker per device lets all devices be read at the same time, which the baseline presumes.
  // Port 0 has the system pick a free port, read back through Port(). The exporter's timeout of 10
  // is shorter than the scraper's wait of 15 s.
  testsupport::ServerProcess exporterProcess(
      QUENDAL_EXPORTER_PATH, {"--listen", "127.0.0.1:0", "--config", home.FilePath(), "--quiet", "--workers",
                              std::to_string(devices), "--timeout", "10"});
  testsupport::RawHttpClient scraper(exporterProcess.Port(), std::chrono::seconds(15));
  int errors = 0;
  // Returns the time of a failed scrape too; the failure shows in errors, which both printed rows
  // check.
  auto scrape = [&scraper, &errors, &exporterProcess]() {
    const auto start = bench::Clock::now();
    const testsupport::RawResponse response = scraper.Exchange("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const double micros = bench::MicrosSince(start);
    // A page can come back with status 200 although reads failed, so the body is checked as well.
    // The brace in the second search matches a sample with labels and passes over the metric's
    // HELP and TYPE lines.
    if (response.status != 200 || response.body.find("quendal_device_up{device=\"d0\"} 1") == std::string::npos ||
        response.body.find("quendal_read_failures_total{") != std::string::npos) {
      ++errors;
      // Reconnecting happens after the time was taken, so it is not part of this sample, and the
      // next scrape does not start on a closed connection.
      if (!scraper.IsOpen()) scraper.Connect(exporterProcess.Port(), std::chrono::seconds(15));
    }
    return micros;
  };

  // Connected ahead of the measured rounds and kept for all of them, so that Connect's time is in
  // no baseline sample.
  std::vector<std::unique_ptr<client::CSyncClient>> clients;
  for (const auto& device : plant.devices) {
    clients.push_back(std::make_unique<client::CSyncClient>());
    clients.back()->Connect(device->EndpointUrl().c_str());
  }
  for (int warm = 0; warm < 3; ++warm) scrape();  // the exporter's connections are made
  std::vector<double> ours, baseline, formats;
  bench::Interleave(
      options.rounds, [&](std::vector<double>& samples) { samples.push_back(scrape()); },
      [&](std::vector<double>& samples) {
        // The devices are read one after another here, but only the longest time counts, as if
        // they had been read in parallel. Reads of 50000 and 52000 us with a page cost of 300 us
        // give a sample of 52300. A failed device's -1 never raises the maximum, which starts at
        // 0.
        double slowest = 0;
        for (auto& client : clients) {
          const double reads = DeviceReads(*client);
          if (reads < 0) ++errors;
          slowest = std::max(slowest, reads);
        }
        const double format = FormatCost(devices);
        formats.push_back(format);
        samples.push_back(slowest + format);
      },
      ours, baseline);
  const double ourMedian = bench::Median(ours);
  const double baselineMedian = bench::Median(baseline);
  // Samples are in microseconds and shown in milliseconds. The goal bounds the ratio of the
  // medians: a baseline of 52 ms allows a scrape of up to 78 ms.
  bench::PrintRow(
      {"exporter, one scrape of " + std::to_string(devices) + " devices x " + std::to_string(kVariables) + " variables",
       bench::Format(ourMedian / 1000, "ms", 2),
       bench::Format(baselineMedian / 1000, "ms", 2),
       ourMedian / baselineMedian,
       {bench::Goal::Kind::kAtMost, 1.5},
       errors == 0,
       "baseline: the slowest device's " + std::to_string(kVariables) + " reads on one connection (" +
           std::to_string(latencyMs) + " ms device latency) + the page's cost (" +
           bench::Format(bench::Median(formats), "us", 0) + "); median of " + std::to_string(options.rounds) +
           " each; errors " + std::to_string(errors)});

  // Memory: after 10 scrapes in all, then after `scrapes`.
  clients.clear();
  const int done = options.rounds + 3;
  for (int i = done; i < 10; ++i) scrape();
  const double after10 = ResidentKiB(exporterProcess.Pid());
  // Continues from the scrapes already counted, so that the option is a total and not an addition:
  // with 15 rounds done is 18, and the default of 1000 leaves 982 to run.
  for (int i = std::max(done, 10); i < scrapes; ++i) scrape();
  const double afterMany = ResidentKiB(exporterProcess.Pid());
  // errors still holds what the timing part counted, so a failed scrape or baseline read there
  // fails this row too.
  bench::PrintRow({"exporter RSS after " + std::to_string(scrapes) + " scrapes, against after 10",
                   bench::Format(afterMany / 1024, "MiB", 2),
                   bench::Format(after10 / 1024, "MiB", 2),
                   afterMany / after10,
                   {bench::Goal::Kind::kAtMost, 1.0},
                   errors == 0 && after10 > 0,
                   "VmRSS of the exporter process; errors " + std::to_string(errors)});
  return 0;
}
