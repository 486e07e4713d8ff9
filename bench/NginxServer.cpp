/*
 * Runs nginx as a foreground child process on a configuration generated into a fresh temporary
 * folder. The constructor writes that configuration for two free loopback ports, forks, and
 * returns only once both ports accept and the expected number of children exists. Until then it
 * polls, and an early exit or the time limit becomes an exception that carries nginx's own output.
 * Stop ends the child and deletes the folder, from the destructor as well as from a failed start.
 */
#include "NginxServer.h"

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
#include <iterator>
#include <stdexcept>
#include <thread>

#include "ProcessStats.h"
#include "RawHttp.h"

namespace bench {
namespace {

// One connect that sends nothing and is closed at once. Failing to get a socket also gives false,
// so the start loop just tries again.
bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// The answer as a single-quoted nginx string. nginx would expand a variable in it, so an
// answer with a '$' is refused rather than served changed.
std::string Quoted(const std::string& text) {
  if (text.find('$') != std::string::npos) throw std::runtime_error("nginx baseline: the answer holds a '$'");
  std::string quoted = "'";
  for (char c : text) {
    // A quote or backslash gets a backslash in front, so that it can't end the string early: it's
    // becomes 'it\'s'.
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// Both servers share one location block, so http and https give the same answer. Its type comes
// from default_type, which nginx applies to the text of a return.
std::string Config(const std::string& dir, const NginxServer::Setup& setup, int httpPort, int httpsPort) {
  const std::string location = "    location / { return 200 " + Quoted(setup.body) + "; }\n";
  return "worker_processes " + std::to_string(setup.workers) +
         ";\n"
         "pid " +
         dir + "/nginx.pid;\nerror_log " + dir +
         "/error.log;\n"
         "events { worker_connections 8192; }\n"
         "http {\n"
         "  access_log off;\n"
         "  client_body_temp_path " +
         dir + "/body;\n  proxy_temp_path " + dir + "/proxy;\n  fastcgi_temp_path " + dir +
         "/fastcgi;\n  uwsgi_temp_path " + dir + "/uwsgi;\n  scgi_temp_path " + dir +
         "/scgi;\n"
         "  keepalive_requests 100000000;\n"
         "  keepalive_timeout 60s;\n"
         "  default_type " +
         Quoted(setup.contentType) +
         ";\n"
         "  server {\n    listen 127.0.0.1:" +
         std::to_string(httpPort) + ";\n" + location +
         "  }\n"
         "  server {\n    listen 127.0.0.1:" +
         std::to_string(httpsPort) + " ssl;\n    ssl_certificate " + setup.certFile + ";\n    ssl_certificate_key " +
         setup.keyFile + ";\n    ssl_protocols TLSv1.2 TLSv1.3;\n" + location + "  }\n}\n";
}

}  // namespace

std::string NginxServer::ProgramPath() { return FindOnPath("nginx"); }

NginxServer::NginxServer(const Setup& setup) {
  const std::string program = ProgramPath();
  if (program.empty()) throw std::runtime_error("nginx is not installed (Debian: apt-get install nginx-light)");
  // mkdtemp writes the final name over the X's, hence a writable array.
  char pattern[] = "/tmp/quendal-bench-nginx-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder for nginx");
  m_dir = pattern;
  // Ports that were free a moment ago: nginx binds them a moment later.
  m_httpPort = testsupport::UnusedLoopbackPort();
  m_httpsPort = testsupport::UnusedLoopbackPort();
  const std::string config = m_dir + "/nginx.conf";
  // The unnamed stream closes at the end of this statement, so the file is complete before nginx
  // is started.
  std::ofstream(config) << Config(m_dir, setup, m_httpPort, m_httpsPort);
  const std::string output = m_dir + "/stderr.log";
  m_master = fork();
  if (m_master < 0) throw std::runtime_error("cannot fork for nginx");
  if (m_master == 0) {
    // Survives the exec: nginx gets SIGTERM even when the bench dies without running the
    // destructor.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int err = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) {
      dup2(err, 1);
      dup2(err, 2);
    }
    // With "daemon off" nginx doesn't fork itself away, so m_master stays the pid to wait for,
    // signal and list children of.
    execl(program.c_str(), program.c_str(), "-p", m_dir.c_str(), "-c", config.c_str(), "-g", "daemon off;",
          static_cast<char*>(nullptr));
    // _exit, as the child must not run the bench's exit handlers or flush its copied stdio
    // buffers.
    _exit(127);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The master listens before it starts its workers: they are waited for too, or a figure
  // would measure (and pin) no process at all.
  const auto workers = static_cast<std::size_t>(setup.workers);
  while (!(Accepts(m_httpPort) && Accepts(m_httpsPort) && ChildrenOf(m_master).size() >= workers)) {
    int status = 0;
    // With WNOHANG, waitpid gives 0 while nginx runs and its pid once it has ended, so a rejected
    // configuration is reported without sitting out the 10 s.
    if (waitpid(m_master, &status, WNOHANG) == m_master || std::chrono::steady_clock::now() > until) {
      std::ifstream log(output);
      const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      m_master = -1;
      // A constructor that throws gets no destructor call. The log was read first, as it lies in
      // the folder removed here.
      Stop();
      throw std::runtime_error("nginx did not start: " + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

NginxServer::~NginxServer() { Stop(); }

// Can be called again: the pid and the folder name are reset once dealt with. The master is waited
// for before its folder goes.
void NginxServer::Stop() {
  if (m_master > 0) {
    kill(m_master, SIGTERM);
    int status = 0;
    waitpid(m_master, &status, 0);
    m_master = -1;
  }
  std::error_code ec;
  // The error_code overload doesn't throw on a failed removal, which matters in a destructor.
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
  m_dir.clear();
}

std::vector<pid_t> NginxServer::Workers() const { return ChildrenOf(m_master); }

}  // namespace bench
