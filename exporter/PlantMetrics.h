// The exporter's metrics: what one scrape read of each device, and the failures counted over
// every scrape since the start.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TransferOutcome.h"

namespace exporter {

// One device's part of a scrape, its variables' outcomes in the order they were read.
struct DeviceScrape {
  std::string device;  // its label: the settings' name, DeviceLabel("") for the default device
  std::vector<plant::TransferOutcome> outcomes;
};

// The label of a device: its name, "default" for the default device (which has none).
std::string DeviceLabel(const std::string& name);

// The status label of a failed outcome: the status's name without its number
// ("E_SERVICE_FAULT"), or "bad value".
std::string StatusLabel(const plant::TransferOutcome& outcome);

class PlantMetrics {
 public:
  // Adds the failures of one scrape to the counters; a value that is no sample counts as a
  // failure too ("bad value").
  void Count(const std::vector<DeviceScrape>& devices);
  // The page of one scrape, the counters as they stand.
  std::string Render(const std::vector<DeviceScrape>& devices, double scrapeSeconds) const;

 private:
  std::map<std::pair<std::string, std::string>, std::uint64_t> m_failures;  // by device and status
};

}  // namespace exporter
