// Reads and writes a list of variables that may lie on several devices: one worker thread and
// one DeviceLink per device, kept for the reader's life; each round sends every device its share
// of the list in the given order over its one connection, all devices at once, and hands back
// the outcomes in the order of the list. A device that cannot be reached fails only its own
// variables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LinkOptions.h"
#include "Settings.h"
#include "TransferOutcome.h"
#include "VariableDefinition.h"

namespace plant {

class PlantReader {
 public:
  // The variables must outlive the reader; settings gives each one's device.
  PlantReader(const config::Settings& settings, std::vector<const config::VariableDefinition*> variables,
              const LinkOptions& options);
  ~PlantReader();  // ends the workers after their current round
  PlantReader(const PlantReader&) = delete;
  PlantReader& operator=(const PlantReader&) = delete;

  // Reads every variable once; outcomes[i] is variables[i]'s.
  std::vector<TransferOutcome> ReadRound();
  // Writes values[i] (bytes from variables::EncodeValue) to variables[i].
  std::vector<TransferOutcome> WriteRound(const std::vector<std::vector<std::uint8_t>>& values);

  // With LinkOptions::verbose, every device's trace since the last call, in device order.
  std::string TakeTrace();

 private:
  class Worker;
  // values null for a read.
  std::vector<TransferOutcome> RunRound(const std::vector<std::vector<std::uint8_t>>* values);

  std::vector<std::unique_ptr<Worker>> m_workers;
  std::vector<const config::VariableDefinition*> m_variables;
  std::vector<std::size_t> m_workerOf;  // the worker of each variable
};

}  // namespace plant
