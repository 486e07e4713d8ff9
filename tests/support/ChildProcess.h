// Programs of the build run as child processes: a server that says where it listens and runs
// until stopped, or a command that runs to its end while what it writes is captured. Every
// wait is bounded, and a child dies with the thread that started it (PR_SET_PDEATHSIG), so a
// crashed test or benchmark leaves nothing behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A server in a child process (stdin /dev/null) that prints "listening on http://HOST:PORT/path"
// (or https://) on stdout once it listens. What it writes on stderr is collected all along, so that its
// request log never fills a pipe and blocks it; the rest of its stdout is read and dropped.
class ServerProcess {
 public:
  // Throws std::runtime_error, with what the child wrote on stderr and its exit code, when
  // it cannot be started or does not print its listening line within 15 s.
  ServerProcess(const std::string& program, const std::vector<std::string>& args);
  // Stop(SIGTERM).
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& Url() const { return m_url; }  // as printed: http(s)://127.0.0.1:PORT/path
  int Port() const { return m_port; }
  std::string Path() const;  // the URL's path, "/" when it has none
  pid_t Pid() const { return m_pid; }
  std::string Log() const;  // what it wrote on stderr so far
  // Whether a line of the log holds every one of parts, polled for at most within: the line
  // of a request may still be on its way when its answer is in.
  bool LogShows(const std::vector<std::string>& parts,
                std::chrono::milliseconds within = std::chrono::seconds(2)) const;
  // Whether at least count lines of the log hold part, polled for at most within: a server
  // that writes its log from a thread of its own may log a request after its answer is in.
  bool LogCounts(const std::string& part, std::size_t count,
                 std::chrono::milliseconds within = std::chrono::seconds(5)) const;

  // Sends signal and waits for the child to end (SIGKILL after 10 s). Returns its exit
  // code, or 128 + the signal that ended it. Later calls return the same value.
  int Stop(int signal = SIGTERM);

 private:
  void Collect(int stdoutFd, int stderrFd);
  std::string WaitForListeningLine(const std::string& program, int stdoutFd, int stderrFd);

  pid_t m_pid = -1;
  int m_exitCode = -1;
  std::string m_url;
  int m_port = 0;
  mutable std::mutex m_mutex;
  std::string m_log;
  std::thread m_collector;
};

struct ProcessResult {
  int exitCode = -1;  // -1 when the process did not exit by itself within the bound
  std::string out;
  std::string err;
  double peakRssMiB = 0;  // the child's maximum resident set
};

// Runs program with args (stdin /dev/null) to its end and captures stdout and stderr. A run
// that has not ended after bound is killed, so no caller waits on a hung child. Throws
// std::runtime_error when program cannot be started.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds bound = std::chrono::seconds(30));

// Called while the child runs, after each piece it writes, with its process id and what it
// wrote so far: to act on a running child (a signal, a server stopped under it) at the point
// its output shows. It runs on the caller's thread; the child's output waits meanwhile.
using WhileRunning = std::function<void(pid_t pid, const ProcessResult& soFar)>;
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds bound, const WhileRunning& whileRunning);

// The directory of the running executable, to find the programs built beside it.
std::string ExecutableDir();

}  // namespace testsupport
