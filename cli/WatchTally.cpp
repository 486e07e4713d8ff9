/*
 * Turns the counts and durations a watch gathered into its closing lines. Spread takes each list
 * by value and sorts that copy, so the tally keeps its order, and Rank relies on that sorting to
 * pick by place.
 */
#include "WatchTally.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "Milliseconds.h"

namespace cli {
namespace {

using Micros = std::chrono::microseconds;

// The value at fraction (0 to 1) of sorted, by the nearest rank.
Micros Rank(const std::vector<Micros>& sorted, double fraction) {
  if (sorted.empty()) return Micros{0};
  // Adding just under 1 before the cut rounds up: p99 of 10 values is 9.9, so place 10, the
  // largest; the median of 4 is place 2, a measured value and no mean.
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()) + 0.999999);
  return sorted[std::clamp<std::size_t>(at, 1, sorted.size()) - 1];
}

std::string Spread(std::vector<Micros> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return "none";
  return "min " + Milliseconds(values.front()) + ", median " + Milliseconds(Rank(values, 0.5)) + ", p99 " +
         Milliseconds(Rank(values, 0.99)) + ", max " + Milliseconds(values.back()) + " ms";
}

std::string Counted(unsigned long count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

void PrintSummary(const WatchTally& tally, std::ostream& err) {
  err << "quendal-cli: watch: " << Counted(tally.samples, "sample") << ", " << Counted(tally.changes, "change") << ", "
      << Counted(tally.failures, "failure") << ", " << Counted(tally.missed, "missed slot") << "\n"
      << "quendal-cli: latency: " << Spread(tally.latencies) << "\n"
      << "quendal-cli: started late by: " << Spread(tally.lateness) << "\n";
}

}  // namespace cli
