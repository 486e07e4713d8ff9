/*
 * Runs one round of reads or writes through a PlantReader, then reports each variable's outcome
 * and turns the whole into an exit status. The index i ties together the selected list, the
 * outcomes and the values given in the options, so their order must stay the same. PrintRetries
 * and LinkOptionsOf also serve the watch command.
 */
#include "TransferCommand.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CsvField.h"
#include "ExitCodes.h"
#include "JsonLine.h"
#include "OutcomeText.h"
#include "PlantReader.h"
#include "Printable.h"

namespace cli {
namespace {

// Holds references only, so it must not outlive the arguments of RunTransfer.
struct Printer {
  const CliOptions& options;
  const config::Settings& settings;
  const SelectedVariables& selected;
  std::ostream& out;
  std::ostream& err;

  bool Read() const { return options.command == CliCommand::kRead; }

  // Also called for failures in csv and jsonl, so that err tells of them in every format. A write
  // that succeeded prints nothing here.
  void Text(std::size_t i, const plant::TransferOutcome& outcome) const {
    const config::VariableDefinition& variable = *selected.list[i];
    if (!outcome.Ok()) {
      err << "quendal-cli: " << (selected.named ? variable.name + ": " : "");
      // When the device was not reached, the reason already stands as a phrase of its own, and no
      // read or write took place that could be said to fail.
      if (!outcome.unreachable) err << (Read() ? "read" : "write") << " failed: ";
      err << FailureText(outcome) << "\n";
      return;
    }
    if (!Read()) return;
    // A single variable prints as the bare value; from two on, each line starts with its name and
    // an equals sign.
    if (selected.list.size() > 1) out << variable.name << "=";
    out << text::Printable(outcome.value.text) << "\n";
  }

  void Json(std::size_t i, const plant::TransferOutcome& outcome) const {
    const config::VariableDefinition& variable = *selected.list[i];
    // A raw address whose device could not be reached has no record: there is no variable.
    if (!selected.named && outcome.unreachable) return;
    nlohmann::json record = {{"address", AddressJson(variable, settings.Device(variable.device))},
                             {"type", std::string(variable.type->name)}};
    if (selected.named) record["name"] = variable.name;
    if (!outcome.Ok()) {
      record["status"] = outcome.status;
      record["reason"] = outcome.reason;
    } else if (Read()) {
      record["value"] = ValueJson(outcome.value);
    } else {
      // A write's record repeats the text given on the command line; nothing is read back from the
      // device.
      record["value"] = selected.named ? options.values[i] : options.rawText;
    }
    out << JsonLine(record) << "\n";
  }

  void Csv(std::size_t i, const plant::TransferOutcome& outcome) const {
    const config::VariableDefinition& variable = *selected.list[i];
    std::string value;
    if (outcome.Ok()) value = Read() ? outcome.value.text : (selected.named ? options.values[i] : options.rawText);
    out << CsvField(variable.name) << "," << CsvField(value) << "," << CsvField(outcome.status) << ","
        << CsvField(outcome.reason) << "\n";
  }
};

}  // namespace

void PrintRetries(const SelectedVariables& selected, const plant::TransferOutcome& outcome, std::ostream& err) {
  for (const std::string& note : outcome.retries)
    err << "quendal-cli: " << (selected.named ? outcome.variable->name + ": " : "") << note << "\n";
}

// callingThread keeps its default here: RunTransfer sets it for its single round, while the watch
// uses the options as returned.
plant::LinkOptions LinkOptionsOf(const CliOptions& options) {
  plant::LinkOptions link;
  link.timeoutMs = options.timeoutMs;
  link.insecure = options.insecure;
  link.verbose = options.verbose;
  link.retries = options.retries;
  link.retryWrites = options.retryWrites;
  return link;
}

int RunTransfer(const CliOptions& options, const config::Settings& settings, const SelectedVariables& selected,
                std::ostream& out, std::ostream& err) {
  // Declared outside the block so that the outcomes outlast the reader, which is destroyed at the
  // closing brace, before they are printed.
  std::vector<plant::TransferOutcome> outcomes;
  {
    plant::LinkOptions link = LinkOptionsOf(options);
    // One round from this thread: a worker thread would only add its start to the command.
    link.callingThread = true;
    plant::PlantReader reader(settings, selected.list, link);
    outcomes = options.command == CliCommand::kRead ? reader.ReadRound() : reader.WriteRound(selected.values);
    err << reader.TakeTrace();
  }
  const Printer printer{options, settings, selected, out, err};
  // Written only after the round has returned, so an exception from the reader leaves out without
  // a header.
  if (options.format == CliFormat::kCsv) out << "name,value,status,reason\n";
  bool failed = false;
  // A loop of its own puts the retry notes of all variables ahead of the first result.
  for (std::size_t i = 0; i < outcomes.size(); ++i) PrintRetries(selected, outcomes[i], err);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    // One failure settles the exit status but does not end the loop: the remaining variables are
    // still reported.
    failed = failed || !outcomes[i].Ok();
    switch (options.format) {
      case CliFormat::kText:
        printer.Text(i, outcomes[i]);
        break;
      case CliFormat::kJsonl:
        if (!outcomes[i].Ok()) printer.Text(i, outcomes[i]);
        printer.Json(i, outcomes[i]);
        break;
      case CliFormat::kCsv:
        if (!outcomes[i].Ok()) printer.Text(i, outcomes[i]);
        printer.Csv(i, outcomes[i]);
        break;
    }
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace cli
