// An https server for tests: one of the certificates of a TestCertificates of its own,
// served by `openssl s_server -www` as a child process on a loopback port. It completes
// handshakes and answers a GET with a status page: enough for Connect's probe and for what
// certificate checks refuse. The child is killed and the certificates removed when the
// object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "TestCertificates.h"

namespace testsupport {

class TlsTestServer {
 public:
  // Which of the certificates the server presents.
  using Choice = const TestCertificates::Pair& (TestCertificates::*)() const;

  // Throws std::runtime_error when the certificates cannot be made or the server does not
  // listen within 10 s.
  explicit TlsTestServer(Choice served = &TestCertificates::Server);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  std::string Url(const std::string& path = "/soap") const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
  }
  // The CA that signed the served certificate.
  const std::string& CaFile() const { return m_certificates.CaFile(); }
  // A file of that name in the certificates' folder (which need not exist).
  std::string Path(const std::string& name) const { return m_certificates.Dir() + "/" + name; }

 private:
  void Start(const TestCertificates::Pair& served);
  void Stop();

  TestCertificates m_certificates;
  std::uint16_t m_port = 0;
  pid_t m_pid = -1;
};

}  // namespace testsupport
