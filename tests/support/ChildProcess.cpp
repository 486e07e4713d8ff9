#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr auto kStopTimeout = std::chrono::seconds(10);
constexpr std::size_t kMaxLog = std::size_t{8} << 20;  // beyond this the oldest half goes
constexpr std::string_view kListening = "listening on ";

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void CloseRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
};

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Starts program with args: stdin /dev/null, stdout and stderr into the given descriptors.
// Throws std::runtime_error when it cannot be started.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int stdoutFd, int stderrFd) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Pipe execFailure;  // closed by a successful exec; carries errno when it fails
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the parent has threads.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0 && dup2(devNull, STDIN_FILENO) >= 0 && dup2(stdoutFd, STDOUT_FILENO) >= 0 &&
        dup2(stderrFd, STDERR_FILENO) >= 0)
      execv(argv[0], argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(execFailure.write, &error, sizeof error);
    _exit(127);
  }
  execFailure.CloseWrite();
  int error = 0;
  ssize_t n;
  while ((n = read(execFailure.read, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof error)) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
  }
  return pid;
}

// The port of "http://HOST:PORT/path" (or https), 0 when there is none.
int PortOf(const std::string& url) {
  const std::size_t hostStart = url.find("://") == std::string::npos ? 0 : url.find("://") + 3;
  const std::string_view authority = std::string_view(url).substr(hostStart, url.find('/', hostStart) - hostStart);
  const std::size_t colon = authority.rfind(':');
  int port = 0;
  if (colon != std::string_view::npos && (authority.find(']') == std::string_view::npos || authority.find(']') < colon))
    std::from_chars(authority.data() + colon + 1, authority.data() + authority.size(), port);
  return port;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& args) {
  Pipe out;
  Pipe err;
  m_pid = Spawn(program, args, out.write, err.write);
  out.CloseWrite();
  err.CloseWrite();
  m_url = WaitForListeningLine(program, out.read, err.read);
  m_port = PortOf(m_url);
  if (m_port <= 0) {
    Stop(SIGKILL);
    throw std::runtime_error(BaseName(program) + " printed a URL without a port: " + m_url);
  }
  m_collector = std::thread(&ServerProcess::Collect, this, std::exchange(out.read, -1), std::exchange(err.read, -1));
}

ServerProcess::~ServerProcess() {
  Stop(SIGTERM);
  if (m_collector.joinable()) m_collector.join();
}

std::string ServerProcess::Path() const {
  const std::size_t slash = m_url.find('/', m_url.find("//") + 2);
  return slash == std::string::npos ? "/" : m_url.substr(slash);
}

// The URL of the first stdout line that says where the child listens.
std::string ServerProcess::WaitForListeningLine(const std::string& program, int stdoutFd, int stderrFd) {
  const auto deadline = Clock::now() + kStartTimeout;
  std::string seen;
  std::string problem;
  for (std::size_t lineStart = 0; problem.empty();) {
    if (const std::size_t eol = seen.find('\n', lineStart); eol != std::string::npos) {
      std::string line = seen.substr(lineStart, eol - lineStart);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.starts_with(std::string(kListening) + "http://") ||
          line.starts_with(std::string(kListening) + "https://"))
        return line.substr(kListening.size());
      lineStart = eol + 1;
      continue;
    }
    pollfd fd{stdoutFd, POLLIN, 0};
    const int ready = poll(&fd, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    char chunk[256];
    const ssize_t n = ready > 0 ? read(stdoutFd, chunk, sizeof chunk) : 0;
    if (n > 0) {
      seen.append(chunk, static_cast<std::size_t>(n));
    } else {
      problem = ready == 0 ? "no listening line within " + std::to_string(kStartTimeout.count()) + " s"
                           : "it ended before listening";
    }
  }
  if (!seen.empty()) problem += "; its output was \"" + seen + "\"";
  // Dead now, so its stderr ends: say what it wrote.
  const int code = Stop(SIGKILL);
  std::string log;
  char chunk[4096];
  for (ssize_t n; (n = read(stderrFd, chunk, sizeof chunk)) > 0;) log.append(chunk, static_cast<std::size_t>(n));
  throw std::runtime_error(BaseName(program) + " did not start: " + problem + ", exit code " + std::to_string(code) +
                           (log.empty() ? "" : "; it wrote: " + log));
}

void ServerProcess::Collect(int stdoutFd, int stderrFd) {
  pollfd fds[2] = {{stdoutFd, POLLIN, 0}, {stderrFd, POLLIN, 0}};
  int openFds = 2;
  while (openFds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (pollfd& fd : fds) {
      if (fd.fd < 0 || fd.revents == 0) continue;
      char chunk[4096];
      const ssize_t n = read(fd.fd, chunk, sizeof chunk);
      if (n <= 0) {
        close(fd.fd);
        fd.fd = -1;
        --openFds;
        continue;
      }
      if (fd.fd == stderrFd) {
        std::lock_guard lock(m_mutex);
        m_log.append(chunk, static_cast<std::size_t>(n));
        if (m_log.size() > kMaxLog) m_log.erase(0, m_log.size() - kMaxLog / 2);
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
}

std::string ServerProcess::Log() const {
  std::lock_guard lock(m_mutex);
  return m_log;
}

bool ServerProcess::LogShows(const std::vector<std::string>& parts, std::chrono::milliseconds within) const {
  const auto deadline = Clock::now() + within;
  for (;;) {
    const std::string log = Log();
    for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string_view line = std::string_view(log).substr(start, end - start);
      bool all = true;
      for (const auto& part : parts) all = all && line.find(part) != std::string_view::npos;
      if (all) return true;
    }
    if (Clock::now() >= deadline) return false;
    usleep(20000);
  }
}

bool ServerProcess::LogCounts(const std::string& part, std::size_t count, std::chrono::milliseconds within) const {
  const auto deadline = Clock::now() + within;
  for (;;) {
    const std::string log = Log();
    std::size_t lines = 0;
    for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
      if (std::string_view(log).substr(start, end - start).find(part) != std::string_view::npos) ++lines;
    if (lines >= count) return true;
    if (Clock::now() >= deadline) return false;
    usleep(20000);
  }
}

int ServerProcess::Stop(int signal) {
  if (m_pid <= 0) return m_exitCode;
  kill(m_pid, signal);
  const auto deadline = Clock::now() + kStopTimeout;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) usleep(10000);
  if (done == 0) {
    kill(m_pid, SIGKILL);
    while ((done = waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
    }
  }
  m_exitCode = done == m_pid ? ExitCodeOf(status) : -1;
  m_pid = -1;
  return m_exitCode;
}

namespace {

// Drains both pipes until the child has closed them or the deadline has passed. Returns
// false at the deadline.
bool Drain(Pipe& out, Pipe& err, ProcessResult& result, Clock::time_point deadline,
           const std::function<void(const ProcessResult&)>& onOutput) {
  while (out.read >= 0 || err.read >= 0) {
    const int left = RemainingMs(deadline);
    if (left <= 0) return false;
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    if (poll(fds, 2, left) < 0) continue;
    Pipe* pipes[2] = {&out, &err};
    std::string* texts[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0)
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      else
        pipes[i]->CloseRead();
    }
    if (onOutput) onOutput(result);
  }
  return true;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds bound) {
  return RunProcess(program, args, bound, WhileRunning());
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds bound, const WhileRunning& whileRunning) {
  const auto deadline = Clock::now() + bound;
  Pipe out;
  Pipe err;
  const pid_t pid = Spawn(program, args, out.write, err.write);
  out.CloseWrite();
  err.CloseWrite();

  ProcessResult result;
  bool ended = Drain(out, err, result, deadline, [&](const ProcessResult& soFar) {
    if (whileRunning) whileRunning(pid, soFar);
  });
  // It has closed its output; it ends by itself within what is left of the bound, or is killed.
  int status = 0;
  rusage usage{};
  pid_t done = 0;
  while (ended && (done = wait4(pid, &status, WNOHANG, &usage)) != pid) {
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 || Clock::now() >= deadline) ended = false;
    if (ended) usleep(1000);
  }
  if (done != pid) {
    kill(pid, SIGKILL);
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
  }
  if (ended && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.peakRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return result;
}

std::string ExecutableDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string dir(path, static_cast<std::size_t>(n));
  return dir.substr(0, dir.rfind('/'));
}

}  // namespace testsupport
