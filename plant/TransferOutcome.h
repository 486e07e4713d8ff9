// What became of one variable's read or write.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "ComTypes.h"
#include "VariableDefinition.h"
#include "VariableType.h"

namespace plant {

struct TransferOutcome {
  const config::VariableDefinition* variable = nullptr;
  HRESULT hr = S_OK;  // the client's status; S_OK also when the bytes were no value of the type
  // "" on success; else the status as the programs print it ("E_SERVICE_FAULT (0x80006001)"),
  // "short read" when a bytes variable got fewer bytes than its length, or "bad value" when
  // the bytes read were no value of the type. A bool or int read that gets too few bytes is
  // E_FAIL, as the typed reads of the client have it.
  std::string status;
  // Why, when known: the client's FailureReason or the ValueError; for a device that could not
  // be reached, the whole of DeviceLink::Connect's error ("cannot connect to URL: ...").
  std::string reason;
  bool unreachable = false;              // the device could not be reached: nothing was sent
  variables::DecodedValue value;         // a read's value, on success
  std::chrono::microseconds latency{0};  // the exchange's (0 when nothing was sent)
  // One line for each failed attempt that was tried again: "retry 1 of 3 in 100 ms after ...".
  std::vector<std::string> retries;
  bool Ok() const { return status.empty(); }
};

// The outcome of a variable whose device could not be reached: status (the connector's, such
// as SOAP_E_CONNECT_FAILED), with error (DeviceLink::Connect's) as the reason.
TransferOutcome UnreachableOutcome(const config::VariableDefinition& variable, const std::string& error,
                                   HRESULT status);

}  // namespace plant
