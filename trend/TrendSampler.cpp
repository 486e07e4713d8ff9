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

TrendSampler::TrendSampler(RoundReaderFactory makeReader, std::chrono::microseconds interval, Deliver deliver,
                           std::vector<const config::VariableDefinition*> variables)
    : m_interval(interval), m_deliver(std::move(deliver)), m_variables(std::move(variables)) {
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
  std::unique_ptr<RoundReader> reader;
  cli::WatchSchedule schedule(cli::WatchSchedule::Clock::now(), m_interval);
  for (;;) {
    {
      std::unique_lock lock(m_mutex);
      if (m_wake.wait_until(lock, schedule.NextStart(), [this] { return m_stopping; })) return;
    }
    SampleRound round;
    round.began = std::chrono::system_clock::now();
    round.outcomes = ReadGuarded(makeReader, reader);
    round.missed = schedule.Advance(cli::WatchSchedule::Clock::now(), Outcome(round.outcomes));
    m_deliver(std::move(round));
  }
}

// Nothing thrown on this thread may end the process: the round fails, the window shows a gap
// and why, and a reader that could not be made is made again at the next slot.
std::vector<VariableReading> TrendSampler::ReadGuarded(const RoundReaderFactory& makeReader,
                                                       std::unique_ptr<RoundReader>& reader) {
  try {
    if (!reader) reader = makeReader();
    if (!reader) return FailedRound("no reader was made");
    return reader->ReadRound();
  } catch (const std::exception& e) {
    return FailedRound(e.what());
  } catch (...) {
    return FailedRound("an unknown exception");
  }
}

std::vector<VariableReading> TrendSampler::FailedRound(const std::string& reason) const {
  std::vector<VariableReading> outcomes(m_variables.size());
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    outcomes[i].variable = m_variables[i];
    outcomes[i].hr = E_FAIL;
    outcomes[i].status = "E_FAIL (0x80004005)";
    outcomes[i].reason = reason;
  }
  return outcomes;
}

}  // namespace trend
