#include "PlantRoundReader.h"

#include "TransferOutcome.h"

namespace trend {

PlantRoundReader::PlantRoundReader(const config::Settings& settings,
                                   std::vector<const config::VariableDefinition*> variables,
                                   const plant::LinkOptions& options)
    : m_reader(settings, std::move(variables), options) {}

std::vector<VariableReading> PlantRoundReader::ReadRound() {
  std::vector<VariableReading> readings;
  for (plant::TransferOutcome& outcome : m_reader.ReadRound()) {
    VariableReading reading;
    reading.variable = outcome.variable;
    reading.hr = outcome.hr;
    reading.status = std::move(outcome.status);
    reading.reason = std::move(outcome.reason);
    reading.unreachable = outcome.unreachable;
    reading.value = std::move(outcome.value);
    reading.latency = outcome.latency;
    readings.push_back(std::move(reading));
  }
  return readings;
}

}  // namespace trend
