#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxConnections = 32;
constexpr std::size_t kMaxHeaderBytes = 64u << 10;
constexpr std::size_t kMaxBodyBytes = 4u << 20;
constexpr std::size_t kMaxRequests = 1000;
// However a test goes, the server does not outlive this.
constexpr auto kLifetime = std::chrono::minutes(5);

std::string Lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string Trim(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::uint16_t BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

}  // namespace

struct TestHttpServer::Connection {
  int fd = -1;
  int id = 0;
  std::string input;
  bool closeAfterAnswer = false;
  // A delayed answer in waiting.
  bool waiting = false;
  Clock::time_point answerAt;
  HttpReply pending;
};

HttpReply HttpReply::Answer(int status, std::string contentType, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.contentType = std::move(contentType);
  reply.body = std::move(body);
  return reply;
}

HttpReply HttpReply::Of(Kind kind) {
  HttpReply reply;
  reply.kind = kind;
  return reply;
}

HttpReply HttpReply::Delayed(std::chrono::milliseconds delay, HttpReply answer) {
  answer.kind = Kind::kDelay;
  answer.delay = delay;
  return answer;
}

std::string RecordedRequest::Header(const std::string& name) const {
  const std::string wanted = Lowercase(name);
  for (const auto& [key, value] : headers)
    if (Lowercase(key) == wanted) return value;
  return "";
}

TestHttpServer::TestHttpServer() {
  m_default = HttpReply::Answer(503, "text/plain", "unscripted request");
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const sockaddr_in address = Loopback(0);
  if (m_listener < 0 || bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listener, 16) != 0 || pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (m_listener >= 0) close(m_listener);
    throw std::runtime_error("test server cannot listen on 127.0.0.1");
  }
  m_port = BoundPort(m_listener);
  m_thread = std::thread([this] { Serve(); });
}

TestHttpServer::~TestHttpServer() {
  m_stopping = true;
  const char stop = 's';
  (void)!write(m_wake[1], &stop, 1);
  m_thread.join();
  close(m_listener);
  close(m_wake[0]);
  close(m_wake[1]);
}

std::string TestHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void TestHttpServer::Script(std::vector<HttpReply> replies) {
  std::lock_guard lock(m_mutex);
  for (HttpReply& reply : replies) m_script.push_back(std::move(reply));
}

void TestHttpServer::SetDefault(HttpReply reply) {
  std::lock_guard lock(m_mutex);
  m_default = std::move(reply);
}

std::vector<RecordedRequest> TestHttpServer::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

HttpReply TestHttpServer::NextReply() {
  std::lock_guard lock(m_mutex);
  if (m_script.empty()) return m_default;
  HttpReply reply = std::move(m_script.front());
  m_script.pop_front();
  return reply;
}

void TestHttpServer::Serve() {
  const Clock::time_point end = Clock::now() + kLifetime;
  std::vector<std::unique_ptr<Connection>> connections;
  while (!m_stopping && Clock::now() < end) {
    std::vector<pollfd> polled{{m_wake[0], POLLIN, 0}};
    if (connections.size() < kMaxConnections) polled.push_back({m_listener, POLLIN, 0});
    const std::size_t first = polled.size();
    auto wait = std::chrono::milliseconds(500);
    for (const auto& connection : connections) {
      polled.push_back({connection->fd, static_cast<short>(connection->waiting ? 0 : POLLIN), 0});
      if (connection->waiting)
        wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(connection->answerAt - Clock::now()),
                          std::chrono::milliseconds(0), wait);
    }
    if (poll(polled.data(), polled.size(), static_cast<int>(wait.count())) < 0 && errno != EINTR) break;
    if (polled[0].revents) break;
    if (first == 2 && (polled[1].revents & POLLIN)) {
      const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        // A client that stops reading cannot hold the server's thread for long.
        const timeval sendTimeout{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->id = ++m_accepted;
        connections.push_back(std::move(connection));
      }
    }
    for (std::size_t i = 0; i < connections.size() && first + i < polled.size(); ++i) {
      Connection& connection = *connections[i];
      bool open = true;
      if (connection.waiting && Clock::now() >= connection.answerAt) {
        connection.waiting = false;
        HttpReply answer = connection.pending;
        answer.kind = HttpReply::Kind::kAnswer;
        open = Reply(connection, answer) && AnswerRequests(connection);
      } else if (polled[first + i].revents) {
        open = ReadFrom(connection) && AnswerRequests(connection);
      }
      if (!open) {
        close(connection.fd);
        connection.fd = -1;
      }
    }
    std::erase_if(connections, [](const auto& connection) { return connection->fd < 0; });
  }
  for (const auto& connection : connections) close(connection->fd);
}

bool TestHttpServer::ReadFrom(Connection& connection) {
  char buffer[16384];
  const ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
  if (got <= 0) return false;
  connection.input.append(buffer, static_cast<std::size_t>(got));
  return connection.input.size() <= kMaxHeaderBytes + kMaxBodyBytes;
}

// Takes every complete request from the input, records it and answers it, until one
// waits for a delayed answer. False when the connection is to be closed.
bool TestHttpServer::AnswerRequests(Connection& connection) {
  while (!connection.waiting) {
    const std::size_t headerEnd = connection.input.find("\r\n\r\n");
    if (headerEnd == std::string::npos) return connection.input.size() <= kMaxHeaderBytes;
    RecordedRequest request;
    request.connection = connection.id;
    std::size_t lineStart = 0;
    bool firstLine = true;
    std::size_t contentLength = 0;
    while (lineStart < headerEnd) {
      const std::size_t lineEnd = connection.input.find("\r\n", lineStart);
      const std::string line = connection.input.substr(lineStart, lineEnd - lineStart);
      lineStart = lineEnd + 2;
      if (firstLine) {
        firstLine = false;
        const std::size_t a = line.find(' '), b = line.rfind(' ');
        if (a == std::string::npos || a == b) return false;
        request.method = line.substr(0, a);
        request.target = line.substr(a + 1, b - a - 1);
        request.version = line.substr(b + 1);
        continue;
      }
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) return false;
      request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }
    // Chunked request bodies are not spoken here; the connector sends a Content-Length.
    if (!request.Header("Transfer-Encoding").empty()) return false;
    const std::string length = request.Header("Content-Length");
    if (!length.empty()) {
      try {
        contentLength = std::stoul(length);
      } catch (const std::exception&) {
        return false;
      }
    }
    if (contentLength > kMaxBodyBytes) return false;
    if (connection.input.size() < headerEnd + 4 + contentLength) return true;
    request.body = connection.input.substr(headerEnd + 4, contentLength);
    connection.input.erase(0, headerEnd + 4 + contentLength);
    connection.closeAfterAnswer = Lowercase(request.Header("Connection")) == "close";
    {
      std::lock_guard lock(m_mutex);
      if (m_requests.size() >= kMaxRequests) return false;
      m_requests.push_back(std::move(request));
    }
    HttpReply reply = NextReply();
    if (reply.kind == HttpReply::Kind::kDelay) {
      connection.waiting = true;
      connection.answerAt = Clock::now() + reply.delay;
      connection.pending = std::move(reply);
      return true;
    }
    if (!Reply(connection, reply)) return false;
  }
  return true;
}

namespace {

// False when the peer is gone, a send timed out or the server is stopping.
bool SendAll(int fd, std::string_view data, const std::atomic<bool>& stopping) {
  while (!data.empty()) {
    if (stopping) return false;
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Sends count bytes of filler in pieces, each wrapped by frame; false when the peer is gone.
template <class Frame>
bool SendFiller(int fd, std::size_t count, const std::atomic<bool>& stopping, Frame frame) {
  const std::string piece(64u << 10, 'a');
  for (std::size_t sent = 0; sent < count; sent += piece.size())
    if (!SendAll(fd, frame(std::string_view(piece).substr(0, std::min(piece.size(), count - sent))), stopping))
      return false;
  return true;
}

}  // namespace

// False when the connection is to be closed after the reply.
bool TestHttpServer::Reply(Connection& connection, const HttpReply& reply) {
  const int fd = connection.fd;
  const auto plain = [](std::string_view piece) { return std::string(piece); };
  switch (reply.kind) {
    case HttpReply::Kind::kAnswer:
    case HttpReply::Kind::kDelay: {
      std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
      if (!reply.contentType.empty()) head += "Content-Type: " + reply.contentType + "\r\n";
      head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
      if (connection.closeAfterAnswer) head += "Connection: close\r\n";
      return SendAll(fd, head + "\r\n" + reply.body, m_stopping) && !connection.closeAfterAnswer;
    }
    case HttpReply::Kind::kReset: {
      const linger abort{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      return false;
    }
    case HttpReply::Kind::kUnboundedChunked: {
      const auto chunk = [](std::string_view piece) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        return size + std::string(piece) + "\r\n";
      };
      if (SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n", m_stopping) &&
          SendFiller(fd, reply.oversizeBytes, m_stopping, chunk))
        SendAll(fd, "0\r\n\r\n", m_stopping);
      return false;
    }
    case HttpReply::Kind::kUnboundedClose:
      if (SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n", m_stopping))
        SendFiller(fd, reply.oversizeBytes, m_stopping, plain);
      return false;
    case HttpReply::Kind::kHugeContentLength:
      if (SendAll(fd,
                  "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                      std::to_string(reply.oversizeBytes) + "\r\n\r\n",
                  m_stopping))
        SendFiller(fd, reply.oversizeBytes, m_stopping, plain);
      return false;
    case HttpReply::Kind::kHugeHeaders:
      if (SendAll(fd, "HTTP/1.1 200 OK\r\n", m_stopping)) {
        const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
        for (std::size_t sent = 0; sent < reply.oversizeBytes; sent += line.size())
          if (!SendAll(fd, line, m_stopping)) break;
      }
      return false;
    case HttpReply::Kind::kGarbage:
      SendAll(fd, "\x01\x02 this is not HTTP at all\r\n\r\n", m_stopping);
      return false;
  }
  return false;
}

}  // namespace testsupport
