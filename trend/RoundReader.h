// What the sampler reads its rounds with. It is made and used on the sampler's thread only, as
// the links to the devices belong to the thread that made them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "VariableReading.h"

namespace trend {

class RoundReader {
 public:
  virtual ~RoundReader() = default;
  // Reads every variable once; outcome i is variable i's. Never throws: a failure is an outcome.
  virtual std::vector<VariableReading> ReadRound() = 0;
};

using RoundReaderFactory = std::function<std::unique_ptr<RoundReader>()>;

}  // namespace trend
