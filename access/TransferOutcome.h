// What became of one variable's read or write.
#pragma once

#include <chrono>
#include <string>

#include "ComTypes.h"
#include "VariableDefinition.h"
#include "VariableType.h"

namespace access {

struct TransferOutcome {
  const config::VariableDefinition* variable = nullptr;
  HRESULT hr = S_OK;  // the client's status; S_OK also when the bytes were no value of the type
  // "" on success; else the status as the programs print it ("E_SERVICE_FAULT (0x80006001)"),
  // or "bad value" when the bytes read were no value of the type.
  std::string status;
  std::string reason;                    // why, when known: the client's FailureReason or the ValueError
  variables::DecodedValue value;         // a read's value, on success
  std::chrono::microseconds latency{0};  // the exchange's (0 when nothing was sent)
  bool Ok() const { return status.empty(); }
};

}  // namespace access
