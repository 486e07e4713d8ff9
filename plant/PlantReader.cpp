/*
 * Spreads a list of variables over workers by device and runs rounds of reads or writes across
 * them. The constructor fixes which worker and which of its links serves each variable. RunRound
 * then gives the workers one shared Round, and each fills the outcomes at its own variables'
 * indexes, so results follow the list whatever order they finish in.
 */
#include "PlantReader.h"

#include <algorithm>
#include <stdexcept>

#include "PlantReaderWorker.h"

namespace plant {

// The definitions are held by pointer and not owned, so they must outlive the reader.
PlantReader::PlantReader(const config::Settings& settings, std::vector<const config::VariableDefinition*> variables,
                         const LinkOptions& options)
    : m_variables(std::move(variables)) {
  // The devices in the order their first variable comes, so that traces and workers follow
  // the list.
  std::vector<std::string> deviceNames;
  std::vector<std::size_t> deviceOf;
  for (const config::VariableDefinition* variable : m_variables) {
    auto it = std::find(deviceNames.begin(), deviceNames.end(), variable->device);
    deviceOf.push_back(static_cast<std::size_t>(it - deviceNames.begin()));
    if (it == deviceNames.end()) deviceNames.push_back(variable->device);
  }
  const std::size_t workerCount =
      options.maxWorkers == 0 ? deviceNames.size() : std::min(options.maxWorkers, deviceNames.size());
  std::vector<std::vector<config::RunSettings>> devicesOf(workerCount);
  std::vector<std::size_t> slotOf(deviceNames.size());  // a device's place among its worker's
  for (std::size_t d = 0; d < deviceNames.size(); ++d) {
    // Devices are dealt out in turn: with A, B, C and two workers, worker 0 gets A and C in slots
    // 0 and 1, worker 1 gets B in slot 0. An empty list makes no workers, and this loop does not
    // run.
    std::vector<config::RunSettings>& devices = devicesOf[d % workerCount];
    slotOf[d] = devices.size();
    devices.push_back(settings.Device(deviceNames[d]));
  }
  std::vector<std::vector<Worker::Task>> tasksOf(workerCount);
  for (std::size_t i = 0; i < m_variables.size(); ++i) {
    // Must be the same modulo as above, or a task's slot would point into another worker's
    // devices.
    m_workerOf.push_back(deviceOf[i] % workerCount);
    tasksOf[m_workerOf.back()].push_back({i, slotOf[deviceOf[i]]});
  }
  const bool ownThreads = !(options.callingThread && workerCount == 1);
  for (std::size_t w = 0; w < workerCount; ++w)
    m_workers.push_back(std::make_unique<Worker>(std::move(devicesOf[w]), std::move(tasksOf[w]), options, ownThreads));
}

PlantReader::~PlantReader() = default;

std::vector<TransferOutcome> PlantReader::RunRound(const std::vector<std::vector<std::uint8_t>>* values) {
  Worker::Round round;
  round.kind = values ? Worker::Kind::kWrite : Worker::Kind::kRead;
  round.variables = &m_variables;
  round.values = values;
  std::vector<TransferOutcome> outcomes(m_variables.size());
  round.outcomes = &outcomes;
  // Beginning all before finishing any lets threaded workers overlap. The outcomes may be returned
  // only after the last Finish, as workers write into them through the pointer.
  for (auto& worker : m_workers) worker->Begin(round);
  for (auto& worker : m_workers) worker->Finish();
  return outcomes;
}

std::vector<TransferOutcome> PlantReader::ReadRound() { return RunRound(nullptr); }

std::vector<TransferOutcome> PlantReader::WriteRound(const std::vector<std::vector<std::uint8_t>>& values) {
  // Workers index the values by variable without a check of their own.
  if (values.size() != m_variables.size()) throw std::invalid_argument("one value for each variable");
  return RunRound(&values);
}

std::string PlantReader::TakeTrace() {
  std::string trace;
  for (auto& worker : m_workers) trace += worker->TakeTrace();
  return trace;
}

}  // namespace plant
