/*
 * Speaks HTTP over one blocking loopback socket, with m_fd and m_buffer as the connection's whole
 * state. Connect comes first; Exchange then sends the request and has ReadResponse cut one reply
 * out of m_buffer, leaving surplus bytes for the next call. When the reply announces a close, the
 * socket is closed here too, so the caller must connect again.
 */
#include "bench/RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace bench {

RawConnection::~RawConnection() { Close(); }

// The source is left with -1, so its destructor does not close the descriptor that moved here.
RawConnection::RawConnection(RawConnection&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_buffer(std::move(other.m_buffer)) {}

void RawConnection::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_buffer.clear();
}

bool RawConnection::Connect(int port, int timeoutMs) {
  // Also empties m_buffer, so bytes of an old connection are not taken for a reply on the new one.
  Close();
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  // Split into seconds and microseconds: 1500 ms becomes 1 and 500000.
  const timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  const int one = 1;
  setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  return true;
}

bool RawConnection::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool RawConnection::PeerClosed() {
  if (m_fd < 0) return true;
  pollfd pfd{m_fd, POLLIN, 0};
  // A zero timeout makes this a check without waiting; nothing pending means still open.
  if (poll(&pfd, 1, 0) <= 0) return false;
  char byte;
  // Peeking leaves a pending byte for ReadResponse; only end of file returns 0.
  return recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

bool RawConnection::Exchange(const std::string& request, int* status, std::string* body) {
  if (m_fd < 0 || !Send(request)) return false;
  return ReadResponse(status, body);
}

bool RawConnection::ReadResponse(int* status, std::string* body) {
  std::size_t headEnd;
  // The buffer is searched before any recv, since the last read may already have brought this
  // head.
  while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos) {
    char chunk[16384];
    const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    m_buffer.append(chunk, static_cast<std::size_t>(n));
    // Gives up once more than 1 MiB has come without a blank line.
    if (m_buffer.size() > (1u << 20)) return false;
  }
  const std::string head = m_buffer.substr(0, headEnd);
  if (head.compare(0, 9, "HTTP/1.1 ") != 0 && head.compare(0, 9, "HTTP/1.0 ") != 0) return false;
  *status = std::atoi(head.c_str() + 9);
  long length = -1;
  bool close = false;
  // Each step stands on the line break before a header, which skips the status line.
  for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    const char* line = head.c_str() + at + 2;
    if (strncasecmp(line, "content-length:", 15) == 0) length = std::strtol(line + 15, nullptr, 10);
    if (strncasecmp(line, "connection:", 11) == 0 &&
        strncasecmp(line + 11 + std::strspn(line + 11, " "), "close", 5) == 0)
      close = true;
  }
  // Without a length the end of the body cannot be told.
  if (length < 0) return false;
  // With headEnd 60 and length 5, the body starts at 64 and total is 69.
  const std::size_t total = headEnd + 4 + static_cast<std::size_t>(length);
  while (m_buffer.size() < total) {
    char chunk[16384];
    const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    m_buffer.append(chunk, static_cast<std::size_t>(n));
  }
  body->assign(m_buffer, headEnd + 4, static_cast<std::size_t>(length));
  m_buffer.erase(0, total);
  // Must follow the copy into body, because Close clears m_buffer.
  if (close) Close();
  return true;
}

std::string BuildPost(const std::string& path, int port, const std::string& headers, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace bench
