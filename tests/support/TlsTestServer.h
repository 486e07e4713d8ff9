// An https server for tests: a CA and certificates made with the openssl
// command in a temporary folder, served by `openssl s_server -www` as a child process on a
// loopback port. It completes handshakes and answers a GET with a status page: enough for
// Connect's probe and for what certificate checks refuse. The child is killed and the folder removed when the object
// goes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "RawHttp.h"

namespace testsupport {

class TlsTestServer {
 public:
  // altName is what the server's certificate is made out to: "IP:127.0.0.1" for the
  // address the tests use, "DNS:other.example" for a certificate of another host.
  explicit TlsTestServer(const std::string& altName = "IP:127.0.0.1") {
    char folder[] = "/tmp/quendal-tls-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("cannot make a temporary folder");
    m_dir = folder;
    try {
      Make(altName);
    } catch (...) {
      Clean();
      throw;
    }
  }
  ~TlsTestServer() { Clean(); }
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  std::string Url(const std::string& path = "/soap") const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
  }
  std::string CaFile() const { return Path("ca.pem"); }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

 private:
  static constexpr const char* kOpenssl = "/usr/bin/openssl";

  void Make(const std::string& altName) {
    const std::string ext = Path("server.ext");
    std::ofstream(ext) << "subjectAltName=" << altName << "\nbasicConstraints=CA:FALSE\n";
    Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             Path("ca.key"), "-out", CaFile(), "-days", "2", "-subj", "/CN=Quendal Test CA", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
    Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             Path("server.key"), "-out", Path("server.csr"), "-subj", "/CN=quendal test device"});
    Openssl({"x509", "-req", "-in", Path("server.csr"), "-CA", CaFile(), "-CAkey", Path("ca.key"), "-CAcreateserial",
             "-out", Path("server.pem"), "-days", "2", "-extfile", ext});
    m_port = testsupport::UnusedLoopbackPort();
    Start({kOpenssl, "s_server", "-accept", "127.0.0.1:" + std::to_string(m_port), "-cert", Path("server.pem"), "-key",
           Path("server.key"), "-www", "-quiet"});
  }

  void Clean() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  void Openssl(std::vector<std::string> args) const {
    const testsupport::ProcessResult made = testsupport::RunProcess(kOpenssl, args, std::chrono::seconds(20));
    if (made.exitCode != 0) throw std::runtime_error("openssl " + args[0] + " failed: " + made.err);
  }

  // The server, its output dropped; ready once its port takes a connection (10 s at most).
  void Start(const std::vector<std::string>& args) {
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
      if (Accepts()) return;
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        throw std::runtime_error("openssl s_server ended at start");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("openssl s_server does not listen");
  }

  // A connection that is closed at once: s_server takes it as a failed handshake.
  bool Accepts() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
  }

  std::string m_dir;
  std::uint16_t m_port = 0;
  pid_t m_pid = -1;
};

}  // namespace testsupport
