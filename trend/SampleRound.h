// One round of the sampler: every variable read once, at one slot of the schedule.
#pragma once

#include <chrono>
#include <vector>

#include "SampleRing.h"
#include "TrendColumns.h"
#include "VariableReading.h"

namespace trend {

struct SampleRound {
  std::chrono::system_clock::time_point began;
  std::vector<VariableReading> outcomes;  // in the order of the variables
  unsigned long missed = 0;               // the slots passed over before the next round
};

// The round as the history keeps it: a failed variable is missing (a gap); the status and the
// reason are those of the failed variables, each after its name, as the watch's csv has them:
// "Pressure: E_REQUEST_FAILED (0x80006000); Level: bad value".
Sample ToSample(const SampleRound& round, const std::vector<TrendColumn>& columns);

// How many of the round's variables failed.
std::size_t Failures(const SampleRound& round);

}  // namespace trend
