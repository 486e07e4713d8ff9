#include "LocalRoundReader.h"

#include <chrono>
#include <cstdint>
#include <span>

#include "ComSupport.h"
#include "FailureReason.h"
#include "SyncClient.h"

namespace trend {

class LocalRoundReader::Link {
 public:
  Link(const config::RunSettings& device, const ReaderOptions& options) : m_device(device) {
    if (options.timeoutMs) {
      m_client.m_pConnector->SetProperty(kPropertyTimeout, _variant_t(*options.timeoutMs));
      m_client.m_pConnector->SetProperty(kPropertyConnectTimeout, _variant_t(*options.timeoutMs));
    }
    if (!device.caFile.empty()) m_client.m_pConnector->SetProperty(kPropertyCaFile, _variant_t(device.caFile.c_str()));
    if (options.insecure) {
      _variant_t off;
      off.vt = VT_BOOL;
      off.boolVal = VARIANT_FALSE;
      m_client.m_pConnector->SetProperty(kPropertySslVerify, off);
    }
  }

  const std::string& Endpoint() const { return m_device.endpoint; }

  VariableReading Read(const config::VariableDefinition& variable) {
    VariableReading outcome;
    outcome.variable = &variable;
    const auto began = std::chrono::steady_clock::now();
    const auto took = [&] {
      return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    };
    if (!m_client.m_bConnected) {
      try {
        m_client.Connect(m_device.endpoint.c_str());
      } catch (const _com_error& e) {
        // Nothing was sent, so the request failed; the connector's own status is the reason.
        outcome.latency = took();
        outcome.hr = E_REQUEST_FAILED;
        outcome.status = _com_error(E_REQUEST_FAILED).ErrorMessage();
        const std::string why = client::FailureReason(m_client, e.Error());
        outcome.reason =
            "cannot connect to " + m_device.endpoint + ": " + e.ErrorMessage() + (why.empty() ? "" : ": " + why);
        return outcome;
      }
    }
    try {
      std::vector<std::uint8_t> bytes(variable.length > 0 ? variable.length : 1);
      ULONG count = variable.length;
      outcome.hr =
          m_client.Read(m_device.netId.c_str(), variable.port, variable.group, variable.offset, &count, bytes.data());
      outcome.latency = took();
      if (outcome.hr != S_OK) {
        outcome.status = _com_error(outcome.hr).ErrorMessage();
        outcome.reason = client::FailureReason(m_client, outcome.hr);
        return outcome;
      }
      outcome.value = variables::DecodeValue(*variable.type, variable.length, std::span(bytes.data(), count));
    } catch (const variables::ValueError& e) {
      outcome.status = "bad value";
      outcome.reason = e.what();
    } catch (const _com_error& e) {
      outcome.latency = took();
      outcome.hr = e.Error();
      outcome.status = e.ErrorMessage();
      outcome.reason = client::FailureReason(m_client, e.Error());
    }
    return outcome;
  }

 private:
  config::RunSettings m_device;
  client::CSyncClient m_client;
};

LocalRoundReader::LocalRoundReader(const config::Settings& settings,
                                   std::vector<const config::VariableDefinition*> variables,
                                   const ReaderOptions& options)
    : m_variables(std::move(variables)) {
  std::vector<std::string> names;
  for (const config::VariableDefinition* variable : m_variables) {
    std::size_t link = 0;
    while (link < names.size() && names[link] != variable->device) ++link;
    if (link == names.size()) {
      names.push_back(variable->device);
      m_links.push_back(std::make_unique<Link>(settings.Device(variable->device), options));
    }
    m_linkOf.push_back(link);
  }
}

LocalRoundReader::~LocalRoundReader() = default;

std::vector<VariableReading> LocalRoundReader::ReadRound() {
  std::vector<VariableReading> outcomes;
  outcomes.reserve(m_variables.size());
  for (std::size_t i = 0; i < m_variables.size(); ++i) outcomes.push_back(m_links[m_linkOf[i]]->Read(*m_variables[i]));
  return outcomes;
}

}  // namespace trend
