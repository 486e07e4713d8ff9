// What one read of one variable in a round came to, as the trend keeps it: the fields of the
// plant's outcome that the window shows. The window stands on this rather than on the plant's
// own type so that it and its tests need no links; the reader that talks to the devices fills it.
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
  bool unreachable = false;  // the device could not be reached: nothing was sent
  bool Ok() const { return status.empty(); }
};

}  // namespace trend
