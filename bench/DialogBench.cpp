// The dialog's start to first paint under the offscreen platform, and the peak RSS of the
// process, against a bare QDialog with the same seven widgets. Each start is a child
// process (quendal-bench-dialog-child); the two kinds take turns.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/ChildProcess.h"
#include "bench/Harness.h"

extern char** environ;

namespace {

long long MonotonicNanos() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Start {
  double millis;   // from before spawning to the first paint
  double peakMiB;  // the child's maximum resident set
};

Start RunChild(const std::string& program, const char* mode) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // Qt's notes about the session (no XDG_RUNTIME_DIR and the like) are not part of the figure.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(mode), nullptr};
  pid_t pid = 0;
  const long long started = MonotonicNanos();
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  std::string output;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const char* line = std::strstr(output.c_str(), "first-paint-ns ");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !line)
    throw std::runtime_error(std::string("the ") + mode + " dialog did not paint (status " + std::to_string(status) +
                             ")");
  const long long painted = std::atoll(line + 15);
  return {static_cast<double>(painted - started) / 1e6, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(
      argc, argv,
      "The dialog's start to first paint (offscreen) and peak RSS, against a bare QDialog with the same seven\n"
      "widgets; each start is a child process.",
      15, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the figure is defined offscreen, whatever the caller has
  const std::string child = bench::ExecutableDir() + "/quendal-bench-dialog-child";
  try {
    RunChild(child, "ours");  // the first start of each warms the page cache for both
    RunChild(child, "bare");
    std::vector<double> oursTime, bareTime, oursRss, bareRss;
    std::vector<double> unused;
    bench::Interleave(
        options.rounds,
        [&](std::vector<double>&) {
          const Start s = RunChild(child, "ours");
          oursTime.push_back(s.millis);
          oursRss.push_back(s.peakMiB);
        },
        [&](std::vector<double>&) {
          const Start s = RunChild(child, "bare");
          bareTime.push_back(s.millis);
          bareRss.push_back(s.peakMiB);
        },
        unused, unused);
    const double ot = bench::Median(oursTime), bt = bench::Median(bareTime);
    const double orss = bench::Median(oursRss), brss = bench::Median(bareRss);
    char note[96];
    std::snprintf(note, sizeof note, "median of %d starts each", options.rounds);
    bench::PrintRow({"dialog start to first paint (offscreen)",
                     bench::Format(ot, "ms"),
                     bench::Format(bt, "ms"),
                     ot / bt,
                     {bench::Goal::Kind::kAtMost, 1.2},
                     true,
                     note});
    bench::PrintRow({"dialog peak RSS",
                     bench::Format(orss, "MiB"),
                     bench::Format(brss, "MiB"),
                     orss / brss,
                     {bench::Goal::Kind::kAtMost, 1.2},
                     true,
                     note});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dialog bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
