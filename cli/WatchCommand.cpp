#include "WatchCommand.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ExitCodes.h"
#include "OutcomeText.h"
#include "PlantReader.h"
#include "SampleLine.h"
#include "TransferCommand.h"
#include "WatchSamples.h"
#include "WatchSchedule.h"
#include "WatchTally.h"

namespace cli {
namespace {

using Clock = WatchSchedule::Clock;
using Micros = std::chrono::microseconds;

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

// The sleep is cut in pieces so that Ctrl-C ends a long interval at once.
constexpr std::chrono::milliseconds kWakeUp{50};

// A sample of which something came back, a value or a short one, shows the devices reachable;
// only a sample whose every exchange failed says they may be gone.
SampleOutcome Outcome(const std::vector<plant::TransferOutcome>& outcomes) {
  bool failed = false;
  for (const plant::TransferOutcome& outcome : outcomes) {
    if (outcome.hr == S_OK) return SampleOutcome::kAnswered;
    if (!outcome.unreachable && outcome.hr != E_REQUEST_FAILED) failed = true;
  }
  return failed ? SampleOutcome::kFailed : SampleOutcome::kUnreachable;
}

// The values of a sample, to tell a change; nullopt when any failed.
std::optional<std::vector<std::string>> Values(const std::vector<plant::TransferOutcome>& outcomes) {
  std::vector<std::string> values;
  for (const plant::TransferOutcome& outcome : outcomes) {
    if (!outcome.Ok()) return std::nullopt;
    values.push_back(outcome.value.text);
  }
  return values;
}

// Sleeps until when, or returns false as soon as Ctrl-C has come.
bool SleepUntil(Clock::time_point when) {
  while (!g_interrupted) {
    const Clock::time_point now = Clock::now();
    if (now >= when) return true;
    std::this_thread::sleep_until(std::min(when, now + kWakeUp));
  }
  return false;
}

}  // namespace

int RunWatch(const CliOptions& options, const config::Settings& settings, const SelectedVariables& selected,
             std::ostream& out, std::ostream& err) {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);

  WatchTally tally;
  try {
    plant::PlantReader reader(settings, selected.list, LinkOptionsOf(options));
    WatchSchedule schedule(Clock::now(), std::chrono::milliseconds(options.intervalMs));
    std::optional<std::vector<std::string>> lastPrinted;
    std::optional<std::vector<std::string>> lastValues;
    // Output that can no longer be written ends the watch: main reports it.
    while (!g_interrupted && out.good() && (options.count == 0 || tally.samples < options.count)) {
      if (!SleepUntil(schedule.NextStart())) break;
      const Clock::time_point began = Clock::now();
      const std::string time = LocalTime(std::chrono::system_clock::now());
      const std::vector<plant::TransferOutcome> outcomes = reader.ReadRound();
      const Clock::time_point ended = Clock::now();
      err << reader.TakeTrace();
      for (const plant::TransferOutcome& outcome : outcomes) PrintRetries(selected, outcome, err);
      if (tally.samples == 0 && options.format == CliFormat::kCsv) {
        if (selected.named) {
          PrintSampleHeader(selected, out);
        } else {
          out << "time,value,latency_ms,status,reason\n";
        }
      }

      const auto latency = std::chrono::duration_cast<Micros>(ended - began);
      ++tally.samples;
      tally.lateness.push_back(schedule.Lateness(began));
      const std::optional<std::vector<std::string>> values = Values(outcomes);
      if (values) {
        tally.latencies.push_back(latency);
        if (lastValues && *lastValues != *values) ++tally.changes;
        lastValues = values;
      } else {
        ++tally.failures;
      }
      if (!values || !options.changesOnly || lastPrinted != values) {
        if (selected.named) {
          PrintNamedSample(options, selected, time, outcomes, latency, out, err);
        } else {
          PrintSample(options, time, outcomes.front(), latency, out, err);
        }
        if (values) lastPrinted = values;
      }
      tally.missed += schedule.Advance(ended, Outcome(outcomes));
    }
  } catch (const std::exception& e) {
    err << "quendal-cli: watch failed: " << e.what() << "\n";
    ++tally.failures;
  }
  PrintSummary(tally, err);
  return tally.failures == 0 ? kExitOk : kExitFailed;
}

}  // namespace cli
