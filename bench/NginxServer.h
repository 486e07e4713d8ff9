// nginx as a baseline: a fixed answer to every request on loopback, http and https, from a
// configuration written into a temporary folder that also holds its pid file, logs and temp
// paths (none of the system's). Started in the foreground as a child and stopped with it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

class NginxServer {
 public:
  struct Setup {
    int workers = 1;
    std::string body;         // the answer to every request
    std::string contentType;  // its Content-Type
    std::string certFile;     // PEM certificate and key of its https port
    std::string keyFile;
  };

  // Throws std::runtime_error when nginx is not installed, does not start, or does not
  // accept on both ports with all its workers running within 10 s.
  explicit NginxServer(const Setup& setup);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int HttpPort() const { return m_httpPort; }
  int HttpsPort() const { return m_httpsPort; }
  // The worker processes, which do all the serving.
  std::vector<pid_t> Workers() const;

  // The nginx program on PATH, "" when there is none.
  static std::string ProgramPath();

 private:
  void Stop();

  std::string m_dir;
  pid_t m_master = -1;
  int m_httpPort = 0;
  int m_httpsPort = 0;
};

}  // namespace bench
