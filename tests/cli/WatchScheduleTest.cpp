// The watch's schedule played with made-up time points: when each sample is due, how late it
// started, how many slots it passed over, and how long it waits while the device is away.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "WatchSchedule.h"

namespace {

using cli::SampleOutcome;
using cli::WatchSchedule;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using TimePoint = WatchSchedule::Clock::time_point;

// A start far from the clock's zero, so that arithmetic relative to zero would show.
const TimePoint kStart = TimePoint{} + std::chrono::hours(1000);

// One sample: it begins this long after its slot and takes this long, and comes to outcome.
struct Sample {
  microseconds lateBy;
  microseconds takes;
  SampleOutcome outcome;
};

// What the schedule said after each sample: the slots passed over, and when the next sample
// is due, counted from the start.
struct Step {
  unsigned long missed;
  microseconds nextFromStart;
};

struct Case {
  std::string name;
  milliseconds interval;
  std::vector<Sample> samples;
  std::vector<Step> steps;
};

constexpr SampleOutcome kAnswered = SampleOutcome::kAnswered;
constexpr SampleOutcome kUnreachable = SampleOutcome::kUnreachable;
constexpr SampleOutcome kFailed = SampleOutcome::kFailed;

microseconds Ms(long ms) { return milliseconds(ms); }
microseconds Us(long us) { return microseconds(us); }

TEST(WatchScheduleTest, SamplesKeepToTheirSlots) {
  const Case cases[] = {
      {"on time, each slot one interval after the last",
       milliseconds(100),
       {{Us(0), Ms(5), kAnswered}, {Us(300), Ms(5), kAnswered}, {Us(0), Ms(99), kAnswered}},
       {{0, Ms(100)}, {0, Ms(200)}, {0, Ms(300)}}},
      {"an answer that ends exactly on the next slot passes none",
       milliseconds(100),
       {{Us(0), Ms(100), kAnswered}},
       {{0, Ms(100)}}},
      {"an answer one microsecond past the next slot passes it",
       milliseconds(100),
       {{Us(0), Ms(100) + Us(1), kAnswered}},
       {{1, Ms(200)}}},
      {"a slow answer passes several slots, and the schedule does not shift",
       milliseconds(100),
       {{Us(0), Ms(350), kAnswered}, {Ms(10), Ms(5), kAnswered}},
       {{3, Ms(400)}, {0, Ms(500)}}},
      {"a late start and an answer that together pass the next slot miss it",
       milliseconds(100),
       {{Ms(60), Ms(60), kAnswered}},
       {{1, Ms(200)}}},
      {"a fault the service answered waits for no back-off",
       milliseconds(20),
       {{Us(0), Ms(1), kFailed}, {Us(0), Ms(1), kFailed}},
       {{0, Ms(20)}, {0, Ms(40)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.samples.size(), c.steps.size());
    WatchSchedule schedule(kStart, c.interval);
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      SCOPED_TRACE("sample " + std::to_string(i));
      const TimePoint began = schedule.NextStart() + c.samples[i].lateBy;
      EXPECT_EQ(schedule.Lateness(began), c.samples[i].lateBy);
      EXPECT_EQ(schedule.Advance(began + c.samples[i].takes, c.samples[i].outcome), c.steps[i].missed);
      EXPECT_EQ(schedule.NextStart() - kStart, c.steps[i].nextFromStart);
    }
  }
}

// A device that cannot be reached, sampled every 10 ms and answering at once: the back-off
// after each failure in a row, and when the next attempt comes.
TEST(WatchScheduleTest, BackOffDoublesToItsCapAndStartsOverOnAnAnswer) {
  struct Row {
    SampleOutcome outcome;
    milliseconds backOffBefore;  // BackOff() as the sample ends
    unsigned long missed;
    microseconds next;  // from the start
  };
  // Each attempt ends 1 ms after its slot; the back-off counts from there, and the next slot
  // is the first at or after its end. The slots in between are missed.
  const Row rows[] = {
      {kUnreachable, milliseconds(100), 10, Ms(110)},  // 1 + 100 = 101 ms: slots 1 to 10 passed over
      {kUnreachable, milliseconds(200), 20, Ms(320)},  // 111 + 200
      {kUnreachable, milliseconds(400), 40, Ms(730)},  // 321 + 400
      {kUnreachable, milliseconds(800), 80, Ms(1540)},
      {kUnreachable, milliseconds(1600), 160, Ms(3150)},
      {kUnreachable, milliseconds(2000), 200, Ms(5160)},  // 3200 capped at 2000
      {kUnreachable, milliseconds(2000), 200, Ms(7170)},
      {kFailed, milliseconds(2000), 0, Ms(7180)},  // neither backs off nor starts over
      {kUnreachable, milliseconds(2000), 200, Ms(9190)},
      {kAnswered, milliseconds(2000), 0, Ms(9200)},
      {kUnreachable, milliseconds(100), 10, Ms(9310)},
  };
  WatchSchedule schedule(kStart, milliseconds(10));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(schedule.BackOff(), rows[i].backOffBefore);
    EXPECT_EQ(schedule.Advance(schedule.NextStart() + Ms(1), rows[i].outcome), rows[i].missed);
    EXPECT_EQ(schedule.NextStart() - kStart, rows[i].next);
  }
}

// Many failures in a row stay at the cap rather than overflow the doubling.
TEST(WatchScheduleTest, BackOffStaysAtItsCapThroughALongOutage) {
  WatchSchedule schedule(kStart, milliseconds(1000));
  for (int i = 0; i < 200; ++i) schedule.Advance(schedule.NextStart(), kUnreachable);
  EXPECT_EQ(schedule.BackOff(), milliseconds(2000));
  const TimePoint due = schedule.NextStart();
  EXPECT_EQ(schedule.Advance(due, kUnreachable), 1u);
  EXPECT_EQ(schedule.NextStart() - due, milliseconds(2000));
}

}  // namespace
