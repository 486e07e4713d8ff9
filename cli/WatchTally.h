// What a watch counts and measures as it goes, and the summary it ends with.
#pragma once

#include <chrono>
#include <ostream>
#include <vector>

namespace cli {

struct WatchTally {
  unsigned long samples = 0;
  unsigned long changes = 0;
  unsigned long failures = 0;
  unsigned long missed = 0;
  std::vector<std::chrono::microseconds> latencies;  // of the samples that succeeded
  std::vector<std::chrono::microseconds> lateness;   // how long after its slot each sample started
};

// Three lines on err: the counts, then min, median, p99 and max (by the nearest rank) of the
// latencies and of how late the samples started, or "none" when there was no such sample.
void PrintSummary(const WatchTally& tally, std::ostream& err);

}  // namespace cli
