/*
 * Formats the outcome of one exchange with a raw address as a line of text, csv or jsonl. ResultOf
 * gives the value both as text and as JSON.
 */
#include "SampleLine.h"

#include <nlohmann/json.hpp>

#include "CsvField.h"
#include "JsonLine.h"
#include "Milliseconds.h"
#include "OutcomeText.h"
#include "Printable.h"

namespace cli {

void PrintSample(const CliOptions& options, const std::string& time, const plant::TransferOutcome& outcome,
                 std::chrono::microseconds latency, std::ostream& out, std::ostream& err) {
  const bool ok = outcome.Ok();
  const std::string& status = outcome.status;
  const std::string& reason = outcome.reason;
  const ReadResult result = ResultOf(outcome);
  switch (options.format) {
    case CliFormat::kText:
      if (ok) {
        out << time << "  " << text::Printable(result.printed) << "  " << Milliseconds(latency) << " ms\n";
      } else {
        err << time << "  " << FailureText(outcome) << "  " << Milliseconds(latency) << " ms\n";
      }
      break;
    case CliFormat::kCsv:
      // A failure leaves the value field empty but keeps its comma, so the row still has the five
      // fields of the header that RunWatch prints.
      out << time << "," << CsvField(ok ? result.printed : "") << "," << Milliseconds(latency) << ","
          << CsvField(status) << "," << CsvField(reason) << "\n";
      break;
    case CliFormat::kJsonl: {
      // Dividing by 1000.0 keeps the fraction: 1234 microseconds become 1.234, where an integer
      // division would give 1.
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
