/*
 * Turns the outcomes of a scrape, grouped by device, into the exposition page. SampleOf decides
 * for both methods whether an outcome is served or counts as a failure, so none is both. Count
 * adds the failures to m_failures, which lasts from scrape to scrape; Render only reads it, so
 * Count has to run first for a page to include its own scrape's failures.
 */
#include "PlantMetrics.h"

#include <chrono>

#include "ExpositionText.h"
#include "ExpositionWriter.h"
#include "VariableDefinition.h"
#include "VariableType.h"

namespace exporter {
namespace {

bool IsNumeric(const plant::TransferOutcome& outcome) {
  const variables::ValueKind kind = outcome.value.kind;
  return kind == variables::ValueKind::kBoolean || kind == variables::ValueKind::kInteger ||
         kind == variables::ValueKind::kFloat;
}

// What the scrape serves of an outcome: empty when it is left out as a failure.
std::string SampleOf(const plant::TransferOutcome& outcome) {
  // A string or bytes value yields "1" whatever its text, so an empty string is served and not
  // taken for a failure.
  if (!outcome.Ok()) return "";
  return IsNumeric(outcome) ? SampleValueText(outcome.value.text) : "1";
}

// The device answered this one: a value, a value of the wrong shape, or a fault of its own.
bool Answered(const plant::TransferOutcome& outcome) {
  // An outcome can count as a failed read and still show that the device is up.
  return !outcome.unreachable && (outcome.hr == S_OK || outcome.hr == E_SERVICE_FAULT);
}

double Seconds(std::chrono::microseconds latency) { return std::chrono::duration<double>(latency).count(); }

}  // namespace

// Prometheus treats an empty label value as a missing label, so a device without a name gets one
// here.
std::string DeviceLabel(const std::string& name) { return name.empty() ? "default" : name; }

// Cuts the status at its number, so "lost (0x12)" becomes "lost"; an empty status reads "bad
// value".
std::string StatusLabel(const plant::TransferOutcome& outcome) {
  const std::string& status = outcome.status.empty() ? std::string("bad value") : outcome.status;
  const std::size_t number = status.find(" (0x");
  return number == std::string::npos ? status : status.substr(0, number);
}

// Call it once per scrape: a second call with the same outcomes would count their failures again.
void PlantMetrics::Count(const std::vector<DeviceScrape>& devices) {
  for (const DeviceScrape& device : devices) {
    for (const plant::TransferOutcome& outcome : device.outcomes) {
      if (SampleOf(outcome).empty()) ++m_failures[{device.device, StatusLabel(outcome)}];
    }
  }
}

// Goes through the devices once per family, because the format wants a family's samples together
// under its HELP and TYPE lines.
std::string PlantMetrics::Render(const std::vector<DeviceScrape>& devices, double scrapeSeconds) const {
  ExpositionWriter out;
  out.Family("quendal_variable", MetricType::kGauge, "The value of a numeric or Boolean variable (1 true, 0 false).");
  for (const DeviceScrape& device : devices) {
    for (const plant::TransferOutcome& outcome : device.outcomes) {
      const std::string sample = SampleOf(outcome);
      if (sample.empty() || !IsNumeric(outcome)) continue;
      out.Sample({{"device", device.device}, {"variable", outcome.variable->name}}, sample);
    }
  }
  out.Family("quendal_variable_info", MetricType::kGauge,
             "A string or bytes variable: its value (text, or bytes in lowercase hex) in the value label.");
  for (const DeviceScrape& device : devices) {
    for (const plant::TransferOutcome& outcome : device.outcomes) {
      if (SampleOf(outcome).empty() || IsNumeric(outcome)) continue;
      out.Sample({{"device", device.device}, {"variable", outcome.variable->name}, {"value", outcome.value.text}}, "1");
    }
  }
  out.Family("quendal_device_up", MetricType::kGauge,
             "1 when the device answered at least one read of this scrape, else 0.");
  for (const DeviceScrape& device : devices) {
    bool up = false;
    // One answered read is enough; a device without outcomes shows 0.
    for (const plant::TransferOutcome& outcome : device.outcomes) up = up || Answered(outcome);
    out.Sample({{"device", device.device}}, up ? "1" : "0");
  }
  out.Family("quendal_device_read_seconds", MetricType::kGauge,
             "The time the exchanges of this scrape's reads of the device took together.");
  for (const DeviceScrape& device : devices) {
    double seconds = 0;
    // Reads that were never sent add only their default latency; two of 250 ms and 500 ms give
    // 0.75.
    for (const plant::TransferOutcome& outcome : device.outcomes) seconds += Seconds(outcome.latency);
    out.Sample({{"device", device.device}}, SampleValueOf(seconds));
  }
  out.Family("quendal_read_failures_total", MetricType::kCounter,
             "Reads of a variable that failed since the exporter started, by device and status.");
  // Until a first failure is counted, the family has its HELP and TYPE lines but no samples.
  for (const auto& [key, count] : m_failures) {
    out.Sample({{"device", key.first}, {"status", key.second}}, std::to_string(count));
  }
  out.Family("quendal_scrape_seconds", MetricType::kGauge, "The time this scrape took to read every device.");
  out.Sample({}, SampleValueOf(scrapeSeconds));
  return out.Text();
}

}  // namespace exporter
