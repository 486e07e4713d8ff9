/*
 * Runs a server program as a child process, learns its URL from what it prints on stdout, and
 * stops it again. The constructor returns only once the URL and its port are known, or throws;
 * from then on a detached thread drains the pipe. The destructor asks the child to end and kills
 * it if it does not.
 */
#include "bench/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bench {

namespace {

constexpr char kMarker[] = "listening on ";

// Waits up to timeout for a child to exit; true when it did.
bool WaitExited(pid_t pid, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    // A successful waitpid also reaps the child, so the caller must not wait for it again.
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

std::string ExecutableDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  // readlink adds no terminating null, so the length has to come from n.
  std::string dir(path, static_cast<std::size_t>(n));
  return dir.substr(0, dir.rfind('/'));
}

ChildServer::ChildServer(const std::string& program, const std::vector<std::string>& args) {
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on its stdout
  // stays open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, read would never report the end of output after the child
  // exits.
  close(pipeFds[1]);
  m_stdout = pipeFds[0];
  // posix_spawn returns its error number, so rc is used here and not errno.
  if (rc != 0) {
    close(m_stdout);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }

  std::string seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (m_url.empty()) {
    // Computed anew each time round, so the 15 seconds cover the whole wait however many pieces
    // the output comes in.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd pfd{m_stdout, POLLIN, 0};
    char buffer[512];
    ssize_t n = 0;
    if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0 ||
        (n = read(m_stdout, buffer, sizeof buffer)) <= 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      close(m_stdout);
      throw std::runtime_error(program + " did not say where it listens; it printed: " + seen);
    }
    seen.append(buffer, static_cast<std::size_t>(n));
    // The line may arrive split over several reads, so all output is searched again, and the URL
    // is taken only once its newline is there.
    const std::size_t at = seen.find(kMarker);
    const std::size_t eol = at == std::string::npos ? at : seen.find('\n', at);
    if (eol != std::string::npos) {
      // sizeof counts the terminating null, hence 14 - 1 = 13 characters to skip.
      m_url = seen.substr(at + sizeof kMarker - 1, eol - at - (sizeof kMarker - 1));
      while (!m_url.empty() && (m_url.back() == '\r' || m_url.back() == ' ')) m_url.pop_back();
    }
  }
  // "http://127.0.0.1:PORT/..."
  const std::size_t colon = m_url.find(':', m_url.find("//") + 2);
  m_port = colon == std::string::npos ? 0 : std::atoi(m_url.c_str() + colon + 1);
  if (m_port <= 0) throw std::runtime_error(program + " printed a URL without a port: " + m_url);
  // Keep reading its stdout so that a chatty server never blocks on a full pipe.
  std::thread([fd = m_stdout] {
    char sink[4096];
    while (read(fd, sink, sizeof sink) > 0) {
    }
  }).detach();
}

ChildServer::~ChildServer() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  if (!WaitExited(m_pid, std::chrono::seconds(5))) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

std::string ChildServer::Path() const {
  const std::size_t slash = m_url.find('/', m_url.find("//") + 2);
  return slash == std::string::npos ? "/" : m_url.substr(slash);
}

}  // namespace bench
