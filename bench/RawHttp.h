// A plain HTTP/1.1 client over one blocking loopback socket, for load generation: it sends
// prepared request bytes and reads one response (Content-Length bodies only, which is what
// the servers measured here send). Every wait is bounded by the socket timeouts.
#pragma once

#include <string>

namespace bench {

class RawConnection {
 public:
  RawConnection() = default;
  ~RawConnection();
  RawConnection(RawConnection&& other) noexcept;
  RawConnection& operator=(RawConnection&&) = delete;
  RawConnection(const RawConnection&) = delete;

  // Connects to 127.0.0.1:port; every later read or write waits at most timeoutMs.
  bool Connect(int port, int timeoutMs);
  // Sends request and reads the response; false on a transport error or a response it cannot
  // frame. *status and *body receive the response's.
  bool Exchange(const std::string& request, int* status, std::string* body);
  bool Send(const std::string& bytes);  // whole, or false
  bool IsOpen() const { return m_fd >= 0; }
  // True when the server has closed its side (a read would give end of file).
  bool PeerClosed();
  void Close();

 private:
  bool ReadResponse(int* status, std::string* body);
  int m_fd = -1;
  std::string m_buffer;  // bytes read past the last response
};

// The request text: POST path with Host, Content-Length and the given extra header lines
// (each "Name: value\r\n").
std::string BuildPost(const std::string& path, int port, const std::string& headers, const std::string& body);

}  // namespace bench
