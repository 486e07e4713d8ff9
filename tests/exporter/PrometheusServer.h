// Debian's prometheus, started for a test on a free loopback port with its own temporary
// storage folder, scraping one target each second; stopped by its process id and its folder
// removed when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace exporter_test {

class PrometheusServer {
 public:
  // target: host:port of the exporter. Throws std::runtime_error when prometheus cannot be
  // started or is not ready within 30 s.
  explicit PrometheusServer(const std::string& target);
  ~PrometheusServer();
  PrometheusServer(const PrometheusServer&) = delete;
  PrometheusServer& operator=(const PrometheusServer&) = delete;

  // The body of GET /api/v1/query?query=... (the query URL-encoded here); "" when it fails.
  std::string Query(const std::string& query) const;
  // What it logged so far.
  std::string Log() const;

 private:
  // Starts prometheus on port and waits until it is ready; false when it ended before.
  bool Start(int port);

  std::string m_dir;
  int m_port = 0;
  pid_t m_pid = -1;
};

}  // namespace exporter_test
