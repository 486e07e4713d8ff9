// Reads the rounds of a trend with the plant's reader: one kept-alive link per device, the
// devices at once, each from a worker thread of its own.
#pragma once

#include <vector>

#include "LinkOptions.h"
#include "PlantReader.h"
#include "RoundReader.h"
#include "Settings.h"
#include "VariableDefinition.h"

namespace trend {

class PlantRoundReader : public RoundReader {
 public:
  // The settings and the variables must outlive the reader.
  PlantRoundReader(const config::Settings& settings, std::vector<const config::VariableDefinition*> variables,
                   const plant::LinkOptions& options);

  std::vector<VariableReading> ReadRound() override;

 private:
  plant::PlantReader m_reader;
};

}  // namespace trend
