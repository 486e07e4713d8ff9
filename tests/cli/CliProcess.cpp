/*
 * Starts the program with its stdout and stderr on two pipes, collects both streams together, then
 * reaps the child and reports its exit code. Reading both at once matters: a child blocked on one
 * full pipe could never finish the other. The order is spawn, close the parent's write ends,
 * drain, kill if late, wait.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace {

// Owns both descriptors, with -1 marking a closed end so that closing twice does nothing. Pass it
// by reference, as a copy would close the same descriptors again.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
};

// Drains both pipes until the child has closed them or the deadline has passed.
// Returns false at the deadline.
bool Drain(Pipe& out, Pipe& err, CliResult& result, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (out.read >= 0 || err.read >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // poll skips negative descriptors, so a pipe already closed keeps its slot while the other is
    // awaited.
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    Pipe* pipes[2] = {&out, &err};
    std::string* texts[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      // Buffered bytes come before the 0 that marks end of file: 5000 waiting bytes take reads of
      // 4096 and 904.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0)
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      else
        pipes[i]->CloseRead();
    }
  }
  return true;
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, std::chrono::seconds bound) {
  std::vector<char*> argv;
  std::string program = QUENDAL_CLI_PATH;
  argv.push_back(program.data());
  // argv needs writable strings that stay in place until the spawn.
  std::vector<std::string> copies(args);
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Pipe out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  // While the parent holds a write end, its pipe never reaches end of file and Drain would run to
  // the deadline.
  out.CloseWrite();
  err.CloseWrite();

  CliResult result;
  const bool ended = Drain(out, err, result, bound);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal keeps the -1.
  if (ended && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}
