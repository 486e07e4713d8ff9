// Kept-alive https connections that sit idle: each opened with a full handshake (the CA made
// for the run trusted, the name 127.0.0.1 checked), one request answered, then held open
// until the object goes, so that a server's memory for an idle connection can be read.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class IdleTlsConnections {
 public:
  // Opens up to count connections to 127.0.0.1:port and sends request on each; errors()
  // counts those that failed. Every step is bounded by timeout.
  IdleTlsConnections(int port, const std::string& caFile, const std::string& request, int count,
                     std::chrono::milliseconds timeout);
  ~IdleTlsConnections();
  IdleTlsConnections(const IdleTlsConnections&) = delete;
  IdleTlsConnections& operator=(const IdleTlsConnections&) = delete;

  int Open() const { return static_cast<int>(m_connections.size()); }
  int Errors() const { return m_errors; }

 private:
  struct Connection;
  std::vector<std::unique_ptr<Connection>> m_connections;
  void* m_context = nullptr;  // SSL_CTX, kept out of the header
  int m_errors = 0;
};

}  // namespace bench
