#include "TrendSampler.h"

#include <algorithm>
#include <stdexcept>

#include "ComTypes.h"
#include "WatchSchedule.h"

namespace trend {
namespace {

// A round that reached any device shows the plant there: the back-off is for a round in which
// every exchange failed to get through, as the watch's is for its one variable.
cli::SampleOutcome Outcome(const std::vector<VariableReading>& outcomes) {
  if (std::any_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.hr == S_OK; }))
    return cli::SampleOutcome::kAnswered;
  if (!outcomes.empty() && std::all_of(outcomes.begin(), outcomes.end(),
                                       [](const auto& o) { return o.unreachable || o.hr == E_REQUEST_FAILED; }))
    return cli::SampleOutcome::kUnreachable;
  return cli::SampleOutcome::kFailed;
}

}  // namespace

TrendSampler::TrendSampler(RoundReaderFactory makeReader, std::chrono::microseconds interval, Deliver deliver)
    : m_interval(interval), m_deliver(std::move(deliver)) {
  if (interval <= std::chrono::microseconds::zero()) throw std::invalid_argument("a sampling interval of no time");
  m_thread = std::thread(&TrendSampler::Run, this, std::move(makeReader));
}

TrendSampler::~TrendSampler() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void TrendSampler::Run(RoundReaderFactory makeReader) {
  const std::unique_ptr<RoundReader> reader = makeReader();
  cli::WatchSchedule schedule(cli::WatchSchedule::Clock::now(), m_interval);
  for (;;) {
    {
      std::unique_lock lock(m_mutex);
      if (m_wake.wait_until(lock, schedule.NextStart(), [this] { return m_stopping; })) return;
    }
    SampleRound round;
    round.began = std::chrono::system_clock::now();
    round.outcomes = reader->ReadRound();
    round.missed = schedule.Advance(cli::WatchSchedule::Clock::now(), Outcome(round.outcomes));
    m_deliver(std::move(round));
  }
}

}  // namespace trend
