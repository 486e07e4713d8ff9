#include "SampleLine.h"

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "JsonLine.h"
#include "Milliseconds.h"
#include "OutcomeText.h"

namespace cli {
namespace {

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

}  // namespace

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

void PrintSample(const CliOptions& options, const std::string& time, const plant::TransferOutcome& outcome,
                 std::chrono::microseconds latency, std::ostream& out, std::ostream& err) {
  const bool ok = outcome.Ok();
  const std::string& status = outcome.status;
  const std::string& reason = outcome.reason;
  const ReadResult result = ResultOf(outcome);
  switch (options.format) {
    case CliFormat::kText:
      if (ok) {
        out << time << "  " << result.printed << "  " << Milliseconds(latency) << " ms\n";
      } else {
        err << time << "  " << FailureText(outcome) << "  " << Milliseconds(latency) << " ms\n";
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

}  // namespace cli
