// One scrape of the plant: every exported variable of every exported device read at that
// moment, over the reader's kept-alive connections, and the page of metrics that shows it.
// Scrapes that come at once take turns: the reader serves one round at a time.
#pragma once

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "LinkOptions.h"
#include "PlantMetrics.h"
#include "PlantReader.h"
#include "Settings.h"
#include "VariableDefinition.h"

namespace exporter {

// Settings the exporter cannot serve; what() is one line for the user.
class ScrapeSetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The variables of the settings file on the devices named (every device when none is), device
// by device (in the order given, else in the order the file first names them), each device's
// in the file's order; the built-in ones belong to no plant. Throws config::SettingsError for a
// device that is not defined, ScrapeSetupError when no variable is left.
std::vector<const config::VariableDefinition*> ExportedVariables(const config::Settings& settings,
                                                                 const std::vector<std::string>& devices);

// The exchange limit that keeps each device's reads of one scrape within deviceTimeoutMs: the
// time shared out over the most variables one device has, at least 1 ms. A device that hangs
// then costs a scrape at most deviceTimeoutMs, however many variables it has.
long ExchangeLimitMs(long deviceTimeoutMs, const std::vector<const config::VariableDefinition*>& variables);

// options with the exchange limit shared out (ExchangeLimitMs); reaching a device keeps the
// whole timeout, since a handshake over a slow link is one step however many variables follow.
plant::LinkOptions SharedOut(plant::LinkOptions options,
                             const std::vector<const config::VariableDefinition*>& variables);

class PlantScrape {
 public:
  // settings must outlive the scrape; throws as ExportedVariables. options.timeoutMs bounds
  // each device's reads of one scrape together (ExchangeLimitMs).
  PlantScrape(const config::Settings& settings, const std::vector<std::string>& devices,
              const plant::LinkOptions& options);

  // Thread-safe.
  std::string Scrape();

 private:
  std::vector<const config::VariableDefinition*> m_variables;
  std::mutex m_mutex;
  plant::PlantReader m_reader;
  PlantMetrics m_metrics;
};

}  // namespace exporter
