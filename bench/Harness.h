// What every benchmark here shares: rounds of ours and of the baseline taken in turn in one
// run, summary statistics, and one printed row per figure.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MicrosSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The q-quantile (0..1) of samples, by nearest rank; 0 for none.
double Quantile(std::vector<double> samples, double q);
inline double Median(std::vector<double> samples) { return Quantile(std::move(samples), 0.5); }

// Runs `rounds` rounds of each side, alternating which one goes first, so that a drift of
// the machine (frequency, another process) falls on both alike. Each call appends its
// samples to the vector it is given.
void Interleave(int rounds, const std::function<void(std::vector<double>&)>& ours,
                const std::function<void(std::vector<double>&)>& baseline, std::vector<double>& ourSamples,
                std::vector<double>& baselineSamples);

// A goal on ours / baseline: at most `bound` (a cost) or at least `bound` (a throughput).
struct Goal {
  enum class Kind { kAtMost, kAtLeast } kind;
  double bound;
  std::string Text() const;
  bool Met(double ratio) const;
};

struct Row {
  std::string figure;
  std::string ours;      // value with its unit, as printed
  std::string baseline;  // likewise
  double ratio = 0;
  Goal goal;
  bool extraConditionsMet = true;  // e.g. zero errors; printed in `note`
  std::string note;
};

// Prints the row for people and, on a line starting with "row|", for scripts/bench.sh.
void PrintRow(const Row& row);
// The same for a figure that has no goal, there to be quoted and compared from one change to
// the next: goal and met are "-".
void PrintRowWithoutGoal(const std::string& figure, const std::string& ours, const std::string& baseline, double ratio,
                         const std::string& note);

std::string Format(double value, const char* unit, int decimals = 1);

// Common command line: --help prints usage and `extra`; --rounds N and --seconds S override
// the defaults. Unknown options print usage to stderr and exit 2.
struct Options {
  int rounds;
  double seconds;
  std::vector<std::string> rest;  // options the caller handles: "--name=value"
};
Options ParseOptions(int argc, char** argv, const char* what, int defaultRounds, double defaultSeconds,
                     const char* extra = "");

// The whole of text as a decimal number from low to high, or nothing: "80x", "" and a number
// out of range are refused rather than read as far as they go.
std::optional<long> WholeNumber(const std::string& text, long low, long high);

// The device to start and the figure to run, from the options the caller handles:
// --device=PATH and --figure=NAME, NAME one of figures or "all". False, after saying why on
// stderr as "<bench> bench: ...", for any other option or an unknown figure.
bool ParseDeviceAndFigure(const std::vector<std::string>& rest, const char* bench,
                          const std::vector<std::string>& figures, std::string& devicePath, std::string& figure);

}  // namespace bench
