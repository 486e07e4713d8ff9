/*
 * Carries single reads and writes of variables to one device over a connection that is opened on
 * demand and kept between requests. Read and Write wrap ReadOnce and WriteOnce in Retried, which
 * repeats an attempt while the kind of failure and the options permit it. Both attempts go through
 * Exchange, which connects first, times the call, collects the trace and hands any status but S_OK
 * to Failed. Failed and KindOf ask the connector about the request that just failed, so both run
 * before the next attempt.
 */
#include "DeviceLink.h"

#include <chrono>
#include <functional>
#include <span>
#include <thread>

#include "ComSupport.h"
#include "FailureReason.h"
#include "MaskedUrl.h"
#include "RetryRule.h"
#include "StatusText.h"
#include "SyncClient.h"
#include "Utf.h"

namespace plant {
namespace {

using Clock = std::chrono::steady_clock;

// The exchange limit applies to each request; reaching the host has its own limit, which
// is lowered too when it is longer, so that a run as a whole keeps to what was asked.
void ApplyTimeout(client::CSyncClient& client, long ms, long connectMs) {
  // A _com_error thrown by either SetProperty goes up to Connect, which reports it as a failed
  // connection; only the reading of the connect limit is forgiven.
  client.m_pConnector->SetProperty(kPropertyTimeout, _variant_t(ms));
  _variant_t connectTimeout;
  try {
    connectTimeout = client.m_pConnector->GetProperty(kPropertyConnectTimeout);
  } catch (const _com_error&) {
    return;  // a connector that does not tell keeps its own
  }
  // The limit is only ever lowered: with connectMs 2000, a connector's 5000 becomes 2000 and its
  // 1000 stays.
  if (connectTimeout.vt == VT_I4 && connectTimeout.lVal > connectMs)
    client.m_pConnector->SetProperty(kPropertyConnectTimeout, _variant_t(connectMs));
}

void SetFlag(client::CSyncClient& client, const _bstr_t& property, bool on) {
  _variant_t value;
  value.vt = VT_BOOL;
  // A VARIANT_BOOL's true is -1, not 1, so the flag is mapped rather than cast.
  value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  client.m_pConnector->SetProperty(property, value);
}

// Gives either "" or the reason with its leading ": ", so a caller can append the result without a
// check.
std::string Because(client::CSyncClient& client, HRESULT status) {
  const std::string reason = client::FailureReason(client, status);
  return reason.empty() ? reason : ": " + reason;
}

// The fewest bytes a read of the variable must deliver to be a value: a text may be shorter
// by design, a bytes variable is its length.
std::uint32_t BytesNeeded(const config::VariableDefinition& variable) {
  // A fixed length wins over the kind, so the boolean branch serves only a boolean type without
  // one. With 0 the length check in ReadOnce cannot fail, and the bytes go straight to
  // DecodeValue.
  if (variable.type->fixedLength > 0) return variable.type->fixedLength;
  if (variable.type->kind == variables::ValueKind::kBytes) return variable.length;
  if (variable.type->kind == variables::ValueKind::kBoolean) return 1;
  return 0;
}

// The two types whose short reads the client's typed reads fail with E_FAIL.
bool FailsShortAsTheTypedReads(const config::VariableDefinition& variable) {
  return variable.type->name == "bool" || variable.type->name == "int";
}

// A property that is missing or not a VT_I4 reads as 0. As an error status that is S_OK, which
// RetryKindOf answers with kNever, so an unknown cause is not retried.
long LongProperty(client::CSyncClient& client, const _bstr_t& property) {
  try {
    const _variant_t value = client.m_pConnector->GetProperty(property);
    return value.vt == VT_I4 ? value.lVal : 0;
  } catch (const _com_error&) {
    return 0;  // a connector that does not tell: nothing to go by
  }
}

}  // namespace

struct DeviceLink::State {
  config::RunSettings device;
  LinkOptions options;
  client::CSyncClient client;
  // Grows over connects and exchanges until TakeTrace empties it.
  std::string trace;
  HRESULT connectStatus = S_OK;  // why the last Connect failed

  // Called after failed connects and exchanges as well as good ones, so a trace also covers what
  // went wrong.
  void KeepTrace() {
    if (!options.verbose || !client.m_pConnector) return;
    try {
      const _variant_t text = client.m_pConnector->GetProperty(kPropertyTraceText);
      if (text.vt == VT_BSTR && text.bstrVal) trace += BstrToUtf8(text.bstrVal);
    } catch (const _com_error&) {
      // A connector that records nothing has nothing to show.
    }
  }
};

// Stores copies, so the arguments need not outlive the link, and leaves connecting to the first
// Connect, Read or Write. The client is created here, which ties the link to the constructing
// thread.
DeviceLink::DeviceLink(const config::RunSettings& device, const LinkOptions& options)
    : m_state(std::make_unique<State>()) {
  m_state->device = device;
  m_state->options = options;
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
DeviceLink::~DeviceLink() = default;

bool DeviceLink::Connected() const { return m_state->client.m_bConnected != 0; }

const config::RunSettings& DeviceLink::Device() const { return m_state->device; }

bool DeviceLink::Connect(std::string& error) {
  if (Connected()) return true;
  client::CSyncClient& client = m_state->client;
  const LinkOptions& options = m_state->options;
  const std::string& endpoint = m_state->device.endpoint;
  try {
    if (options.timeoutMs) {
      // With timeoutMs 3000 alone, 3000 bounds both limits. With connectTimeoutMs 10000 beside it,
      // an exchange keeps 3000 while reaching the host may take up to 10000.
      ApplyTimeout(client, *options.timeoutMs, options.connectTimeoutMs.value_or(*options.timeoutMs));
    }
    if (!m_state->device.caFile.empty())
      client.m_pConnector->SetProperty(kPropertyCaFile, _variant_t(m_state->device.caFile.c_str()));
    if (options.insecure) SetFlag(client, kPropertySslVerify, false);
    if (options.verbose) SetFlag(client, kPropertyTrace, true);
    client.Connect(endpoint.c_str());
  } catch (const _com_error& e) {
    m_state->KeepTrace();
    // Kept in the state because Connect returns only text; Exchange puts this status into the
    // outcome, where KindOf judges it.
    m_state->connectStatus = e.Error();
    error = "cannot connect to " + text::MaskedUrl(endpoint) + ": " + e.ErrorMessage() + Because(client, e.Error());
    return false;
  }
  m_state->KeepTrace();
  // A connect that throws nothing but leaves the client unconnected has no thrown status to
  // record, so E_REQUEST_FAILED is used.
  if (!Connected()) {
    m_state->connectStatus = E_REQUEST_FAILED;
    error = "cannot connect to " + text::MaskedUrl(endpoint);
    return false;
  }
  return true;
}

TransferOutcome DeviceLink::Read(const config::VariableDefinition& variable) {
  return Retried(false, [&] { return ReadOnce(variable); });
}

TransferOutcome DeviceLink::Write(const config::VariableDefinition& variable, const std::vector<std::uint8_t>& bytes) {
  return Retried(true, [&] { return WriteOnce(variable, bytes); });
}

// Retries count from 0: with options.retries 2 there are at most three attempts, and the third is
// returned whatever its kind. The notes of earlier failures go into the final outcome, a
// successful one too.
TransferOutcome DeviceLink::Retried(bool write, const std::function<TransferOutcome()>& attempt) {
  const LinkOptions& options = m_state->options;
  std::vector<std::string> notes;
  for (unsigned retry = 0;; ++retry) {
    TransferOutcome outcome = attempt();
    if (outcome.Ok() || retry >= options.retries || !MayRetry(KindOf(outcome), write, options.retryWrites)) {
      outcome.retries = std::move(notes);
      return outcome;
    }
    const std::chrono::milliseconds delay = RetryDelay(retry);
    // An unreachable outcome's reason is already the full "cannot connect to" message, so its
    // status is not put in front.
    notes.push_back("retry " + std::to_string(retry + 1) + " of " + std::to_string(options.retries) + " in " +
                    std::to_string(delay.count()) + " ms after " +
                    (outcome.unreachable ? outcome.reason : outcome.status + ": " + outcome.reason));
    std::this_thread::sleep_for(delay);
  }
}

// A connect failure is judged in two steps: RetryKindOf decides whether it is worth another try,
// then even a kMaybeSent, such as a timeout, becomes kNotSent. That lets a Write be repeated
// without retryWrites.
RetryKind DeviceLink::KindOf(const TransferOutcome& outcome) {
  // Connect sends nothing of a request, whatever stopped it.
  if (outcome.unreachable)
    return RetryKindOf(outcome.hr, 0) == RetryKind::kNever ? RetryKind::kNever : RetryKind::kNotSent;
  // Other statuses are final, including the E_FAIL set for a short read. A "short read" or "bad
  // value" outcome still has hr S_OK and ends here too.
  if (outcome.hr != E_REQUEST_FAILED) return RetryKind::kNever;
  client::CSyncClient& client = m_state->client;
  return RetryKindOf(static_cast<HRESULT>(LongProperty(client, kPropertyErrorStatus)),
                     LongProperty(client, kPropertyHttpStatus));
}

TransferOutcome DeviceLink::Failed(const config::VariableDefinition& variable, TransferOutcome outcome) {
  client::CSyncClient& client = m_state->client;
  outcome.status = StatusText(outcome.hr);
  outcome.reason = client::FailureReason(client, outcome.hr);
  // A connection refused under a request is the same cause as one refused at Connect, and is
  // told the same way.
  if (outcome.hr == E_REQUEST_FAILED &&
      static_cast<HRESULT>(LongProperty(client, kPropertyErrorStatus)) == SOAP_E_CONNECT_FAILED) {
    // Retelling this as unreachable has two effects: KindOf can answer kNotSent, so a Write may go
    // again without retryWrites, and the worker skips the device's remaining variables in this
    // round.
    const std::string error = "cannot connect to " + text::MaskedUrl(m_state->device.endpoint) + ": " +
                              StatusText(SOAP_E_CONNECT_FAILED) + (outcome.reason.empty() ? "" : ": " + outcome.reason);
    TransferOutcome unreachable = UnreachableOutcome(variable, error, SOAP_E_CONNECT_FAILED);
    // The request was timed before its failure was retold, so its latency is carried over.
    unreachable.latency = outcome.latency;
    return unreachable;
  }
  return outcome;
}

TransferOutcome DeviceLink::ReadOnce(const config::VariableDefinition& variable) {
  // Never an empty buffer: Read refuses a null one even for a count of 0.
  std::vector<std::uint8_t> buffer(variable.length > 0 ? variable.length : 1);
  // Goes in as the number of bytes wanted and comes back as the number delivered. For a length of
  // 0 it stays 0, although the buffer has one byte.
  ULONG count = variable.length;
  TransferOutcome outcome = Exchange(variable, [&](client::CSyncClient& client, const char* netId) {
    return client.Read(netId, variable.port, variable.group, variable.offset, &count, buffer.data());
  });
  if (!outcome.Ok()) return outcome;
  client::CSyncClient& client = m_state->client;
  // A bytes variable of length 10 that delivers 6 ends as "delivered 6 of 10 bytes". Other short
  // types fall through to DecodeValue, whose ValueError becomes "bad value".
  if (count < BytesNeeded(variable)) {
    if (FailsShortAsTheTypedReads(variable)) {
      outcome.hr = E_FAIL;
      outcome.status = StatusText(E_FAIL);
      outcome.reason = client::FailureReason(client, E_FAIL);
      return outcome;
    }
    if (variable.type->kind == variables::ValueKind::kBytes) {
      outcome.status = "short read";
      outcome.reason = "delivered " + std::to_string(count) + " of " + std::to_string(variable.length) + " bytes";
      return outcome;
    }
  }
  try {
    // The span covers only the delivered bytes, so the buffer's zero-filled rest is not decoded as
    // data.
    outcome.value = variables::DecodeValue(*variable.type, variable.length, std::span(buffer.data(), count));
  } catch (const variables::ValueError& e) {
    outcome.status = "bad value";
    outcome.reason = e.what();
  }
  return outcome;
}

TransferOutcome DeviceLink::WriteOnce(const config::VariableDefinition& variable,
                                      const std::vector<std::uint8_t>& bytes) {
  return Exchange(variable, [&](client::CSyncClient& client, const char* netId) {
    return client.Write(netId, variable.port, variable.group, variable.offset, static_cast<ULONG>(bytes.size()),
                        bytes.data());
  });
}

TransferOutcome DeviceLink::Exchange(const config::VariableDefinition& variable,
                                     const std::function<HRESULT(client::CSyncClient&, const char*)>& transfer) {
  std::string error;
  if (!Connect(error)) return UnreachableOutcome(variable, error, m_state->connectStatus);
  TransferOutcome outcome;
  outcome.variable = &variable;
  // The clock starts after Connect, so latency leaves out the time spent making the connection.
  const Clock::time_point began = Clock::now();
  try {
    outcome.hr = transfer(m_state->client, m_state->device.netId.c_str());
  } catch (const _com_error& e) {
    outcome.hr = e.Error();
  }
  outcome.latency = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
  m_state->KeepTrace();
  // Any status but S_OK counts as a failure here, even another success code such as S_FALSE.
  if (outcome.hr != S_OK) return Failed(variable, std::move(outcome));
  return outcome;
}

std::string DeviceLink::TakeTrace() {
  std::string trace;
  // The swap leaves the stored text empty, so the next call returns only what was added since.
  trace.swap(m_state->trace);
  return trace;
}

}  // namespace plant
