// One device's kept-alive connection: a client of its own, pointed at the device's endpoint with
// its CA file, and the variables of that device read and written over it one request each. It
// belongs to the thread that created it, as the client does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LinkOptions.h"
#include "RetryRule.h"
#include "RunSettings.h"
#include "TransferOutcome.h"
#include "VariableDefinition.h"

namespace client {
class CSyncClient;
}  // namespace client

namespace plant {

class DeviceLink {
 public:
  DeviceLink(const config::RunSettings& device, const LinkOptions& options);
  ~DeviceLink();
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // Connects when not connected. false, with why in error ("cannot connect to URL: ..."), when
  // the device cannot be reached; the next call tries again.
  bool Connect(std::string& error);
  bool Connected() const;

  // One request each, over the kept-alive connection (connected first when needed), tried
  // again as LinkOptions::retries says; the outcome's retries note each failure tried again.
  TransferOutcome Read(const config::VariableDefinition& variable);
  TransferOutcome Write(const config::VariableDefinition& variable, const std::vector<std::uint8_t>& bytes);

  // With LinkOptions::verbose, the exchanges recorded since the last call; "" otherwise.
  std::string TakeTrace();

  const config::RunSettings& Device() const;

 private:
  struct State;
  TransferOutcome Retried(bool write, const std::function<TransferOutcome()>& attempt);
  RetryKind KindOf(const TransferOutcome& outcome);
  TransferOutcome Failed(const config::VariableDefinition& variable, TransferOutcome outcome);
  TransferOutcome ReadOnce(const config::VariableDefinition& variable);
  TransferOutcome WriteOnce(const config::VariableDefinition& variable, const std::vector<std::uint8_t>& bytes);
  // One timed exchange of the connected client: the status it returned or threw, its latency,
  // the trace kept, and a failure told as Failed does. Connects first; unreachable when it cannot.
  TransferOutcome Exchange(const config::VariableDefinition& variable,
                           const std::function<HRESULT(client::CSyncClient&, const char*)>& transfer);

  std::unique_ptr<State> m_state;
};

}  // namespace plant
