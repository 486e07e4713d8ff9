/*
 * Fixes the list of variables to export at construction and then reads that list on every scrape.
 * The timeout is shared out over the list before the reader is built. Each scrape reads one round,
 * groups the outcomes by device label, adds the failures to the running counters and renders the
 * page. Outcome i belongs to variable i, so the list's order ties the reader's results to their
 * devices.
 */
#include "PlantScrape.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace exporter {
namespace {

bool BuiltIn(const config::VariableDefinition& variable) { return variable.source == "built in"; }

}  // namespace

std::vector<const config::VariableDefinition*> ExportedVariables(const config::Settings& settings,
                                                                 const std::vector<std::string>& devices) {
  std::vector<std::string> order;
  for (const std::string& name : devices) {
    settings.Device(name);  // throws for a name that is not defined
    // A device given twice is exported once, at its first place; a second entry would repeat its
    // variables on the page.
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
  }
  if (devices.empty()) {
    for (const config::VariableDefinition& variable : settings.variables) {
      const bool seen = std::find(order.begin(), order.end(), variable.device) != order.end();
      if (!BuiltIn(variable) && !seen) order.push_back(variable.device);
    }
  }
  std::vector<const config::VariableDefinition*> exported;
  for (const std::string& device : order) {
    for (const config::VariableDefinition& variable : settings.variables) {
      if (!BuiltIn(variable) && variable.device == device) exported.push_back(&variable);
    }
  }
  if (exported.empty()) {
    std::string where = settings.file.empty() ? std::string("no settings file was found") : settings.file;
    throw ScrapeSetupError("no variables to export: " + where +
                           (devices.empty() ? " defines none in [variables]" : " defines none on the devices given"));
  }
  return exported;
}

// With 3 variables on one device, 5 on another and 10000 ms, most is 5 and each exchange gets 2000
// ms. 3 ms over 5 divides to 0 and is raised to 1. Starting most at 1 keeps an empty list from
// dividing by zero.
long ExchangeLimitMs(long deviceTimeoutMs, const std::vector<const config::VariableDefinition*>& variables) {
  std::map<std::string, long> counts;
  long most = 1;
  for (const config::VariableDefinition* variable : variables) most = std::max(most, ++counts[variable->device]);
  return std::max(1L, deviceTimeoutMs / most);
}

plant::LinkOptions SharedOut(plant::LinkOptions options,
                             const std::vector<const config::VariableDefinition*>& variables) {
  if (options.timeoutMs) {
    // Must come before timeoutMs is overwritten, or connecting would get only the share.
    if (!options.connectTimeoutMs) options.connectTimeoutMs = options.timeoutMs;
    options.timeoutMs = ExchangeLimitMs(*options.timeoutMs, variables);
  }
  return options;
}

PlantScrape::PlantScrape(const config::Settings& settings, const std::vector<std::string>& devices,
                         const plant::LinkOptions& options)
    : m_variables(ExportedVariables(settings, devices)),
      m_reader(settings, m_variables, SharedOut(options, m_variables)) {}

std::string PlantScrape::Scrape() {
  std::lock_guard lock(m_mutex);
  const auto began = std::chrono::steady_clock::now();
  std::vector<plant::TransferOutcome> outcomes = m_reader.ReadRound();
  std::vector<DeviceScrape> devices;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const std::string label = DeviceLabel(m_variables[i]->device);
    // Comparing with the last group is enough because the list runs device by device.
    if (devices.empty() || devices.back().device != label) devices.push_back({label, {}});
    devices.back().outcomes.push_back(std::move(outcomes[i]));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // Counted before rendering, so the page includes this scrape's own failures.
  m_metrics.Count(devices);
  return m_metrics.Render(devices, seconds);
}

}  // namespace exporter
