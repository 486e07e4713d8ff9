// What one read of one variable in a round came to, as the trend keeps it: the fields of the
// links' outcome that the window shows. The window stands on this rather than on the links'
// own type so that it builds apart from them; the reader that talks to the devices fills it.
#pragma once

#include <chrono>
#include <string>

#include "ComTypes.h"
#include "VariableDefinition.h"
#include "VariableType.h"

namespace trend {

struct VariableReading {
  const config::VariableDefinition* variable = nullptr;
  HRESULT hr = S_OK;              // the client's status; S_OK also for bytes that were no value
  std::string status;             // "" on success; else as the programs print it, or "bad value"
  std::string reason;             // why, when known
  variables::DecodedValue value;  // on success
  std::chrono::microseconds latency{0};
  bool Ok() const { return status.empty(); }
};

}  // namespace trend
