// Loopback endpoints that misbehave on purpose, on ports the system assigns.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace e2e {

// A socket bound to 127.0.0.1 on a free port; listening when asked. Closed on destruction.
class CLoopbackSocket {
 public:
  explicit CLoopbackSocket(bool listen) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || (listen && ::listen(m_fd, 8) != 0)) {
      Close();
      throw std::runtime_error("cannot bind a loopback socket");
    }
    m_port = ntohs(address.sin_port);
  }
  ~CLoopbackSocket() { Close(); }
  CLoopbackSocket(const CLoopbackSocket&) = delete;
  CLoopbackSocket& operator=(const CLoopbackSocket&) = delete;

  int Port() const { return m_port; }
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/VelmarWebService/VelmarWebService.dll";
  }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
  int m_port = 0;
};

// An endpoint where nothing listens: the port was bound and closed again, so no other
// process of the test holds it.
inline std::string DeadEndpointUrl() {
  CLoopbackSocket socket(false);
  return socket.Url();
}

// An endpoint that takes connections (the kernel completes them from the backlog) and never
// answers: each request runs into the connector's timeout.
class CSilentEndpoint : public CLoopbackSocket {
 public:
  CSilentEndpoint() : CLoopbackSocket(true) {}
};

}  // namespace e2e
