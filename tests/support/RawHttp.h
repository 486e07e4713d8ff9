// Plain HTTP/1.1 over one loopback socket, for what a well-behaved client does not send
// (malformed, oversized, trickled, pipelined or idle requests) and for load generation
// (prepared request bytes on kept-alive connections); and loopback ports that misbehave on
// purpose. Every wait is bounded: by the connection's timeout, or by the time a read is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

// One response as it came off the wire.
struct RawResponse {
  std::string text;       // what came: the whole response, or all that came before a close or the timeout
  bool complete = false;  // a status line, headers and the body their Content-Length announced
  bool closed = false;    // the peer closed (or reset) the connection before the response was complete
  int status = 0;         // the status code, 0 when text does not start with a status line
  std::string head;       // status line and header lines, without the blank line; "" until they are whole
  std::string body;       // the body; of a response that is not complete, what came of it

  // The value of the first header of that name (any case), "" when there is none.
  std::string Header(std::string_view name) const;
};

// The status code of an HTTP response text, 0 when it does not start with a status line.
int StatusOf(std::string_view response);

class RawHttpClient {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

  RawHttpClient() = default;  // not connected
  // Connected to 127.0.0.1:port, or IsOpen() false.
  explicit RawHttpClient(int port, std::chrono::milliseconds timeout = kDefaultTimeout);
  ~RawHttpClient();
  RawHttpClient(RawHttpClient&& other) noexcept;
  RawHttpClient& operator=(RawHttpClient&&) = delete;
  RawHttpClient(const RawHttpClient&) = delete;
  RawHttpClient& operator=(const RawHttpClient&) = delete;

  // Connects (again) to 127.0.0.1:port; every later blocking send or receive waits at most
  // timeout.
  bool Connect(int port, std::chrono::milliseconds timeout = kDefaultTimeout);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // Sends all of bytes; false when the peer has closed or reset the connection, or a send
  // stalled for the timeout. Sending part of a request, and the rest later, is how a slow
  // client is made.
  bool Send(std::string_view bytes);

  // Reads one response: until it is complete (Content-Length bodies only), the peer closes,
  // or a receive waits for the timeout. Bytes past the response stay for the next read, so
  // kept-alive and pipelined responses come one by one. headOnly for the answer to a HEAD:
  // complete with its head, whatever length it announces for the GET.
  RawResponse ReadResponse(bool headOnly = false);
  // Sends request and reads its response (head only for a HEAD). A complete response that announces
  // "Connection: close" closes this side as well, so IsOpen() tells whether the connection
  // can take the next request.
  RawResponse Exchange(std::string_view request);

  // Reads until the peer closes or within has passed; *closed tells which. A zero within
  // takes what has arrived without waiting.
  std::string ReadUntilClosed(std::chrono::milliseconds within, bool* closed);
  // Reads until text has arrived count times, the peer closes or within has passed.
  std::string ReadUntil(std::string_view text, int count, std::chrono::milliseconds within);

  // True when the server has closed its side (a read would give end of file).
  bool PeerClosed();

 private:
  // Appends what arrives to m_buffer until done(), a close or the deadline; true on a close.
  template <class Done>
  bool ReceiveUntil(std::chrono::steady_clock::time_point deadline, Done done);
  // One blocking receive into m_buffer: 1 with bytes, 0 on a close or reset, -1 at the timeout.
  int ReceiveSome();

  int m_fd = -1;
  std::string m_buffer;  // bytes read past the last response
};

// The request text: POST path with Host, the given extra header lines (each
// "Name: value\r\n"), Content-Length and body.
std::string BuildPost(std::string_view path, int port, std::string_view headers, std::string_view body);

// A socket bound to 127.0.0.1 on a port the system assigns; listening when asked. Closed on
// destruction.
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listen);  // throws std::runtime_error when it cannot bind
  ~LoopbackPort();
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:<port><path>", by default the device service's path.
  std::string Url(std::string_view path = kServicePath) const;
  void Close();

  static constexpr std::string_view kServicePath = "/VelmarWebService/VelmarWebService.dll";

 private:
  int m_fd = -1;
  int m_port = 0;
};

// A loopback port that was free a moment ago: bound, then closed, so nothing listens there
// and no other process of the test holds it. A connection to it is refused.
std::uint16_t UnusedLoopbackPort();
// The service's URL on such a port.
std::string DeadEndpointUrl();

// An endpoint that takes connections (the kernel completes them from the backlog) and never
// answers: each request runs into the client's timeout.
class SilentEndpoint : public LoopbackPort {
 public:
  SilentEndpoint() : LoopbackPort(true) {}
};

}  // namespace testsupport
