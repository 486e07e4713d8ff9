#include "Burst.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "Harness.h"

namespace bench {
namespace {

struct Connection {
  int fd = -1;
  Clock::time_point started;
  std::size_t sent = 0;
  std::string received;
  bool done = false;
};

// The length of a whole response in text (head, blank line, Content-Length body), 0 while it
// is not all there, npos for one without a Content-Length.
std::size_t WholeResponseLength(const std::string& text) {
  const std::size_t headEnd = text.find("\r\n\r\n");
  if (headEnd == std::string::npos) return 0;
  std::string head = text.substr(0, headEnd);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::size_t field = head.find("\r\ncontent-length:");
  if (field == std::string::npos) return std::string::npos;
  std::size_t at = field + 17;
  while (at < head.size() && head[at] == ' ') ++at;
  std::size_t length = 0;
  std::from_chars(head.data() + at, head.data() + head.size(), length);
  const std::size_t whole = headEnd + 4 + length;
  return text.size() >= whole ? whole : 0;
}

int OpenNonBlocking(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void CloseWithReset(int fd) {
  const linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
}

// Sends what is left of request; false when the connection failed.
bool SendSome(Connection& c, const std::string& request) {
  while (c.sent < request.size()) {
    const ssize_t n = ::send(c.fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
    // Not connected yet (ENOTCONN right after a non-blocking connect): epoll says when.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN;
    c.sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads what has arrived; false when the connection failed or closed before a whole answer.
bool ReceiveSome(Connection& c) {
  char buffer[16384];
  while (true) {
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      c.received.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

// The connections of one burst under one epoll set.
class BurstRun {
 public:
  BurstRun(const std::string& request, int connections)
      : m_request(request), m_poller(::epoll_create1(EPOLL_CLOEXEC)), m_all(static_cast<std::size_t>(connections)) {}
  ~BurstRun() {
    for (Connection& c : m_all)
      if (c.fd >= 0) CloseWithReset(c.fd);
    if (m_poller >= 0) ::close(m_poller);
  }
  BurstRun(const BurstRun&) = delete;
  BurstRun& operator=(const BurstRun&) = delete;

  // Opens connection i and sends its request at once, as a client does: on loopback the
  // handshake is mostly done when connect() returns, and epoll takes over what is left.
  void Open(std::size_t i, int port) {
    Connection& c = m_all[i];
    c.started = Clock::now();
    c.fd = m_poller < 0 ? -1 : OpenNonBlocking(port);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT;
    event.data.u64 = i;
    if (c.fd < 0 || !SendSome(c, m_request) || ::epoll_ctl(m_poller, EPOLL_CTL_ADD, c.fd, &event) < 0) {
      Finish(c, false);
      return;
    }
    ++m_open;
  }

  // Handles what is ready, waiting at most timeoutMs for it.
  void Poll(int timeoutMs) {
    epoll_event events[256];
    const int ready = ::epoll_wait(m_poller, events, 256, timeoutMs);
    for (int e = 0; e < ready; ++e) {
      Connection& c = m_all[events[e].data.u64];
      if (c.done) continue;
      bool ok = (events[e].events & EPOLLERR) == 0 && SendSome(c, m_request);
      if (ok && c.sent == m_request.size()) ok = ReceiveSome(c);
      const std::size_t whole = ok ? WholeResponseLength(c.received) : 0;
      if (ok && whole == 0) {
        if (c.sent == m_request.size() && (events[e].events & EPOLLOUT) != 0) {  // only the answer is awaited now
          epoll_event event{};
          event.events = EPOLLIN;
          event.data.u64 = events[e].data.u64;
          ::epoll_ctl(m_poller, EPOLL_CTL_MOD, c.fd, &event);
        }
        continue;
      }
      --m_open;
      Finish(c, ok && whole != std::string::npos && c.received.starts_with("HTTP/1.1 200 "));
    }
  }

  int Open() const { return m_open; }
  BurstResult& Result() { return m_result; }

 private:
  void Finish(Connection& c, bool answered) {
    c.done = true;
    if (answered) {
      m_result.latencies.push_back(MicrosSince(c.started));
    } else {
      ++m_result.errors;
    }
    if (c.fd >= 0) {
      CloseWithReset(c.fd);
      c.fd = -1;
    }
  }

  const std::string& m_request;
  const int m_poller;
  std::vector<Connection> m_all;
  int m_open = 0;
  BurstResult m_result;
};

}  // namespace

BurstResult Burst(int port, const std::string& request, int connections, std::chrono::milliseconds deadline) {
  BurstRun run(request, connections);
  // Answers that come while the connections are still being opened are taken at once, so
  // that a connection's time is the server's, not this loop's.
  for (std::size_t i = 0; i < static_cast<std::size_t>(connections); ++i) {
    run.Open(i, port);
    run.Poll(0);
  }
  const auto until = Clock::now() + deadline;
  while (run.Open() > 0 && Clock::now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    run.Poll(static_cast<int>(left) + 1);
  }
  run.Result().errors += run.Open();  // still waiting at the deadline
  return std::move(run.Result());
}

long RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  return static_cast<long>(limit.rlim_cur);
}

}  // namespace bench
