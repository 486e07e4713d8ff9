// quendal-device's HTTP/1.1 server: asynchronous, one event loop per thread, keep-alive and
// pipelining, a body limit, a deadline per request, plain or over TLS. It hands every
// complete request to the router and writes the router's answer; Beast and Asio stay inside
// the server's sources.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "BodyBudget.h"
#include "RequestRouter.h"
#include "SoapHandler.h"

namespace device {

struct ServerConfig {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8801;  // 0: the system picks one
  unsigned threads = 1;
  std::chrono::milliseconds requestTimeout{10000};  // from a request's first byte to its answer's last
  std::chrono::milliseconds idleTimeout{30000};     // a kept-alive connection waiting for its next request
  std::size_t bodyLimit = kMaxRequestBodyBytes;     // a longer body is answered with 413
  std::size_t bodyMemory = kDefaultBodyMemory;      // all bodies in flight together; beyond: 503
  bool quiet = false;                               // no request log on stderr
  // The most connections open at once; to make room for a new one the longest-idle one is
  // closed. 0: DefaultConnectionLimit(), from the descriptor limit.
  std::size_t maxConnections = 0;
  // Both set: https with this PEM certificate (chain) and its unencrypted PEM key, TLS 1.2
  // and 1.3 only; both empty: plain http.
  std::string tlsCertFile;
  std::string tlsKeyFile;
  // Empty in the program. Tests set them to throw (std::bad_alloc, as under memory pressure)
  // where the listener admits a new connection and where it arms its next accept.
  std::function<void()> admitFault;
  std::function<void()> armFault;
};

// Thrown when the certificate or the key cannot be read or used, or do not belong together;
// what() names the file and the reason.
struct TlsSetupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class HttpServer {
 public:
  // Loads the certificate and key when there are any (throws TlsSetupError), then binds and
  // listens. Throws std::runtime_error naming the address when it cannot. router must
  // outlive the server.
  HttpServer(const ServerConfig& config, const RequestRouter& router);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // host:port as it listens (an IPv6 host in brackets), with the port the system picked.
  std::string Authority() const;

  // Serves until SIGINT, SIGTERM, SIGHUP or Stop(): then stops accepting, closes every
  // connection and returns. It takes the three signals from a signal descriptor, so it blocks them in the
  // calling thread and in the threads it starts; a program with threads of its own blocks
  // them there before it starts them. After the first, the stop has begun and the signals
  // stay blocked: later ones neither end the process nor stop it twice.
  void Run();
  // Thread-safe.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace device
