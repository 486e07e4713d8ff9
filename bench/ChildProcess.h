// A server started for a benchmark: a child process that says on stdout where it listens.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

class ChildServer {
 public:
  // Starts program with args and waits (at most 15 s) for a line "listening on http://..."
  // on its stdout; throws std::runtime_error when it exits or stays silent.
  ChildServer(const std::string& program, const std::vector<std::string>& args);
  // SIGTERM, then SIGKILL after 5 s.
  ~ChildServer();
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  const std::string& Url() const { return m_url; }  // as printed, e.g. http://127.0.0.1:PORT/path
  int Port() const { return m_port; }
  std::string Path() const;  // the URL's path, "/" when it has none
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_stdout = -1;
  std::string m_url;
  int m_port = 0;
};

// The directory of the running executable, to find the programs built beside it.
std::string ExecutableDir();

}  // namespace bench
