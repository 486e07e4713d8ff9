#include "DeviceProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(10);
constexpr std::size_t kMaxLog = std::size_t{8} << 20;  // beyond this the oldest half goes

#ifdef QUENDAL_DEVICE_PATH
constexpr const char* kDevicePath = QUENDAL_DEVICE_PATH;
#else
constexpr const char* kDevicePath = nullptr;
#endif

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    read = fds[0];
    write = fds[1];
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

}  // namespace

DeviceProcess::DeviceProcess(std::vector<std::string> extraArgs) {
  if (kDevicePath == nullptr) throw std::runtime_error("this build has no quendal-device");
  std::vector<std::string> args{kDevicePath, "--listen", "127.0.0.1:0"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Pipe out;
  Pipe err;
  const pid_t parent = getpid();
  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (m_pid == 0) {
    // Only async-signal-safe calls between fork and exec: the test process has threads.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0 || dup2(out.write, STDOUT_FILENO) < 0 ||
        dup2(err.write, STDERR_FILENO) < 0) {
      _exit(127);
    }
    execv(argv[0], argv.data());
    constexpr char kMessage[] = "DeviceProcess: cannot execute quendal-device\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(127);
  }
  close(out.write);
  close(err.write);

  std::string line;
  try {
    line = WaitForListeningLine(out.read, err.read);
  } catch (...) {
    close(out.read);
    close(err.read);
    throw;
  }
  m_collector = std::thread(&DeviceProcess::Collect, this, out.read, err.read);

  constexpr std::string_view kPrefix = "listening on ";
  m_endpointUrl = line.substr(kPrefix.size());
  const auto hostStart = m_endpointUrl.find("://") + 3;
  const auto colon = m_endpointUrl.find(':', hostStart);
  m_port = std::stoi(m_endpointUrl.substr(colon + 1));
}

DeviceProcess::~DeviceProcess() {
  Stop(SIGTERM);
  if (m_collector.joinable()) m_collector.join();
}

std::string DeviceProcess::WaitForListeningLine(int stdoutFd, int stderrFd) {
  const auto deadline = Clock::now() + kStartTimeout;
  std::string line;
  std::string problem;
  while (problem.empty() && line.find('\n') == std::string::npos) {
    pollfd fd{stdoutFd, POLLIN, 0};
    const int ready = poll(&fd, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    char chunk[256];
    const ssize_t n = ready > 0 ? read(stdoutFd, chunk, sizeof chunk) : 0;
    if (n > 0) {
      line.append(chunk, static_cast<std::size_t>(n));
    } else {
      problem = ready == 0 ? "no listening line within 10 s" : "it ended before listening";
    }
  }
  if (problem.empty()) {
    line.resize(line.find('\n'));
    if (line.starts_with("listening on http://")) return line;
    problem = "its first line was \"" + line + "\"";
  }
  // Dead now, so its stderr ends: say what it wrote.
  const int code = Stop(SIGKILL);
  std::string log;
  char chunk[4096];
  for (ssize_t n; (n = read(stderrFd, chunk, sizeof chunk)) > 0;) log.append(chunk, static_cast<std::size_t>(n));
  throw std::runtime_error("quendal-device did not start: " + problem + ", exit code " + std::to_string(code) +
                           (log.empty() ? "" : "; it wrote: " + log));
}

void DeviceProcess::Collect(int stdoutFd, int stderrFd) {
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
}

std::string DeviceProcess::Log() const {
  std::lock_guard lock(m_mutex);
  return m_log;
}

int DeviceProcess::Stop(int signal) {
  if (m_pid <= 0) return m_exitCode;
  kill(m_pid, signal);
  const auto deadline = Clock::now() + kStopTimeout;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    usleep(10000);
  }
  if (done == 0) {
    kill(m_pid, SIGKILL);
    done = waitpid(m_pid, &status, 0);
  }
  m_exitCode = done == m_pid ? ExitCodeOf(status) : -1;
  m_pid = -1;
  return m_exitCode;
}
