// A raw loopback HTTP connection for sending what no well-behaved client sends: malformed,
// oversized and slow requests. Every wait is bounded by the socket's timeout.
#pragma once

#include <string>

namespace loadtest {

class RawClient {
 public:
  RawClient(int port, int timeoutMs);  // connected, or IsOpen() false
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  // Sends all bytes; false when the peer has closed or reset the connection.
  bool Send(const std::string& bytes);
  // Reads until the peer closes, the timeout runs out or one whole response (with its
  // Content-Length body) has come; returns what came. *closed tells whether the peer closed.
  std::string ReadResponse(bool* closed);
  // Takes what has arrived without waiting; *closed tells whether the peer has closed.
  std::string Poll(bool* closed);
  // The status code of an HTTP response text, 0 when there is none.
  static int Status(const std::string& response);

 private:
  int m_fd = -1;
};

}  // namespace loadtest
