/*
 * Runs a real prometheus as a child process and talks to it over its HTTP API. The constructor
 * makes the folder and the configuration, then calls Start with one free port after another until
 * the child is ready. Start forks, sends the child's output to a log file and polls until the
 * server that answers is shown to be this child. Query and Log read from that child and its
 * folder, and the destructor ends the child before it removes the folder.
 */
#include "PrometheusServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "RawHttp.h"

namespace exporter_test {
namespace {

using namespace std::chrono_literals;

// Percent-encodes all but letters, digits and "_.-", so '{' (0x7B) becomes "%7B". The unsigned
// char keeps bytes above 0x7F from turning negative, which isalnum does not allow and which would
// index outside kDigits.
std::string Encode(const std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '.' || c == '-') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kDigits[c >> 4];
      encoded += kDigits[c & 0xF];
    }
  }
  return encoded;
}

// A refused connection, a status other than 200 and an empty body all give "", so callers can poll
// without handling errors.
std::string Get(int port, const std::string& target) {
  testsupport::RawHttpClient client(port, 2s);
  if (!client.IsOpen()) return "";
  const testsupport::RawResponse response =
      client.Exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  return response.status == 200 ? response.body : "";
}

}  // namespace

PrometheusServer::PrometheusServer(const std::string& target) {
  std::string base = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/quendal-prom-XXXXXX");
  // mkdtemp replaces the X's in place, so it needs a writable buffer with its own terminating
  // zero.
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary folder");
  m_dir = name.data();
  {
    // The inner scope closes the file, so the configuration is on disk before prometheus reads it.
    std::ofstream config(m_dir + "/prometheus.yml");
    config << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n  evaluation_interval: 1s\n"
              "scrape_configs:\n  - job_name: quendal\n    static_configs:\n      - targets: ['"
           << target << "']\n";
  }
  // prometheus takes no port 0, so it is given one that was free a moment ago. That port may
  // be taken again before prometheus binds it (tests run side by side): then it ends saying
  // so, and it starts again on another.
  constexpr int kAttempts = 5;
  for (int attempt = 1;; ++attempt) {
    if (Start(testsupport::UnusedLoopbackPort())) return;
    const std::string log = Log();
    // Only a taken port is worth another try; any other early end would repeat itself.
    if (attempt == kAttempts || log.find("address already in use") == std::string::npos) {
      throw std::runtime_error("prometheus ended at its start (is Debian's prometheus installed?): " + log);
    }
  }
}

bool PrometheusServer::Start(int port) {
  m_port = port;
  const std::string storage = m_dir + "/data";
  const std::vector<std::string> args = {
      "prometheus", "--config.file=" + m_dir + "/prometheus.yml", "--storage.tsdb.path=" + storage,
      "--web.listen-address=127.0.0.1:" + std::to_string(m_port), "--log.level=warn"};
  const std::string logPath = m_dir + "/prometheus.log";
  // Taken before the fork, so that the child can tell whether its parent is still the same.
  const pid_t parent = getpid();
  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error("cannot fork");
  if (m_pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // it dies with a crashed test
    // The death signal covers a parent that dies after prctl. If it died before that, the child
    // already has another parent and leaves here.
    if (getppid() != parent) _exit(127);
    // Truncated at each start, so the constructor's search for a taken port sees this attempt's
    // messages alone.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp("prometheus", argv.data());
    _exit(127);
  }
  // Ready, and this one: whatever else took the port does not store into this folder.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The flags answer holds the storage path in quotes, and that path is unique to this object's
  // temporary folder.
  while (Get(m_port, "/-/ready").empty() ||
         Get(m_port, "/api/v1/status/flags").find("\"" + storage + "\"") == std::string::npos) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      // The child is reaped, so its id may be reused; -1 keeps the destructor from signalling a
      // stranger.
      m_pid = -1;
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("prometheus not ready: " + Log());
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

PrometheusServer::~PrometheusServer() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // waitpid gives 0 while the child still runs. After 10 s of that it is killed, and the
    // blocking wait then reaps it.
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  // With an error code remove_all reports a failure instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(m_dir, ignored);
}

std::string PrometheusServer::Query(const std::string& query) const {
  return Get(m_port, "/api/v1/query?query=" + Encode(query));
}

std::string PrometheusServer::Log() const {
  std::ifstream log(m_dir + "/prometheus.log");
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

}  // namespace exporter_test
