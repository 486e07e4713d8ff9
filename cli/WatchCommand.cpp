#include "WatchCommand.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "CliClient.h"
#include "ComSupport.h"
#include "ExitCodes.h"
#include "FailureReason.h"
#include "SampleLine.h"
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

// A sample that came back, a value or a short one, shows the device reachable again; only a
// failed exchange says it may be gone.
SampleOutcome Outcome(HRESULT hr) {
  if (hr == S_OK) return SampleOutcome::kAnswered;
  return hr == E_REQUEST_FAILED ? SampleOutcome::kUnreachable : SampleOutcome::kFailed;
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

int RunWatch(const CliOptions& options, std::ostream& out, std::ostream& err) {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);

  WatchTally tally;
  try {
    client::CSyncClient client;
    if (!ConnectClient(client, options, err)) return kExitFailed;
    if (options.format == CliFormat::kCsv) out << "time,value,latency_ms,status,reason\n";

    WatchSchedule schedule(Clock::now(), std::chrono::milliseconds(options.intervalMs));
    std::optional<std::string> lastPrinted;
    std::optional<std::string> lastValue;
    // Output that can no longer be written ends the watch: main reports it.
    while (!g_interrupted && out.good() && (options.count == 0 || tally.samples < options.count)) {
      if (!SleepUntil(schedule.NextStart())) break;
      const Clock::time_point began = Clock::now();
      const std::string time = LocalTime(std::chrono::system_clock::now());
      ReadResult result;
      const HRESULT hr = ReadValue(client, options, result);
      const Clock::time_point ended = Clock::now();
      WriteTrace(client, options, err);

      const auto latency = std::chrono::duration_cast<Micros>(ended - began);
      ++tally.samples;
      tally.latencies.push_back(latency);
      tally.lateness.push_back(schedule.Lateness(began));
      if (hr == S_OK && result.shortfall.empty()) {
        if (lastValue && *lastValue != result.printed) ++tally.changes;
        lastValue = result.printed;
        if (!options.changesOnly || lastPrinted != result.printed) {
          PrintSample(options, time, "", result, "", latency, out, err);
          lastPrinted = result.printed;
        }
      } else if (hr == S_OK) {
        // A bytes sample shorter than its length fails as a read does.
        ++tally.failures;
        PrintSample(options, time, "short read", result, result.shortfall, latency, out, err);
      } else {
        ++tally.failures;
        PrintSample(options, time, StatusText(hr), result, client::FailureReason(client, hr), latency, out, err);
      }
      tally.missed += schedule.Advance(ended, Outcome(hr));
    }
  } catch (const _com_error& e) {
    err << "quendal-cli: watch failed: " << e.ErrorMessage() << "\n";
    ++tally.failures;
  } catch (const std::exception& e) {
    err << "quendal-cli: watch failed: " << e.what() << "\n";
    ++tally.failures;
  }
  PrintSummary(tally, err);
  return tally.failures == 0 ? kExitOk : kExitFailed;
}

}  // namespace cli
