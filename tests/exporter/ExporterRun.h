// The exporter of this build against simulated devices: settings written for them, the
// exporter started on a loopback port, its pages fetched, values put on the devices with the
// service client as another program would.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SettingsHome.h"

namespace exporter_test {

// The path of this build's quendal-exporter.
std::string ExporterPath();

// The exporter started with its settings file in a settings home of its own; stopped when
// destroyed.
class ExporterRun {
 public:
  // settings: the settings file's text; extraArgs follow "--listen 127.0.0.1:0 --config FILE".
  ExporterRun(const std::string& settings, const std::vector<std::string>& extraArgs);
  // Stops it with SIGTERM; a test failure unless it exits with status 0.
  ~ExporterRun();
  ExporterRun(const ExporterRun&) = delete;
  ExporterRun& operator=(const ExporterRun&) = delete;

  // GET /metrics, bounded; the body, or "" with the failure recorded as a test failure.
  std::string Scrape() const;
  testsupport::ServerProcess& Process() { return *m_process; }
  int Port() const { return m_process->Port(); }

 private:
  testsupport::SettingsHome m_home;
  std::unique_ptr<testsupport::ServerProcess> m_process;
};

// The value of the sample of metric with exactly these labels (as written on the page, in
// order: device="d",variable="v"); nullopt when the page has no such sample.
std::optional<std::string> SampleOf(const std::string& page, const std::string& metric, const std::string& labels);

// Writes the text as a value of the type at offset of the device's memory (port 801, group
// 16416, the build's net id), as another client would. Throws std::runtime_error when it fails.
void WriteValue(const std::string& endpoint, std::uint32_t offset, const char* type, std::uint32_t length,
                const std::string& text);

}  // namespace exporter_test
