/*
 * Follows a value through the whole chain: it is written to a device process, read by the
 * exporter, scraped by a real prometheus and found again with a query. Each stage needs the
 * address of the one before it, which fixes the order in which they start. Since scrapes come once
 * a second, the checks poll instead of asking once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "DeviceProcess.h"
#include "ExporterRun.h"
#include "PrometheusServer.h"

namespace exporter_test {
namespace {

using namespace std::chrono_literals;

// Polls the query until its answer holds the text, for at most within.
bool QueryShows(const PrometheusServer& prometheus, const std::string& query, const std::string& text,
                std::chrono::seconds within, std::string& last) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    // The latest answer stays in last even on a timeout, so the failing check can print it.
    last = prometheus.Query(query);
    if (last.find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

TEST(PrometheusTest, APrometheusServerScrapesTheWrittenValueAndItsChange) {
  testsupport::DeviceProcess device({"--quiet"});
  WriteValue(device.EndpointUrl(), 200, "i32", 4, "-42");
  ExporterRun exporter("endpoint = \"" + device.EndpointUrl() +
                           "\"\n[variables]\n\"Line.Count\" = { offset = 200, type = \"i32\" }\n"
                           "\"Line.Recipe\" = { offset = 208, type = \"string\", length = 8 }\n",
                       {"--quiet"});
  PrometheusServer prometheus("127.0.0.1:" + std::to_string(exporter.Port()));
  const std::string query = "quendal_variable{variable=\"Line.Count\"}";
  std::string last;
  // A sample's value in the API's answer: [time,"-42"].
  EXPECT_TRUE(QueryShows(prometheus, query, ",\"-42\"]", 15s, last)) << last << "\n" << prometheus.Log();
  EXPECT_TRUE(QueryShows(prometheus, "quendal_device_up{device=\"default\"}", ",\"1\"]", 5s, last)) << last;
  // Prometheus sets this series itself: 1 means that its scrape of the target succeeded. The job
  // name comes from the configuration PrometheusServer writes.
  EXPECT_TRUE(QueryShows(prometheus, "up{job=\"quendal\"}", ",\"1\"]", 5s, last)) << last;

  // Another client changes the value: the next scrapes have it.
  WriteValue(device.EndpointUrl(), 200, "i32", 4, "1234");
  EXPECT_TRUE(QueryShows(prometheus, query, ",\"1234\"]", 10s, last)) << last << "\n" << prometheus.Log();
}

}  // namespace
}  // namespace exporter_test
