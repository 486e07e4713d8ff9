// The dialog's start to first paint under the offscreen platform, and the peak RSS of the
// process, against a bare QDialog with the same seven widgets. Each start is a child
// process (quendal-bench-dialog-child); the two kinds take turns.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Harness.h"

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
  const long long started = MonotonicNanos();
  // What Qt says about the session on stderr (no XDG_RUNTIME_DIR and the like) is not part
  // of the figure.
  const testsupport::ProcessResult run = testsupport::RunProcess(program, {mode}, std::chrono::seconds(60));
  const char* line = std::strstr(run.out.c_str(), "first-paint-ns ");
  if (run.exitCode != 0 || !line)
    throw std::runtime_error(std::string("the ") + mode + " dialog did not paint (exit code " +
                             std::to_string(run.exitCode) + ")");
  const long long painted = std::atoll(line + 15);
  return {static_cast<double>(painted - started) / 1e6, run.peakRssMiB};
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(
      argc, argv,
      "The dialog's start to first paint (offscreen) and peak RSS, against a bare QDialog with the same seven\n"
      "widgets; each start is a child process.",
      15, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the figure is defined offscreen, whatever the caller has
  const std::string child = testsupport::ExecutableDir() + "/quendal-bench-dialog-child";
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
