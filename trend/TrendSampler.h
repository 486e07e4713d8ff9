// Samples the variables on a thread of its own, on the watch's schedule (slots one interval
// apart, missed slots counted and not made up, the back-off while the devices cannot be
// reached), and hands every round to a callback on that thread. The reader is made there too.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RoundReader.h"
#include "SampleRound.h"

namespace trend {

class TrendSampler {
 public:
  using Deliver = std::function<void(SampleRound)>;

  // Starts sampling at once. interval must be positive. variables are those the reader reads, in
  // its order: a round that throws is delivered as every one of them failed.
  TrendSampler(RoundReaderFactory makeReader, std::chrono::microseconds interval, Deliver deliver,
               std::vector<const config::VariableDefinition*> variables = {});
  // Stops after the round in progress, if any, and waits for it.
  ~TrendSampler();
  TrendSampler(const TrendSampler&) = delete;
  TrendSampler& operator=(const TrendSampler&) = delete;

 private:
  void Run(RoundReaderFactory makeReader);
  std::vector<VariableReading> ReadGuarded(const RoundReaderFactory& makeReader, std::unique_ptr<RoundReader>& reader);
  std::vector<VariableReading> FailedRound(const std::string& reason) const;

  std::chrono::microseconds m_interval;
  Deliver m_deliver;
  std::vector<const config::VariableDefinition*> m_variables;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace trend
