/*
 * Builds what the window and the sampler need from the parsed options, and reports a start that
 * fails. PrepareRun resolves the settings, looks up each name in them, then fills the setup and
 * the link options; settings errors on the way become StartError, so a caller has one type to
 * catch. The variables are pointers into the run's own settings, and ReaderFor's factory refers to
 * the run, so the run must stay in place while they are in use.
 */
#include "TrendLaunch.h"

#include <QMessageBox>
#include <algorithm>
#include <cstdio>

#include "PlantRoundReader.h"
#include "SharedNamespaceBase.h"

namespace trend {
namespace {

// The devices read, as the status bar names them: the endpoint alone for one device, else
// each one's name (the default device's is "default") and endpoint.
std::string DeviceText(const config::Settings& settings, const std::vector<const config::VariableDefinition*>& list) {
  // Each device once, in the order the variables first use it; a linear search does for so short a
  // list.
  std::vector<std::string> names;
  for (const config::VariableDefinition* variable : list)
    if (std::find(names.begin(), names.end(), variable->device) == names.end()) names.push_back(variable->device);
  if (names.size() == 1) return settings.Device(names[0]).endpoint;
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += (name.empty() ? std::string("default") : name) + " " + settings.Device(name).endpoint;
  }
  return text;
}

}  // namespace

std::unique_ptr<TrendRun> PrepareRun(const TrendOptions& options) {
  // Allocated before the settings are resolved, because the pointers found below must stay good
  // when the caller receives the run.
  auto run = std::make_unique<TrendRun>();
  try {
    config::CommandLineSettings commandLine;
    commandLine.endpoint = options.endpoint;
    commandLine.netId = options.netId;
    commandLine.caFile = options.caFile;
    commandLine.config = options.configFile;
    commandLine.device = options.device;
    run->settings = config::ResolveSettings(commandLine);
    for (const std::string& warning : run->settings.warnings)
      std::fprintf(stderr, "quendal-trend: warning: %s\n", warning.c_str());
  } catch (const config::SettingsError& e) {
    throw StartError(e.what());
  }
  std::vector<const config::VariableDefinition*> list;
  for (const std::string& name : options.names) {
    const config::VariableDefinition* variable = run->settings.FindVariable(name);
    if (!variable) {
      const std::string closest = run->settings.ClosestVariable(name);
      throw StartError("no variable \"" + name + "\"" + (closest.empty() ? "" : "; did you mean \"" + closest + "\"?") +
                       " (quendal-cli list shows them)");
    }
    // Compares definitions, not spellings, so two names that lead to the same variable also count
    // as twice.
    if (std::find(list.begin(), list.end(), variable) != list.end())
      throw StartError("variable \"" + name + "\" named twice");
    list.push_back(variable);
  }
  try {
    // Must come before the list is moved into the setup, which leaves it empty.
    run->setup.devices = DeviceText(run->settings, list);
  } catch (const config::SettingsError& e) {
    throw StartError(e.what());
  }
  run->setup.variables = std::move(list);
  run->setup.interval = options.interval;
  run->setup.historySamples = options.historySamples;
  run->links.timeoutMs = options.timeoutMs;
  run->links.insecure = options.insecure;
  try {
    // Needs the variables already in the setup, as it reads them from there.
    plant::UseSharedNamespaceBase(run->settings, run->setup.variables);
  } catch (const config::SettingsError& e) {
    throw StartError(e.what());
  }
  return run;
}

int ReportStartError(const std::string& line) {
  // Written before the message box, which blocks until it is closed.
  std::fprintf(stderr, "quendal-trend: %s\n", line.c_str());
  QMessageBox::critical(nullptr, "quendal-trend", QString::fromStdString(line));
  return kExitStartFailed;
}

RoundReaderFactory ReaderFor(const TrendRun& run) {
  // Holds the run by reference and makes a new reader on each call, so the run must outlive the
  // factory too.
  return [&run]() -> std::unique_ptr<RoundReader> {
    return std::make_unique<PlantRoundReader>(run.settings, run.setup.variables, run.links);
  };
}

}  // namespace trend
