/*
 * A blocking client that keeps all received bytes in m_buffer and cuts responses from its front,
 * plus sockets that only hold or listen on a loopback port. ReadResponse relies on the socket
 * timeouts set by Connect, through ReceiveSome. The ReadUntil pair instead goes through
 * ReceiveUntil, which polls against a deadline, and hands over the whole buffer. Bytes left by one
 * read are therefore the start of the next, until Close or such a handover empties the buffer.
 */
#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxHeadBytes = std::size_t{1} << 20;
// However much a peer sends, a read stops taking it here.
constexpr std::size_t kMaxReadBytes = std::size_t{64} << 20;

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view Trim(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The Content-Length of a response head, -1 when it has none (or one that is not a number).
long long ContentLength(const RawResponse& response) {
  const std::string value = response.Header("Content-Length");
  long long length = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  // The whole value must be a number: "12a" stops early, "-5" is negative and a value too large
  // for long long sets error, so each gives -1.
  return error == std::errc() && end == value.data() + value.size() && length >= 0 ? length : -1;
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

std::string RawResponse::Header(std::string_view name) const {
  std::string_view rest(head);
  // Each pass first drops everything up to a CRLF, so the status line is never taken for a header.
  // The last line of head has no CRLF; its find gives npos and substr then takes all that is left.
  for (std::size_t at = rest.find("\r\n"); at != std::string_view::npos; at = rest.find("\r\n")) {
    rest.remove_prefix(at + 2);
    const std::string_view line = rest.substr(0, rest.find("\r\n"));
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsIgnoringCase(line.substr(0, colon), name))
      return std::string(Trim(line.substr(colon + 1)));
  }
  return "";
}

int StatusOf(std::string_view response) {
  if (!response.starts_with("HTTP/")) return 0;
  const std::size_t space = response.find(' ');
  if (space == std::string_view::npos) return 0;
  int status = 0;
  // Parsing stops at the first non-digit: "HTTP/1.1 404 Not Found" gives 404. Without digits after
  // the space, status stays 0.
  std::from_chars(response.data() + space + 1, response.data() + response.size(), status);
  return status;
}

RawHttpClient::RawHttpClient(int port, std::chrono::milliseconds timeout) { Connect(port, timeout); }

RawHttpClient::~RawHttpClient() { Close(); }

// The source is left with -1, so its destructor does not close the descriptor that moved here.
RawHttpClient::RawHttpClient(RawHttpClient&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_buffer(std::move(other.m_buffer)) {}

bool RawHttpClient::Connect(int port, std::chrono::milliseconds timeout) {
  Close();
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  const auto ms = timeout.count();
  // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
  const timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // Each send leaves at once: a request sent a byte at a time arrives a byte at a time.
  const int one = 1;
  setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const sockaddr_in address = Loopback(port);
  if (connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  return true;
}

void RawHttpClient::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_buffer.clear();
}

bool RawHttpClient::Send(std::string_view bytes) {
  if (m_fd < 0) return false;
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns
    // a vanished peer into an error instead of a SIGPIPE that would end the test.
    const ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int RawHttpClient::ReceiveSome() {
  for (;;) {
    char chunk[16384];
    const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      m_buffer.append(chunk, static_cast<std::size_t>(n));
      return 1;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : 0;
  }
}

RawResponse RawHttpClient::ReadResponse(bool headOnly) {
  RawResponse response;
  // Everything buffered goes into a response that cannot be completed.
  const auto incomplete = [&](int got) {
    response.closed = got == 0;
    response.text = std::exchange(m_buffer, {});
    response.status = StatusOf(response.text);
    if (!response.head.empty()) response.body = response.text.substr(response.head.size() + 4);
    return response;
  };
  if (m_fd < 0) return incomplete(-1);
  std::size_t headEnd;
  // The buffer is searched before anything is received, so a response that already came with the
  // previous one is returned without waiting.
  while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos) {
    if (m_buffer.size() > kMaxHeadBytes) return incomplete(-1);
    if (const int got = ReceiveSome(); got <= 0) return incomplete(got);
  }
  response.head = m_buffer.substr(0, headEnd);
  const long long length = headOnly ? 0 : ContentLength(response);
  // A missing or unusable length comes here as -1. Such a response is never marked complete, even
  // when the peer closes in good order, but its text, status and body are still filled in.
  if (length < 0 || static_cast<unsigned long long>(length) > kMaxReadBytes) {
    // Framed by the close, if at all: take what comes until then.
    int got = 1;
    while (m_buffer.size() <= kMaxReadBytes && (got = ReceiveSome()) > 0) {
    }
    return incomplete(got);
  }
  // For "HTTP/1.1 200 OK", "Content-Length: 2" and the body "ok", headEnd is 34 and total is 34 +
  // 4 + 2 = 40.
  const std::size_t total = headEnd + 4 + static_cast<std::size_t>(length);
  while (m_buffer.size() < total)
    if (const int got = ReceiveSome(); got <= 0) return incomplete(got);
  response.complete = true;
  response.status = StatusOf(response.head);
  response.text = m_buffer.substr(0, total);
  response.body = m_buffer.substr(headEnd + 4, static_cast<std::size_t>(length));
  m_buffer.erase(0, total);
  return response;
}

RawResponse RawHttpClient::Exchange(std::string_view request) {
  // A failed send gives an empty response with status 0 and leaves the socket open on this side.
  if (!Send(request)) return RawResponse{};
  RawResponse response = ReadResponse(request.starts_with("HEAD "));
  if (response.complete && EqualsIgnoringCase(response.Header("Connection"), "close")) Close();
  return response;
}

// done is tested before each wait, so bytes already buffered can satisfy it at once. False covers
// all the other ends: done was met, time ran out or the buffer passed its limit.
template <class Done>
bool RawHttpClient::ReceiveUntil(Clock::time_point deadline, Done done) {
  while (!done() && m_buffer.size() <= kMaxReadBytes) {
    const auto left =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    pollfd fd{m_fd, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[16384];
    const ssize_t n = recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      // poll reported data but recv found none; with no time left this ends the loop instead of
      // spinning.
      if (left == 0) return false;
      continue;
    }
    // A reset counts as a close here, like an orderly end of file.
    if (n <= 0) return true;
    m_buffer.append(chunk, static_cast<std::size_t>(n));
  }
  return false;
}

std::string RawHttpClient::ReadUntilClosed(std::chrono::milliseconds within, bool* closed) {
  *closed = m_fd >= 0 && ReceiveUntil(Clock::now() + within, [] { return false; });
  return std::exchange(m_buffer, {});
}

std::string RawHttpClient::ReadUntil(std::string_view text, int count, std::chrono::milliseconds within) {
  // Counts from the start of the buffer each time, so a match split over two receives is found.
  // Matches do not overlap: "aa" occurs once in "aaa".
  const auto found = [&] {
    int n = 0;
    for (auto at = m_buffer.find(text); at != std::string::npos && n < count;
         at = m_buffer.find(text, at + text.size()))
      ++n;
    return n >= count;
  };
  if (m_fd >= 0) ReceiveUntil(Clock::now() + within, found);
  return std::exchange(m_buffer, {});
}

bool RawHttpClient::PeerClosed() {
  if (m_fd < 0) return true;
  pollfd fd{m_fd, POLLIN, 0};
  if (poll(&fd, 1, 0) <= 0) return false;
  char byte;
  // Peeking leaves the byte for the next read. Unread data hides a close behind it, so the answer
  // stays false until that data has been read.
  return recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

std::string BuildPost(std::string_view path, int port, std::string_view headers, std::string_view body) {
  std::string request = "POST ";
  request.append(path).append(" HTTP/1.1\r\nHost: 127.0.0.1:").append(std::to_string(port)).append("\r\n");
  request.append(headers).append("Content-Length: ").append(std::to_string(body.size())).append("\r\n\r\n");
  request.append(body);
  return request;
}

// Without listen the port is held but refuses connections. The constructor closes the socket
// itself on failure, since the destructor does not run after a throw.
LoopbackPort::LoopbackPort(bool listen) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || (listen && ::listen(m_fd, 8) != 0)) {
    Close();
    throw std::runtime_error("cannot bind a loopback socket");
  }
  m_port = ntohs(address.sin_port);
}

LoopbackPort::~LoopbackPort() { Close(); }

std::string LoopbackPort::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void LoopbackPort::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

// The temporary lives to the end of the expression, so the port is read before the socket closes.
std::uint16_t UnusedLoopbackPort() { return static_cast<std::uint16_t>(LoopbackPort(false).Port()); }

std::string DeadEndpointUrl() { return LoopbackPort(false).Url(); }

}  // namespace testsupport
