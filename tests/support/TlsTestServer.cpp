#include "TlsTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "RawHttp.h"

namespace testsupport {
namespace {

// A connection that is closed at once: s_server takes it as a failed handshake.
bool Accepts(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

TlsTestServer::TlsTestServer(Choice served) {
  try {
    Start((m_certificates.*served)());
  } catch (...) {
    Stop();
    throw;
  }
}

TlsTestServer::~TlsTestServer() { Stop(); }

// The server, its output dropped; ready once its port takes a connection (10 s at most).
void TlsTestServer::Start(const TestCertificates::Pair& served) {
  m_port = UnusedLoopbackPort();
  const std::vector<std::string> args{TestCertificates::OpensslPath(),
                                      "s_server",
                                      "-accept",
                                      "127.0.0.1:" + std::to_string(m_port),
                                      "-cert",
                                      served.cert,
                                      "-key",
                                      served.key,
                                      "-www",
                                      "-quiet"};
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error("cannot fork");
  if (m_pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Accepts(m_port)) return;
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      m_pid = -1;
      throw std::runtime_error("openssl s_server ended at start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("openssl s_server does not listen");
}

void TlsTestServer::Stop() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
}

}  // namespace testsupport
