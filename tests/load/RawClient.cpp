/*
 * Opens one TCP connection to the loopback address and exchanges raw bytes over it, adding no HTTP
 * framing of its own. The constructor connects, and a failure leaves the descriptor at -1, which
 * callers check through IsOpen() before sending or reading. ReadResponse() waits for a whole
 * answer, while Poll() drains what is already queued, and Status() parses the text either returns.
 */
#include "RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace loadtest {

RawClient::RawClient(int port, int timeoutMs) {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return;
  // 1500 ms becomes 1 s and 500000 us; tv_usec must stay below one million.
  const timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(m_fd);
    // Keeps the destructor from closing the descriptor twice.
    m_fd = -1;
  }
}

RawClient::~RawClient() {
  if (m_fd >= 0) close(m_fd);
}

bool RawClient::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would end the test
    // process.
    const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RawClient::ReadResponse(bool* closed) {
  std::string text;
  *closed = false;
  for (;;) {
    const std::size_t head = text.find("\r\n\r\n");
    if (head != std::string::npos) {
      const char* length = strcasestr(text.c_str(), "\r\ncontent-length:");
      // 17 is the length of the searched text, line break included, and strtoul skips the blank
      // after it. With head at 40 and a length of 5, the response is whole at 49 bytes. Without
      // the header, reading goes on until close or timeout.
      if (length && length < text.c_str() + head && text.size() >= head + 4 + std::strtoul(length + 17, nullptr, 10))
        return text;
    }
    char chunk[8192];
    const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN here means the receive timeout ran out, so the connection still counts as open.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) *closed = true;
    if (n <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string RawClient::Poll(bool* closed) {
  std::string text;
  *closed = false;
  for (;;) {
    char chunk[8192];
    const ssize_t n = recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) *closed = true;
    if (n <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

int RawClient::Status(const std::string& response) {
  if (response.compare(0, 5, "HTTP/") != 0) return 0;
  const std::size_t space = response.find(' ');
  // In "HTTP/1.1 404 Not Found" the space is at 8, and atoi reads 404 and stops at the next blank.
  return space == std::string::npos ? 0 : std::atoi(response.c_str() + space + 1);
}

}  // namespace loadtest
