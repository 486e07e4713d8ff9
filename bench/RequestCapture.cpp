/*
 * Plays a small HTTP server on the loopback interface: the constructor opens the listener and
 * starts a thread that accepts connections, cuts the received bytes into requests, stores them and
 * answers with a fixed fault. That thread and the callers of Requests() share the stored list
 * under m_mutex, and the atomic m_stop ends the thread. BaselineHeaders turns a stored request
 * into header lines for another sender.
 */
#include "RequestCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace bench {

namespace {

const std::string kFault =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault><faultcode>soap:Server</"
    "faultcode><faultstring>captured</faultstring></soap:Fault></soap:Body></soap:Envelope>";

// Appends what one recv yields. False after 5 s of silence, on a closed or failed socket, or once
// the buffer reaches 32 MiB; ServeConnection then gives up the connection.
bool ReadSome(int fd, std::string& buffer) {
  pollfd pfd{fd, POLLIN, 0};
  if (poll(&pfd, 1, 5000) <= 0) return false;
  char chunk[8192];
  const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<std::size_t>(n));
  return buffer.size() < (32u << 20);  // room for a Write of several MiB
}

}  // namespace

RequestCapture::RequestCapture() {
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is still 0, so bind lets the system pick a port; getsockname then writes the real one
  // into address for m_port.
  if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listener, 16) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("request capture: cannot listen on 127.0.0.1");
  m_port = ntohs(address.sin_port);
  // Started last, because Serve uses m_listener at once.
  m_thread = std::thread([this] { Serve(); });
}

RequestCapture::~RequestCapture() {
  // The thread must have ended before the listener closes, as Serve polls it. An idle open
  // connection can hold up the join until the 5 s wait in ReadSome runs out.
  m_stop = true;
  m_thread.join();
  close(m_listener);
}

std::vector<CapturedRequest> RequestCapture::Requests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

void RequestCapture::Serve() {
  while (!m_stop) {
    pollfd pfd{m_listener, POLLIN, 0};
    // The 50 ms limit lets the loop look at m_stop again when nobody connects.
    if (poll(&pfd, 1, 50) <= 0) continue;
    const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ServeConnection(fd);
    close(fd);
  }
}

// One connection at a time is enough: the client under test sends its requests in turn.
void RequestCapture::ServeConnection(int fd) {
  std::string buffer;
  while (!m_stop) {
    std::size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
      if (!ReadSome(fd, buffer)) return;
    CapturedRequest request;
    const std::string head = buffer.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    request.requestLine = head.substr(0, lineEnd);
    std::size_t length = 0;
    // With the head "POST / HTTP/1.1\r\nHost: a", lineEnd is 15 and the first header starts at 17;
    // no further line break is found, so that line runs to the end and the loop stops after it.
    while (lineEnd != std::string::npos) {
      const std::size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers.emplace_back(line.substr(0, colon), value);
      if (strcasecmp(request.headers.back().first.c_str(), "content-length") == 0)
        length = std::strtoul(value.c_str(), nullptr, 10);
    }
    while (buffer.size() < headEnd + 4 + length)
      if (!ReadSome(fd, buffer)) return;
    request.body = buffer.substr(headEnd + 4, length);
    // Takes off this request only, since the buffer may already hold the start of the next. With
    // headEnd 100 and length 20, that is 124 bytes.
    buffer.erase(0, headEnd + 4 + length);
    {
      // Stored before the answer goes out, so a client that has its answer finds its request in
      // Requests(). The lock is released before send, which may block.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(std::move(request));
    }
    const std::string response =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
        "Content-Length: " +
        std::to_string(kFault.size()) + "\r\n\r\n" + kFault;
    // MSG_NOSIGNAL makes a peer that has gone an error here instead of a SIGPIPE that would end
    // the process.
    if (send(fd, response.data(), response.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(response.size())) return;
  }
}

std::vector<std::string> BaselineHeaders(const CapturedRequest& request) {
  std::vector<std::string> lines;
  bool accept = false, expect = false;
  for (const auto& [name, value] : request.headers) {
    if (strcasecmp(name.c_str(), "host") == 0 || strcasecmp(name.c_str(), "content-length") == 0) continue;
    if (strcasecmp(name.c_str(), "accept") == 0) accept = true;
    if (strcasecmp(name.c_str(), "expect") == 0) expect = true;
    lines.push_back(name + ": " + value);
  }
  // libcurl adds "Accept: */*" unless told otherwise, and "Expect: 100-continue" to a body
  // over 1 MiB, then waits for an answer the client never asked for; keep the bytes the
  // client sent.
  if (!accept) lines.emplace_back("Accept:");
  if (!expect) lines.emplace_back("Expect:");
  return lines;
}

}  // namespace bench
