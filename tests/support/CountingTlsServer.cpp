/*
 * The constructor does the blocking setup and then starts the accept thread, which hands every
 * connection below the cap to a thread running Serve. Serve does the handshake, cuts requests out
 * of a growing buffer and sends the prepared response once for each. The counters are atomics, so
 * tests read them without a lock, while m_mutex guards m_sockets and m_threads. Shutdown must go
 * in order: accept thread first, then the sockets, then the connection threads.
 */
#include "CountingTlsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace testsupport {

namespace {

constexpr int kMaxOpen = 16;
constexpr std::size_t kMaxRequest = 1u << 20;

// The Content-Length of a request head, 0 when it has none.
std::size_t ContentLength(std::string_view head) {
  // The search starts at the first CRLF, so the request line is skipped. A line without a closing
  // CRLF ends the scan unread, which is why the caller passes the head with its last CRLF.
  for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;) {
    const std::size_t start = at + 2, end = head.find("\r\n", start);
    if (end == std::string_view::npos) break;
    const std::string_view line = head.substr(start, end - start);
    constexpr std::string_view kName = "content-length:";
    if (line.size() > kName.size() && strncasecmp(line.data(), kName.data(), kName.size()) == 0)
      return std::strtoul(std::string(line.substr(kName.size())).c_str(), nullptr, 10);
    at = end;
  }
  return 0;
}

}  // namespace

CountingTlsServer::CountingTlsServer(const TestCertificates& certificates, std::string body) {
  m_response =
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  m_context = SSL_CTX_new(TLS_server_method());
  // A throwing constructor runs no destructor, so each failure path frees what it has made.
  // SSL_CTX_free accepts null.
  if (!m_context || SSL_CTX_use_certificate_chain_file(m_context, certificates.Server().cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(m_context, certificates.Server().key.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(m_context);
    throw std::runtime_error("cannot set up the TLS server's certificate");
  }
  m_listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, so bind picks a free one and getsockname reads it back into address.
  socklen_t size = sizeof address;
  if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listener, 16) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      pipe(m_wake) != 0) {
    if (m_listener >= 0) close(m_listener);
    SSL_CTX_free(m_context);
    throw std::runtime_error("cannot listen on loopback");
  }
  m_port = ntohs(address.sin_port);
  m_acceptor = std::thread([this] { Accept(); });
}

CountingTlsServer::~CountingTlsServer() {
  // Set before the wake byte is written, so the accept loop sees it as soon as poll returns.
  m_stopping = true;
  (void)!write(m_wake[1], "x", 1);
  m_acceptor.join();
  {
    // Wakes the connections' threads out of their reads.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int fd : m_sockets) shutdown(fd, SHUT_RDWR);
  }
  // Joined without the lock, because Serve takes m_mutex on its way out. The list can no longer
  // grow, as the accept thread has ended.
  for (std::thread& t : m_threads) t.join();
  close(m_listener);
  close(m_wake[0]);
  close(m_wake[1]);
  SSL_CTX_free(m_context);
}

void CountingTlsServer::Accept() {
  while (!m_stopping) {
    pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // The wake byte is never read, so the pipe stays readable and the loop goes straight back to
    // its test of m_stopping.
    if (poll(fds, 2, 1000) <= 0 || (fds[1].revents & POLLIN)) continue;
    const int fd = accept(m_listener, nullptr, nullptr);
    if (fd < 0) continue;
    // Counted before the cap is checked, so Connections() includes those closed unserved and can
    // exceed the sum of handshakes.
    ++m_connections;
    if (m_open.load() >= kMaxOpen) {
      close(fd);
      continue;
    }
    const timeval bound{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    ++m_open;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sockets.push_back(fd);
    m_threads.emplace_back([this, fd] { Serve(fd); });
  }
}

void CountingTlsServer::Serve(int fd) {
  // A client that has gone makes a write fail with EPIPE rather than end the test.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  SSL* ssl = SSL_new(m_context);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    ++(SSL_session_reused(ssl) ? m_resumed : m_full);
    std::string in;
    char buffer[16384];
    while (!m_stopping) {
      const std::size_t headEnd = in.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        // With "POST / HTTP/1.1", "Content-Length: 5" and a blank line, headEnd is 34 and total is
        // 34 + 4 + 5 = 43.
        const std::size_t total = headEnd + 4 + ContentLength(std::string_view(in).substr(0, headEnd + 2));
        if (total > kMaxRequest) break;
        if (in.size() >= total) {
          // Bytes past this request stay, and the loop looks at them before it reads again, so
          // pipelined requests are answered in order.
          in.erase(0, total);
          ++m_requests;
          if (SSL_write(ssl, m_response.data(), static_cast<int>(m_response.size())) <= 0) break;
          continue;
        }
      } else if (in.size() > kMaxRequest) {
        break;
      }
      const int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got <= 0) break;
      in.append(buffer, static_cast<std::size_t>(got));
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Removed before the close and under the same lock, so the destructor cannot shut down a
  // descriptor number that has since been reused. SSL_free leaves the descriptor open, as
  // SSL_set_fd does not hand over its ownership.
  std::erase(m_sockets, fd);
  close(fd);
  --m_open;
}

}  // namespace testsupport
