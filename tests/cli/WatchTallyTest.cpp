// The summary a watch ends with: its counts, and the spread of the latencies and of the
// lateness by the nearest rank, whatever order the samples came in.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "WatchTally.h"

namespace {

using cli::WatchTally;
using std::chrono::microseconds;

// The values are whole microseconds, so a row's 1234 is what the summary prints as 1.234 ms. A
// duration's constructor from a number is explicit, hence emplace_back in a loop and not a plain
// copy of the range.
std::vector<microseconds> Micros(const std::vector<long>& values) {
  std::vector<microseconds> durations;
  for (long value : values) durations.emplace_back(value);
  return durations;
}

// 1 ms to count ms, the odd ones first and then the even ones, so that an unsorted pick shows.
std::vector<long> Shuffled(long count) {
  std::vector<long> values;
  // For 60 the places hold 1000, 3000 up to 59000, then 2000 up to 60000. The 30th place holds
  // 59000, while the median of the sorted values is 30000.
  for (long i = 1; i <= count; i += 2) values.push_back(i * 1000);
  for (long i = 2; i <= count; i += 2) values.push_back(i * 1000);
  return values;
}

// The rank is the share of the count, rounded up and counted from one in sorted order. The median
// of three is rank 2 (1.5 rounded up), and p99 of sixty is rank 60 (59.4 rounded up).
TEST(WatchTallyTest, SummarySpreadsByTheNearestRank) {
  struct Row {
    std::string name;
    std::vector<long> latencies;
    std::string latencyLine;
  };
  const Row rows[] = {
      {"no sample", {}, "none"},
      {"one sample is every figure", {1234}, "min 1.234, median 1.234, p99 1.234, max 1.234 ms"},
      {"of two, the median is the lower", {2000, 1000}, "min 1.000, median 1.000, p99 2.000, max 2.000 ms"},
      {"of three, the middle one", {9, 3000, 7}, "min 0.007, median 0.009, p99 3.000, max 3.000 ms"},
      {"of sixty, p99 is the 60th: the rank rounds up", Shuffled(60),
       "min 1.000, median 30.000, p99 60.000, max 60.000 ms"},
      {"of a hundred, p99 is the 99th", Shuffled(100), "min 1.000, median 50.000, p99 99.000, max 100.000 ms"},
      {"of a thousand, p99 is the 990th", Shuffled(1000), "min 1.000, median 500.000, p99 990.000, max 1000.000 ms"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WatchTally tally;
    // Only the latencies are filled. The counts stay at zero and the lateness reads "none" in
    // every row, so the counts must come from their own fields and not from the number of
    // latencies.
    tally.latencies = Micros(row.latencies);
    std::ostringstream err;
    PrintSummary(tally, err);
    EXPECT_EQ(err.str(),
              "quendal-cli: watch: 0 samples, 0 changes, 0 failures, 0 missed slots\n"
              "quendal-cli: latency: " +
                  row.latencyLine +
                  "\n"
                  "quendal-cli: started late by: none\n");
  }
}

// The four counts differ, and so do the two sets of durations, so a figure printed in the wrong
// place fails the comparison.
TEST(WatchTallyTest, SummaryNamesEachCountAndKeepsLatencyAndLatenessApart) {
  WatchTally tally;
  tally.samples = 7;
  tally.changes = 2;
  tally.failures = 3;
  tally.missed = 11;
  tally.latencies = Micros({500, 1500});
  tally.lateness = Micros({40, 10, 20});
  std::ostringstream err;
  PrintSummary(tally, err);
  EXPECT_EQ(err.str(),
            "quendal-cli: watch: 7 samples, 2 changes, 3 failures, 11 missed slots\n"
            "quendal-cli: latency: min 0.500, median 0.500, p99 1.500, max 1.500 ms\n"
            "quendal-cli: started late by: min 0.010, median 0.020, p99 0.040, max 0.040 ms\n");
}

// One of a thing is said in the singular, none and more in the plural.
TEST(WatchTallyTest, CountsAgreeWithTheirNumber) {
  struct Row {
    unsigned long count;
    std::string line;
  };
  const Row rows[] = {
      {0, "quendal-cli: watch: 0 samples, 0 changes, 0 failures, 0 missed slots\n"},
      {1, "quendal-cli: watch: 1 sample, 1 change, 1 failure, 1 missed slot\n"},
      {2, "quendal-cli: watch: 2 samples, 2 changes, 2 failures, 2 missed slots\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    WatchTally tally;
    tally.samples = tally.changes = tally.failures = tally.missed = row.count;
    std::ostringstream err;
    PrintSummary(tally, err);
    // Only the first line is compared, with its line break. Without a line break in the output,
    // npos + 1 wraps to 0 and the empty string matches no row.
    EXPECT_EQ(err.str().substr(0, err.str().find('\n') + 1), row.line);
  }
}

}  // namespace
