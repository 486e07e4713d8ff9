// quendal-bench-quick-server: the server of the large-transfer figures. It answers every
// request with one fixed response as soon as the request's last byte is in: blocking sockets,
// one thread a connection, the body taken off the socket in large reads and thrown away. A
// server that parses the body (the Beast fixed server grows its buffer and copies it along)
// would take longer for a large request than the client does to send it, and hide the
// client's cost behind its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ServerOptions.h"

namespace {

constexpr std::size_t kReadChunk = 256u << 10;
constexpr std::size_t kMaxHead = 64u << 10;

bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// The value of a header in head, case-insensitive by name; empty when it is not there.
std::string_view HeaderValue(std::string_view head, std::string_view name) {
  for (std::size_t at = head.find("\r\n"); at != std::string_view::npos && at + 2 < head.size();) {
    const std::size_t start = at + 2, end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end - start);
    if (line.size() > name.size() && line[name.size()] == ':' &&
        strncasecmp(line.data(), name.data(), name.size()) == 0) {
      std::string_view value = line.substr(name.size() + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return value;
    }
    at = end;
  }
  return {};
}

void Serve(int fd, const std::string& response) {
  std::vector<char> buffer(kReadChunk);
  std::size_t have = 0;
  for (;;) {
    // The head: up to its blank line.
    std::size_t headEnd = std::string_view::npos;
    while ((headEnd = std::string_view(buffer.data(), have).find("\r\n\r\n")) == std::string_view::npos) {
      if (have >= kMaxHead) return (void)close(fd);
      const ssize_t got = recv(fd, buffer.data() + have, buffer.size() - have, 0);
      if (got <= 0) return (void)close(fd);
      have += static_cast<std::size_t>(got);
    }
    const std::string_view head(buffer.data(), headEnd + 2);
    const std::string_view length = HeaderValue(head, "Content-Length");
    unsigned long long remaining = std::strtoull(std::string(length).c_str(), nullptr, 10);
    if (HeaderValue(head, "Expect") == "100-continue" && !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", 25))
      return (void)close(fd);
    std::size_t used = headEnd + 4;
    const std::size_t inBuffer = std::min<unsigned long long>(remaining, have - used);
    used += inBuffer;
    remaining -= inBuffer;
    while (remaining > 0) {
      const ssize_t got = recv(fd, buffer.data(), std::min<unsigned long long>(buffer.size(), remaining), 0);
      if (got <= 0) return (void)close(fd);
      remaining -= static_cast<unsigned long long>(got);
      used = have = 0;
    }
    if (used > 0) {
      std::memmove(buffer.data(), buffer.data() + used, have - used);
      have -= used;
    }
    if (!SendAll(fd, response.data(), response.size())) return (void)close(fd);
  }
}

constexpr char kAbout[] =
    "A fixed-response HTTP server that answers as soon as a request is in, the baseline\n"
    "server of the large-transfer benchmarks. It reads bodies by Content-Length only.";

}  // namespace

int main(int argc, char** argv) {
  const bench::ServerOptions options = bench::ParseServerOptions(argc, argv, kAbout, false);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(options.port);
  if (inet_pton(AF_INET, options.host.c_str(), &at.sin_addr) != 1) {
    std::fprintf(stderr, "%s: not an IPv4 address: %s\n", argv[0], options.host.c_str());
    return 2;
  }
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  socklen_t size = sizeof at;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener, 128) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    std::fprintf(stderr, "%s: cannot listen on %s:%u: %s\n", argv[0], options.host.c_str(), options.port,
                 std::strerror(errno));
    return 1;
  }
  const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " +
                               std::to_string(options.body.size()) + "\r\n\r\n" + options.body;
  std::cout << "listening on http://" << options.host << ':' << ntohs(at.sin_port) << options.path << std::endl;
  // SIGINT and SIGTERM end the process as they are: the connections' threads hold nothing to save.
  for (;;) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return 1;
    }
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::thread(Serve, fd, std::cref(response)).detach();
  }
}
