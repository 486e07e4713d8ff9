/*
 * Opens a batch of TLS connections over IPv4 loopback, one after another, and keeps those that
 * prove themselves. The constructor takes each through TCP connect, a verified handshake, one
 * request and its whole answer; a failure at any of these steps drops that connection and counts
 * an error. The survivors stay open, all made from one shared context, until the destructor frees
 * them.
 */
#include "IdleTlsConnections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace bench {

// The defaults mark what has not been made yet, so a connection that failed halfway is cleaned up
// by the same destructor. SSL_free leaves a descriptor given through SSL_set_fd open, hence the
// separate close.
struct IdleTlsConnections::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  ~Connection() {
    if (ssl != nullptr) SSL_free(ssl);
    if (fd >= 0) close(fd);
  }
};

namespace {

int Connect(int port, std::chrono::milliseconds timeout) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  // The remainder below a second goes in as microseconds: 2500 ms becomes 2 s and 500000 us.
  limit.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads one answer with a Content-Length body; false on an error, a timeout or a close.
bool ReadAnswer(SSL* ssl) {
  std::string text;
  char chunk[4096];
  // The receive timeout bounds each read, and this cap bounds their number, so a trickling server
  // cannot hold the loop for ever.
  for (int reads = 0; reads < 1000; ++reads) {
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return false;
    text.append(chunk, static_cast<std::size_t>(n));
    const auto end = text.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    if (text.compare(0, 12, "HTTP/1.1 200") != 0) return false;
    const auto length = text.find("Content-Length: ");
    // A match past the blank line lies in the body and does not count; 16 is the length of
    // "Content-Length: ".
    if (length == std::string::npos || length > end) return false;
    const std::size_t body = std::strtoul(text.c_str() + length + 16, nullptr, 10);
    if (text.size() >= end + 4 + body) return true;
  }
  return false;
}

}  // namespace

IdleTlsConnections::IdleTlsConnections(int port, const std::string& caFile, const std::string& request, int count,
                                       std::chrono::milliseconds timeout) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr || SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) != 1) {
    // A constructor that throws gets no destructor call, so the context is freed here.
    if (context != nullptr) SSL_CTX_free(context);
    throw std::runtime_error("idle TLS connections: cannot load the CA file " + caFile);
  }
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // Every connection makes its own full handshake, as a new client would.
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  m_context = context;
  m_connections.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto connection = std::make_unique<Connection>();
    connection->fd = Connect(port, timeout);
    bool ok = connection->fd >= 0;
    if (ok) {
      connection->ssl = SSL_new(context);
      // Set before the handshake, so that a certificate without this IP address makes SSL_connect
      // fail.
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(connection->ssl), "127.0.0.1");
      SSL_set_fd(connection->ssl, connection->fd);
      ok = SSL_connect(connection->ssl) == 1 &&
           SSL_write(connection->ssl, request.data(), static_cast<int>(request.size())) ==
               static_cast<int>(request.size()) &&
           ReadAnswer(connection->ssl);
    }
    if (!ok) {
      ++m_errors;
      continue;
    }
    m_connections.push_back(std::move(connection));
  }
}

IdleTlsConnections::~IdleTlsConnections() {
  m_connections.clear();
  SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

}  // namespace bench
