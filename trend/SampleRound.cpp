/*
 * Turns one finished round into the sample the history stores, and counts its failures. ToSample
 * pairs outcome i with column i, so both lists must hold the same variables in the same order; the
 * column's own index then picks the number or text slot. A failed variable leaves its slot as it
 * was made and adds to the joined status and reason instead.
 */
#include "SampleRound.h"

#include <algorithm>
#include <stdexcept>

namespace trend {

Sample ToSample(const SampleRound& round, const std::vector<TrendColumn>& columns) {
  if (round.outcomes.size() != columns.size()) throw std::invalid_argument("a round of other variables");
  Sample sample;
  sample.timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(round.began.time_since_epoch()).count();
  // The slots are made first because column.column counts numbers and texts apart: number, text,
  // number needs two number slots and one text slot.
  for (const TrendColumn& column : columns) {
    if (column.plotted) {
      sample.numbers.emplace_back();
    } else {
      sample.texts.emplace_back();
      sample.textRead.push_back(false);
    }
  }
  std::chrono::microseconds slowest{0};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const VariableReading& outcome = round.outcomes[i];
    const TrendColumn& column = columns[i];
    slowest = std::max(slowest, outcome.latency);
    if (outcome.Ok()) {
      if (column.plotted) {
        sample.numbers[column.column] = StoreNumber(outcome.value);
      } else {
        sample.texts[column.column] = outcome.value.text;
        sample.textRead[column.column] = true;
      }
      continue;
    }
    // As the watch's csv has them: each failed variable's name before its status and its reason.
    const std::string name = column.variable->name + ": ";
    sample.status += (sample.status.empty() ? "" : "; ") + name + outcome.status;
    sample.reason += (sample.reason.empty() ? "" : "; ") + name + outcome.reason;
  }
  // A latency beyond 32 bits of microseconds, about 71 minutes, stays at the maximum instead of
  // wrapping to a small one.
  sample.latencyUs = static_cast<std::uint32_t>(std::clamp<long long>(slowest.count(), 0, UINT32_MAX));
  return sample;
}

std::size_t Failures(const SampleRound& round) {
  return static_cast<std::size_t>(
      std::count_if(round.outcomes.begin(), round.outcomes.end(), [](const auto& outcome) { return !outcome.Ok(); }));
}

}  // namespace trend
