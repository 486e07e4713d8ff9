/*
 * Prints one round of a watch over named variables, where some may have failed while others gave a
 * value. Each format goes through the outcomes once and separates the two kinds. outcomes[i] must
 * belong to selected.list[i], since the names are taken from the list.
 */
#include "WatchSamples.h"

#include <nlohmann/json.hpp>

#include "CsvField.h"
#include "JsonLine.h"
#include "Milliseconds.h"
#include "OutcomeText.h"
#include "Printable.h"

namespace cli {

void PrintSampleHeader(const SelectedVariables& selected, std::ostream& out) {
  out << "time";
  for (const config::VariableDefinition* variable : selected.list) out << "," << CsvField(variable->name);
  out << ",latency_ms,status,reason\n";
}

void PrintNamedSample(const CliOptions& options, const SelectedVariables& selected, const std::string& time,
                      const std::vector<plant::TransferOutcome>& outcomes, std::chrono::microseconds latency,
                      std::ostream& out, std::ostream& err) {
  switch (options.format) {
    case CliFormat::kText: {
      std::string values;
      for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const std::string& name = selected.list[i]->name;
        if (outcomes[i].Ok()) {
          values += "  " + name + "=" + text::Printable(outcomes[i].value.text);
        } else {
          // The latency is that of the whole round, so each failure and the line of values show
          // the same figure.
          err << time << "  " << name << ": " << FailureText(outcomes[i]) << "  " << Milliseconds(latency) << " ms\n";
        }
      }
      // When every variable failed there is nothing to show, and out gets no line for this sample.
      if (!values.empty()) out << time << values << "  " << Milliseconds(latency) << " ms\n";
      break;
    }
    case CliFormat::kCsv: {
      std::string status, reason;
      out << time;
      for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const plant::TransferOutcome& outcome = outcomes[i];
        // A failed variable still gets its comma, which keeps later values under their own names:
        // with three variables a row has seven fields.
        out << "," << CsvField(outcome.Ok() ? outcome.value.text : "");
        if (outcome.Ok()) continue;
        const std::string name = selected.list[i]->name + ": ";
        // The separator goes in only before the second and later failures, so failures of A and B
        // read "A: ...; B: ...".
        status += (status.empty() ? "" : "; ") + name + outcome.status;
        reason += (reason.empty() ? "" : "; ") + name + outcome.reason;
      }
      out << "," << Milliseconds(latency) << "," << CsvField(status) << "," << CsvField(reason) << "\n";
      break;
    }
    case CliFormat::kJsonl: {
      // Made an object explicitly, so that a sample without a single value prints {} and not null.
      nlohmann::json values = nlohmann::json::object();
      nlohmann::json failures = nlohmann::json::object();
      for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const std::string& name = selected.list[i]->name;
        if (outcomes[i].Ok()) {
          values[name] = ValueJson(outcomes[i].value);
        } else {
          failures[name] = {{"status", outcomes[i].status}, {"reason", outcomes[i].reason}};
        }
      }
      nlohmann::json record = {
          {"time", time}, {"latency_ms", static_cast<double>(latency.count()) / 1000.0}, {"values", values}};
      if (!failures.empty()) record["failures"] = failures;
      out << JsonLine(record) << "\n";
      break;
    }
  }
  // A text sample may have written to out, to err or to both, so both are flushed for whoever
  // follows the watch live.
  out.flush();
  err.flush();
}

}  // namespace cli
