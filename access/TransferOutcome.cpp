/*
 * Builds the outcome of a variable whose device could not be reached; it points at the variable,
 * which must outlive it.
 */
#include "TransferOutcome.h"

#include "StatusText.h"

namespace plant {

TransferOutcome UnreachableOutcome(const config::VariableDefinition& variable, const std::string& error) {
  TransferOutcome outcome;
  outcome.variable = &variable;
  outcome.hr = E_REQUEST_FAILED;
  outcome.status = StatusText(E_REQUEST_FAILED);
  outcome.reason = error;
  outcome.unreachable = true;
  return outcome;
}

}  // namespace plant
