// The sampler runs its reader on a thread of its own, on the watch's schedule, and stops at once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "TrendSampler.h"
#include "TrendTypes.h"

namespace {

using namespace std::chrono_literals;

// Rounds as the sampler delivers them, waited for with a bound.
class Deliveries {
 public:
  void Add(trend::SampleRound round) {
    std::lock_guard lock(m_mutex);
    m_rounds.push_back(std::move(round));
    m_threads.push_back(std::this_thread::get_id());
    // The rounds' own times are the wall clock's, which may be set meanwhile.
    m_times.push_back(std::chrono::steady_clock::now());
    m_arrived.notify_all();
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, 5s, [&] { return m_rounds.size() >= count; });
  }
  std::vector<trend::SampleRound> Rounds() {
    std::lock_guard lock(m_mutex);
    return m_rounds;
  }
  std::vector<std::chrono::steady_clock::time_point> Times() {
    std::lock_guard lock(m_mutex);
    return m_times;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard lock(m_mutex);
    return m_threads;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<trend::SampleRound> m_rounds;
  std::vector<std::thread::id> m_threads;
  std::vector<std::chrono::steady_clock::time_point> m_times;
};

class FakeReader : public trend::RoundReader {
 public:
  FakeReader(const config::VariableDefinition* variable, HRESULT hr, std::thread::id* madeOn, std::thread::id* readOn)
      : m_variable(variable), m_hr(hr), m_readOn(readOn) {
    *madeOn = std::this_thread::get_id();
  }
  std::vector<trend::VariableReading> ReadRound() override {
    *m_readOn = std::this_thread::get_id();
    trend::VariableReading reading;
    reading.variable = m_variable;
    reading.hr = m_hr;
    if (m_hr == S_OK) {
      reading.value = {variables::ValueKind::kInteger, std::to_string(++m_reads)};
    } else {
      reading.status = "failed";
      // The plant's links say so when nothing could be sent, whatever the status.
      reading.unreachable = m_hr != E_REQUEST_FAILED;
    }
    return {reading};
  }

 private:
  const config::VariableDefinition* m_variable;
  HRESULT m_hr;
  std::thread::id* m_readOn;
  int m_reads = 0;
};

TEST(TrendSamplerTest, ReadsOnItsOwnThreadOneRoundASlot) {
  const config::VariableDefinition value = trendtest::Variable("Value", trendtest::kIntType);
  Deliveries deliveries;
  std::thread::id madeOn;
  std::thread::id readOn;
  {
    trend::TrendSampler sampler([&] { return std::make_unique<FakeReader>(&value, S_OK, &madeOn, &readOn); }, 10ms,
                                [&](trend::SampleRound round) { deliveries.Add(std::move(round)); });
    ASSERT_TRUE(deliveries.WaitFor(5));
  }
  const auto rounds = deliveries.Rounds();
  EXPECT_NE(madeOn, std::this_thread::get_id());
  EXPECT_EQ(readOn, madeOn);
  for (std::thread::id id : deliveries.Threads()) EXPECT_EQ(id, madeOn);
  // The slots are 10 ms apart; only the first round may have started late on its slot.
  const auto times = deliveries.Times();
  EXPECT_GE(times.back() - times.front(), 10ms * (times.size() - 1) - 5ms);
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    ASSERT_EQ(rounds[i].outcomes.size(), 1u);
    EXPECT_EQ(rounds[i].outcomes[0].value.text, std::to_string(i + 1));
  }
}

// A round in which nothing got through waits out the watch's back-off: the slots within it
// are counted as missed, never run.
TEST(TrendSamplerTest, BacksOffWhileNothingGetsThrough) {
  const config::VariableDefinition value = trendtest::Variable("Value", trendtest::kIntType);
  // A failed exchange, and a device that could not be reached at all.
  for (HRESULT hr : {E_REQUEST_FAILED, E_FAIL}) {
    Deliveries deliveries;
    std::thread::id madeOn;
    std::thread::id readOn;
    {
      trend::TrendSampler sampler([&] { return std::make_unique<FakeReader>(&value, hr, &madeOn, &readOn); }, 10ms,
                                  [&](trend::SampleRound round) { deliveries.Add(std::move(round)); });
      ASSERT_TRUE(deliveries.WaitFor(2));
    }
    const auto rounds = deliveries.Rounds();
    EXPECT_GE(rounds[0].missed, 9u) << hr;  // 100 ms of 10 ms slots
    const auto times = deliveries.Times();
    EXPECT_GE(times[1] - times[0], 100ms) << hr;
  }
}

// Whatever the reader or its making throws, the round fails with why, and the sampler goes on.
class ThrowingReader : public trend::RoundReader {
 public:
  std::vector<trend::VariableReading> ReadRound() override {
    if (++m_reads % 2 == 1) throw std::logic_error("a codec's own fault");
    throw 42;
  }

 private:
  int m_reads = 0;
};

TEST(TrendSamplerTest, ARoundThatThrowsFailsEveryVariable) {
  const config::VariableDefinition first = trendtest::Variable("First", trendtest::kIntType);
  const config::VariableDefinition second = trendtest::Variable("Second", trendtest::kIntType);
  const std::vector<const config::VariableDefinition*> variables{&first, &second};
  struct Case {
    const char* what;
    trend::RoundReaderFactory make;
    std::vector<std::string> reasons;
  };
  const std::vector<Case> cases{
      {"reading", [] { return std::make_unique<ThrowingReader>(); }, {"a codec's own fault", "an unknown exception"}},
      {"making",
       []() -> std::unique_ptr<trend::RoundReader> { throw std::bad_alloc(); },
       {std::bad_alloc().what(), std::bad_alloc().what()}},
  };
  for (const Case& c : cases) {
    Deliveries deliveries;
    {
      trend::TrendSampler sampler(
          c.make, 1ms, [&](trend::SampleRound round) { deliveries.Add(std::move(round)); }, variables);
      ASSERT_TRUE(deliveries.WaitFor(2)) << c.what;
    }
    const auto rounds = deliveries.Rounds();
    for (std::size_t r = 0; r < 2; ++r) {
      ASSERT_EQ(rounds[r].outcomes.size(), 2u) << c.what;
      EXPECT_EQ(trend::Failures(rounds[r]), 2u) << c.what;
      for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rounds[r].outcomes[i].variable, variables[i]) << c.what;
        EXPECT_NE(rounds[r].outcomes[i].hr, S_OK) << c.what;
        EXPECT_EQ(rounds[r].outcomes[i].reason, c.reasons[r]) << c.what;
      }
    }
  }
}

// Stopping does not wait for the next slot, however far off it is.
TEST(TrendSamplerTest, StopsWithoutWaitingForTheNextSlot) {
  const config::VariableDefinition value = trendtest::Variable("Value", trendtest::kIntType);
  Deliveries deliveries;
  std::thread::id madeOn;
  std::thread::id readOn;
  const auto began = std::chrono::steady_clock::now();
  {
    trend::TrendSampler sampler([&] { return std::make_unique<FakeReader>(&value, S_OK, &madeOn, &readOn); }, 1h,
                                [&](trend::SampleRound round) { deliveries.Add(std::move(round)); });
    ASSERT_TRUE(deliveries.WaitFor(1));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
  EXPECT_EQ(deliveries.Rounds().size(), 1u);
}

TEST(TrendSamplerTest, RefusesAnIntervalOfNoTime) {
  EXPECT_THROW(
      trend::TrendSampler([] { return std::unique_ptr<trend::RoundReader>(); }, 0ms, [](trend::SampleRound) {}),
      std::invalid_argument);
}

}  // namespace
