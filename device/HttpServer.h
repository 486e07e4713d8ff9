// quendal-device's HTTP/1.1 server: asynchronous, one event loop per thread, keep-alive and
// pipelining, a body limit, a deadline per request. It hands every complete request to the
// router and writes the router's answer; Beast stays inside HttpServer.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "RequestRouter.h"

namespace device {

struct ServerConfig {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8801;  // 0: the system picks one
  unsigned threads = 1;
  std::chrono::milliseconds requestTimeout{10000};  // from a request's first byte to its answer's last
  std::chrono::milliseconds idleTimeout{30000};     // a kept-alive connection waiting for its next request
  std::size_t bodyLimit = std::size_t{1} << 20;     // a longer body is answered with 413
  bool quiet = false;                               // no request log on stderr
};

class HttpServer {
 public:
  // Binds and listens. Throws std::runtime_error naming the address when it cannot.
  // router must outlive the server.
  HttpServer(const ServerConfig& config, const RequestRouter& router);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // host:port as it listens (an IPv6 host in brackets), with the port the system picked.
  std::string Authority() const;

  // Serves until SIGINT, SIGTERM or Stop(): then stops accepting, closes every connection and
  // returns.
  void Run();
  // Thread-safe.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace device
