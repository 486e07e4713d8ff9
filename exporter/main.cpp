// quendal-exporter: the variables of a plant's devices as Prometheus metrics, read from the
// devices at each scrape.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "ExporterOptions.h"
#include "MetricsServer.h"
#include "PageRouter.h"
#include "PlantScrape.h"
#include "QuendalSettings.h"
#include "Settings.h"
#include "SharedNamespaceBase.h"

namespace exporter {
namespace {

// Takes the stream from its caller. The worker and timeout figures come from the constants, so the
// help follows a change to them, while the listen address and the exit statuses are plain text to
// be kept in step by hand.
void PrintUsage(std::ostream& out) {
  out << "Usage: quendal-exporter [--listen HOST:PORT] [--workers N] [--timeout SECONDS]\n"
         "                        [--config FILE] [--device NAME]... [--insecure] [--quiet]\n"
         "       quendal-exporter --help | -h\n"
         "       quendal-exporter --version\n"
         "\n"
         "Serves the variables of the settings file's devices to Prometheus: GET /metrics reads\n"
         "every variable of every device at that moment, one kept-alive connection per device,\n"
         "the devices at once, and answers in the text exposition format (version 0.0.4).\n"
         "GET / is a page that links it. A variable that fails is left out of that scrape and\n"
         "counted in quendal_read_failures_total; the others are still served.\n"
         "\n"
         "Metrics:\n"
         "  quendal_variable{device,variable}             a number or Boolean (1, 0) variable\n"
         "  quendal_variable_info{device,variable,value}  1 for a string or bytes variable\n"
         "  quendal_device_up{device}                     1 when the device answered, else 0\n"
         "  quendal_device_read_seconds{device}           the time its reads took\n"
         "  quendal_read_failures_total{device,status}    failed reads since the start\n"
         "  quendal_scrape_seconds                        the time the scrape took\n"
         "The default device is labelled device=\"default\".\n"
         "\n"
         "Options:\n"
         "  --listen HOST:PORT  where to serve (default 127.0.0.1:9731; an IPv6 host in\n"
         "                      brackets, [::1]:9731; port 0 lets the system pick one)\n"
         "  --workers N         at most N threads read the devices, each its share in turn\n"
         "                      (default "
      << kDefaultWorkers << ", 1 to " << kMaxWorkers
      << ")\n"
         "  --timeout SECONDS   the most a device's reads may take in one scrape (default "
      << kDefaultTimeoutMs / 1000
      << "),\n"
         "                      each read its share; a device that does not answer in time\n"
         "                      counts as down\n"
         "  --config FILE       the settings file (default $QUENDAL_CONFIG, else\n"
         "                      ~/.config/quendal/quendal.toml)\n"
         "  --device NAME       export this device's variables only; repeat for more\n"
         "                      (default every device)\n"
         "  --insecure          no certificate or host-name checks for https devices\n"
         "  --quiet             no request log on stderr\n"
         "  -h, --help          this help\n"
         "  --version           the version\n"
         "\n"
         "The variables come from the settings file's [variables] table (see quendal-cli(1));\n"
         "the built-in Boolean, Integer and String are not exported.\n"
         "\n"
         "Exit status: 0 after SIGINT or SIGTERM, 1 when it cannot listen, 2 for a bad command\n"
         "line or bad settings (no variables, an unknown device).\n";
}

// Works in three stages: parse the command line, build the scrape from the settings, then serve.
// An exception in the stage that builds the scrape ends with kExitUsage, one in the serving stage
// with kExitFailed.
int Main(int argc, char** argv) {
  ExporterOptions options;
  try {
    options = ParseExporterOptions(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "quendal-exporter: " << e.what() << "\nTry 'quendal-exporter --help'.\n";
    return kExitUsage;
  }
  // Answered before any settings are resolved, so help and version work without a settings file.
  // Help wins when both are asked for.
  if (options.help) {
    PrintUsage(std::cout);
    return kExitOk;
  }
  if (options.version) {
    std::cout << "quendal-exporter " << kQuendalVersion << "\n";
    return kExitOk;
  }
  // Declared outside the try block and before scrape: the scrape holds pointers to the variables
  // in settings, so settings must be destroyed after it and not be reassigned once the scrape
  // exists.
  config::Settings settings;
  std::unique_ptr<PlantScrape> scrape;
  try {
    config::CommandLineSettings given;
    given.config = options.config;
    settings = config::ResolveSettings(given);
    plant::LinkOptions link;
    // This is the whole allowance for one device; PlantScrape divides it among the variables.
    // Dividing it here as well would shrink each share twice.
    link.timeoutMs = options.timeoutMs;
    link.insecure = options.insecure;
    link.maxWorkers = options.workers;
    // PlantScrape picks its own list again from the same device names. This one feeds the next
    // call, and an undefined device or an empty selection already throws here.
    const std::vector<const config::VariableDefinition*> exported = ExportedVariables(settings, options.devices);
    plant::UseSharedNamespaceBase(settings, exported);
    scrape = std::make_unique<PlantScrape>(settings, options.devices, link);
  } catch (const std::exception& e) {
    std::cerr << "quendal-exporter: " << e.what() << "\n";
    return kExitUsage;
  }
  // Comes after the setup, so a failed setup prints only its own error. --quiet does not silence
  // it.
  if (options.insecure)
    std::cerr << "quendal-exporter: warning: --insecure: certificate and host-name checks are off\n";
  ServerSettings server = DefaultServerSettings();
  server.host = options.host;
  server.port = options.port;
  server.quiet = options.quiet;
  try {
    // The lambda holds a reference to the unique_ptr, not a copy. That works because the server
    // lives inside this try block and is gone before scrape is destroyed.
    MetricsServer metrics(server, [&scrape] { return scrape->Scrape(); });
    // std::endl flushes, so a program reading the output through a pipe gets the address before
    // Run takes over the thread.
    std::cout << "listening on http://" << metrics.Authority() << std::string(kMetricsPath) << std::endl;
    metrics.Run();
  } catch (const std::exception& e) {
    std::cerr << "quendal-exporter: " << e.what() << "\n";
    return kExitFailed;
  }
  // Reached once Run returns without throwing.
  return kExitOk;
}

}  // namespace
}  // namespace exporter

// Main sits in an unnamed namespace, yet exporter::Main finds it within this source file.
int main(int argc, char** argv) { return exporter::Main(argc, argv); }
