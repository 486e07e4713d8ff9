// The exporter's HTTP/1.1 server: one event loop on the calling thread, keep-alive, the
// device's limits on a request's head and its deadlines, a cap on connections; a scrape runs
// on the scrape queue's thread while the loop serves the other connections. Beast and Asio
// stay inside its sources.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace exporter {

struct ServerSettings {
  std::string host = "127.0.0.1";
  std::uint16_t port = 9731;  // 0: the system picks one
  // A request from its first byte to its answer's last, the scrape not counted: the scrape
  // has its own limit.
  std::chrono::milliseconds requestTimeout;
  std::chrono::milliseconds idleTimeout;  // a kept-alive connection waiting for its next request
  std::size_t maxConnections = 0;         // 0: from the descriptor limit, as the device's
  bool quiet = false;                     // no request log on stderr
};

// The device's own deadlines.
ServerSettings DefaultServerSettings();

class MetricsServer {
 public:
  using Scrape = std::function<std::string()>;

  // Binds and listens; throws std::runtime_error naming the address when it cannot.
  MetricsServer(const ServerSettings& settings, Scrape scrape);
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // host:port as it listens (an IPv6 host in brackets).
  std::string Authority() const;

  // Serves until SIGINT or SIGTERM, then closes every connection and returns.
  void Run();
  // Thread-safe: Run returns as after a signal.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace exporter
