#include "WatchCommand.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CliClient.h"
#include "ComSupport.h"
#include "ExitCodes.h"
#include "FailureReason.h"
#include "JsonLine.h"
#include "WatchSchedule.h"

namespace cli {
namespace {

using Clock = WatchSchedule::Clock;
using Micros = std::chrono::microseconds;

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

// The sleep is cut in pieces so that Ctrl-C ends a long interval at once.
constexpr std::chrono::milliseconds kWakeUp{50};

// The local wall-clock time, ISO-8601 with milliseconds and the offset from UTC.
std::string LocalTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  char zone[8];
  std::strftime(zone, sizeof zone, "%z", &local);  // +hhmm
  char text[48];
  std::snprintf(text, sizeof text, "%s.%03d%.3s:%s", date, static_cast<int>(ms < 0 ? ms + 1000 : ms), zone, zone + 3);
  return text;
}

std::string Milliseconds(Micros d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(d.count()) / 1000.0);
  return text;
}

// A field of RFC 4180: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The value at fraction (0 to 1) of sorted, by the nearest rank.
Micros Rank(const std::vector<Micros>& sorted, double fraction) {
  if (sorted.empty()) return Micros{0};
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()) + 0.999999);
  return sorted[std::clamp<std::size_t>(at, 1, sorted.size()) - 1];
}

std::string Spread(std::vector<Micros> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return "none";
  return "min " + Milliseconds(values.front()) + ", median " + Milliseconds(Rank(values, 0.5)) + ", p99 " +
         Milliseconds(Rank(values, 0.99)) + ", max " + Milliseconds(values.back()) + " ms";
}

struct Tally {
  unsigned long samples = 0;
  unsigned long changes = 0;
  unsigned long failures = 0;
  unsigned long missed = 0;
  std::vector<Micros> latencies;  // of every exchange, failed ones too
  std::vector<Micros> lateness;   // how long after its slot each sample started
};

// Prints one sample in the chosen format: a success (no status) on out, a failure in text form
// on err.
void PrintSample(const CliOptions& o, const std::string& time, const std::string& status, const ReadResult& result,
                 const std::string& reason, Micros latency, std::ostream& out, std::ostream& err) {
  const bool ok = status.empty();
  switch (o.format) {
    case CliFormat::kText:
      if (ok) {
        out << time << "  " << result.printed << "  " << Milliseconds(latency) << " ms\n";
      } else {
        err << time << "  " << status << (reason.empty() ? "" : ": " + reason) << "  " << Milliseconds(latency)
            << " ms\n";
      }
      break;
    case CliFormat::kCsv:
      out << time << "," << CsvField(ok ? result.printed : "") << "," << Milliseconds(latency) << ","
          << CsvField(status) << "," << CsvField(reason) << "\n";
      break;
    case CliFormat::kJsonl: {
      nlohmann::json record = {{"time", time}, {"latency_ms", static_cast<double>(latency.count()) / 1000.0}};
      if (ok) {
        record["value"] = result.json;
      } else {
        record["status"] = status;
        record["reason"] = reason;
      }
      out << JsonLine(record) << "\n";
      break;
    }
  }
  // A line is for whoever follows the watch as it goes, not only at the end.
  out.flush();
  err.flush();
}

void PrintSummary(const Tally& t, std::ostream& err) {
  err << "quendal-cli: watch: " << t.samples << " samples, " << t.changes << " changes, " << t.failures << " failures, "
      << t.missed << " missed slots\n"
      << "quendal-cli: latency: " << Spread(t.latencies) << "\n"
      << "quendal-cli: start after slot: " << Spread(t.lateness) << "\n";
}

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
  if (options.insecure) err << "quendal-cli: warning: --insecure: certificate and host-name checks are off\n";
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);

  Tally tally;
  try {
    CSyncClient client;
    if (!ConnectClient(client, options, err)) return kExitFailed;
    if (options.format == CliFormat::kCsv) out << "time,value,latency_ms,status,reason\n";

    WatchSchedule schedule(Clock::now(), std::chrono::milliseconds(options.intervalMs));
    std::optional<std::string> lastPrinted;
    std::optional<std::string> lastValue;
    while (!g_interrupted && (options.count == 0 || tally.samples < options.count)) {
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
        PrintSample(options, time, StatusText(hr), result, FailureReason(client, hr), latency, out, err);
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
