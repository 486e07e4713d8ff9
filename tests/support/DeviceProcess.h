// Starts quendal-device on 127.0.0.1 with a port the system assigns, and stops it (SIGTERM,
// wait) when destroyed. What it writes on stderr is collected all along, so that its request
// log never fills a pipe and blocks it.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DeviceProcess {
 public:
  // extraArgs follow "--listen 127.0.0.1:0". Throws std::runtime_error (with what the device
  // wrote) when it does not print its listening line within 10 s. The device dies with the
  // thread that started it (PR_SET_PDEATHSIG), so a crashed test leaves no device behind.
  explicit DeviceProcess(std::vector<std::string> extraArgs = {});
  ~DeviceProcess();
  DeviceProcess(const DeviceProcess&) = delete;
  DeviceProcess& operator=(const DeviceProcess&) = delete;

  const std::string& EndpointUrl() const { return m_endpointUrl; }  // http://127.0.0.1:PORT/path
  int Port() const { return m_port; }
  std::string Log() const;  // what it wrote on stderr so far

  // Sends signal and waits for the device to end (SIGKILL after 10 s). Returns its exit code,
  // or 128 + the signal that ended it. Later calls return the same value.
  int Stop(int signal = SIGTERM);

 private:
  void Collect(int stdoutFd, int stderrFd);
  std::string WaitForListeningLine(int stdoutFd, int stderrFd);

  pid_t m_pid = -1;
  int m_exitCode = -1;
  std::string m_endpointUrl;
  int m_port = 0;
  mutable std::mutex m_mutex;
  std::string m_log;
  std::thread m_collector;
};
