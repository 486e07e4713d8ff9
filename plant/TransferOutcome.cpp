/*
 * Builds the outcome of a transfer that never reached its device; value, latency and retries keep
 * their defaults.
 */
#include "TransferOutcome.h"

#include "StatusText.h"

namespace plant {

TransferOutcome UnreachableOutcome(const config::VariableDefinition& variable, const std::string& error,
                                   HRESULT status) {
  TransferOutcome outcome;
  // Only the address is kept, so the definition must outlive the outcome.
  outcome.variable = &variable;
  outcome.hr = status;
  outcome.status = StatusText(status);
  outcome.reason = error;
  outcome.unreachable = true;
  return outcome;
}

}  // namespace plant
