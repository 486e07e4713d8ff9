// An https server for tests that counts what TLS did: connections taken in, full handshakes
// and resumed ones. It answers every request, on every connection and kept alive, with one
// fixed SOAP answer. One thread a connection, each read and write bounded by 5 s, at most
// 16 connections at once (later ones are closed at once); the destructor stops every thread.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestCertificates.h"

namespace testsupport {

class CountingTlsServer {
 public:
  // Serves the server certificate of certificates, which must outlive the server, answering
  // every request with body (HTTP 200, text/xml). Throws std::runtime_error when it cannot listen.
  CountingTlsServer(const TestCertificates& certificates, std::string body);
  ~CountingTlsServer();
  CountingTlsServer(const CountingTlsServer&) = delete;
  CountingTlsServer& operator=(const CountingTlsServer&) = delete;

  std::string Url(const std::string& path = "/soap") const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
  }
  int Connections() const { return m_connections.load(); }
  int FullHandshakes() const { return m_full.load(); }
  int ResumedHandshakes() const { return m_resumed.load(); }
  int Requests() const { return m_requests.load(); }

 private:
  void Accept();
  void Serve(int fd);

  SSL_CTX* m_context = nullptr;
  std::string m_response;
  int m_listener = -1;
  int m_wake[2] = {-1, -1};
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_connections{0}, m_full{0}, m_resumed{0}, m_requests{0}, m_open{0};
  std::mutex m_mutex;
  std::vector<std::thread> m_threads;
  std::vector<int> m_sockets;
  std::thread m_acceptor;
};

}  // namespace testsupport
