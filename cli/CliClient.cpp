#include "CliClient.h"

#include <cstdint>
#include <string>
#include <vector>

#include "CodePage.h"
#include "ComSupport.h"
#include "FailureReason.h"
#include "MaskedUrl.h"
#include "Printable.h"
#include "SyncClient.h"
#include "Utf.h"

namespace cli {
namespace {

std::string Hex(const std::uint8_t* bytes, ULONG count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (ULONG i = 0; i < count; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xF]);
  }
  return text;
}

// The exchange limit applies to each request; reaching the host has its own limit, which
// is lowered too when it is longer, so that the command as a whole keeps to what was asked.
void ApplyTimeout(client::CSyncClient& client, long ms) {
  client.m_pConnector->SetProperty(kPropertyTimeout, _variant_t(ms));
  _variant_t connectTimeout;
  try {
    connectTimeout = client.m_pConnector->GetProperty(kPropertyConnectTimeout);
  } catch (const _com_error&) {
    return;  // a connector that does not tell keeps its own
  }
  if (connectTimeout.vt == VT_I4 && connectTimeout.lVal > ms)
    client.m_pConnector->SetProperty(kPropertyConnectTimeout, _variant_t(ms));
}

void SetFlag(client::CSyncClient& client, const _bstr_t& property, bool on) {
  _variant_t value;
  value.vt = VT_BOOL;
  value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  client.m_pConnector->SetProperty(property, value);
}

}  // namespace

HRESULT ReadValue(client::CSyncClient& client, const CliOptions& o, ReadResult& result) {
  const char* netId = o.netId.c_str();
  std::string& printed = result.printed;
  HRESULT hr = S_OK;
  switch (o.type) {
    case CliType::kBool: {
      bool value = false;
      hr = client.ReadBool(netId, o.port, o.group, o.offset, o.length, &value);
      printed = value ? "true" : "false";
      result.json = value;
      break;
    }
    case CliType::kInt: {
      LONG value = 0;
      hr = client.ReadInt(netId, o.port, o.group, o.offset, o.length, &value);
      printed = std::to_string(value);
      result.json = value;
      break;
    }
    case CliType::kString: {
      CString value;
      hr = client.ReadString(netId, o.port, o.group, o.offset, o.length, &value);
      printed = AnsiToUtf8(value.Str());
      result.json = printed;
      break;
    }
    case CliType::kBytes: {
      // Never an empty buffer: Read refuses a null one even for a count of 0.
      std::vector<std::uint8_t> buffer(o.length > 0 ? o.length : 1);
      ULONG count = o.length;
      hr = client.Read(netId, o.port, o.group, o.offset, &count, buffer.data());
      printed = Hex(buffer.data(), count);
      result.json = printed;
      // Read delivers what the service sent; a script that asked for N bytes relies on N.
      if (hr == S_OK && count < o.length)
        result.shortfall = "delivered " + std::to_string(count) + " of " + std::to_string(o.length) + " bytes";
      break;
    }
  }
  return hr;
}

std::string StatusText(HRESULT hr) { return _com_error(hr).ErrorMessage(); }

std::string Because(client::CSyncClient& client, HRESULT status) {
  const std::string reason = client::FailureReason(client, status);
  return reason.empty() ? reason : ": " + text::Printable(reason);
}

void WriteTrace(client::CSyncClient& client, const CliOptions& options, std::ostream& err) {
  if (!options.verbose || !client.m_pConnector) return;
  try {
    const _variant_t trace = client.m_pConnector->GetProperty(kPropertyTraceText);
    if (trace.vt == VT_BSTR && trace.bstrVal) err << BstrToUtf8(trace.bstrVal);
  } catch (const _com_error&) {
    // A connector that records nothing has nothing to show.
  }
}

bool ConnectClient(client::CSyncClient& client, const CliOptions& options, std::ostream& err) {
  if (options.insecure) err << "quendal-cli: warning: --insecure: certificate and host-name checks are off\n";
  try {
    if (options.timeoutMs) ApplyTimeout(client, *options.timeoutMs);
    if (!options.caFile.empty()) client.m_pConnector->SetProperty(kPropertyCaFile, _variant_t(options.caFile.c_str()));
    if (options.insecure) SetFlag(client, kPropertySslVerify, false);
    if (options.verbose) SetFlag(client, kPropertyTrace, true);
    client.Connect(options.endpoint.c_str());
  } catch (const _com_error& e) {
    WriteTrace(client, options, err);
    err << "quendal-cli: cannot connect to " << text::MaskedUrl(options.endpoint) << ": " << e.ErrorMessage()
        << Because(client, e.Error()) << "\n";
    return false;
  }
  WriteTrace(client, options, err);
  if (!client.m_bConnected) {
    err << "quendal-cli: cannot connect to " << text::MaskedUrl(options.endpoint) << "\n";
    return false;
  }
  return true;
}

}  // namespace cli
