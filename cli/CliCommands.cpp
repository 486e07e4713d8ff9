/*
 * Carries out one read or write of a device value and turns the outcome into output lines and an
 * exit code. RunTransfer drives it: ConnectClient sets the connector's properties and connects,
 * ReadValue or WriteValue makes the typed call, and the value goes to out while warnings, errors
 * and the trace go to err. All steps share one client, whose properties are set before Connect so
 * that they cover the connection itself. COM errors and standard exceptions raised on the way end
 * as a line on err and the failure code.
 */
#include "CliCommands.h"

#include <exception>
#include <string>
#include <vector>

#include "CliClient.h"
#include "CodePage.h"
#include "ComSupport.h"
#include "FailureReason.h"
#include "SyncClient.h"
#include "Utf.h"

namespace {

// The high half of each byte goes first, so 0x1F becomes "1f"; a count of 0 gives an empty text.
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
void ApplyTimeout(CSyncClient& client, long ms) {
  client.m_pConnector->SetProperty(kPropertyTimeout, _variant_t(ms));
  _variant_t connectTimeout;
  try {
    connectTimeout = client.m_pConnector->GetProperty(kPropertyConnectTimeout);
  } catch (const _com_error&) {
    return;  // a connector that does not tell keeps its own
  }
  // A limit already at or below ms stays, as does one reported in another variant type: with ms at
  // 2000, 5000 is lowered to 2000 and 1000 is kept.
  if (connectTimeout.vt == VT_I4 && connectTimeout.lVal > ms)
    client.m_pConnector->SetProperty(kPropertyConnectTimeout, _variant_t(ms));
}

}  // namespace

// Hands back the client's status unchanged and fills printed and json whatever that status is, so
// the caller has to check it before using them.
HRESULT ReadValue(CSyncClient& client, const CliOptions& o, ReadResult& result) {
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
      // Converted once and shared by both outputs, since JSON text has to be UTF-8.
      printed = AnsiToUtf8(value.Str());
      result.json = printed;
      break;
    }
    case CliType::kBytes: {
      // Never an empty buffer: Read refuses a null one even for a count of 0.
      std::vector<std::uint8_t> buffer(o.length > 0 ? o.length : 1);
      // Goes in as the number of bytes wanted and comes back as the number delivered, which is all
      // that Hex prints.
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

namespace {

// Only the value member that belongs to o.type is read; the status goes back as the client gave
// it.
HRESULT WriteValue(CSyncClient& client, const CliOptions& o) {
  const char* netId = o.netId.c_str();
  switch (o.type) {
    case CliType::kBool:
      return client.WriteBool(netId, o.port, o.group, o.offset, o.length, o.boolValue);
    case CliType::kInt:
      return client.WriteInt(netId, o.port, o.group, o.offset, o.length, o.intValue);
    case CliType::kString:
      return client.WriteString(netId, o.port, o.group, o.offset, o.length, CString(o.ansiValue));
    case CliType::kBytes:
      return client.Write(netId, o.port, o.group, o.offset, o.length, o.bytesValue.data());
  }
  // Reached only if o.type holds none of the four enumerators; RunTransfer then reports a failure
  // instead of a write that never took place.
  return E_INVALIDARG;
}

}  // namespace

// ErrorMessage points into the temporary _com_error, so the text is copied into the returned
// string before that object goes away.
std::string StatusText(HRESULT hr) { return _com_error(hr).ErrorMessage(); }

// ": reason" after a status, or nothing when there is no reason.
std::string Because(CSyncClient& client, HRESULT status) {
  const std::string reason = FailureReason(client, status);
  return reason.empty() ? reason : ": " + reason;
}

namespace {

// A COM Boolean is VARIANT_TRUE (-1) or VARIANT_FALSE (0), so the variant is filled by hand
// instead of taking the C++ value.
void SetFlag(CSyncClient& client, const _bstr_t& property, bool on) {
  _variant_t value;
  value.vt = VT_BOOL;
  value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  client.m_pConnector->SetProperty(property, value);
}

}  // namespace

// What the connector recorded of the exchanges since the last time, on err.
void WriteTrace(CSyncClient& client, const CliOptions& options, std::ostream& err) {
  // ConnectClient also calls this while handling a failure, so a missing connector must not raise
  // a second error here.
  if (!options.verbose || !client.m_pConnector) return;
  try {
    const _variant_t trace = client.m_pConnector->GetProperty(kPropertyTraceText);
    if (trace.vt == VT_BSTR && trace.bstrVal) err << BstrToUtf8(trace.bstrVal);
  } catch (const _com_error&) {
    // A connector that records nothing has nothing to show.
  }
}

bool ConnectClient(CSyncClient& client, const CliOptions& options, std::ostream& err) {
  try {
    // Options that were not given leave the connector's own settings untouched.
    if (options.timeoutMs) ApplyTimeout(client, *options.timeoutMs);
    if (!options.caFile.empty()) client.m_pConnector->SetProperty(kPropertyCaFile, _variant_t(options.caFile.c_str()));
    if (options.insecure) SetFlag(client, kPropertySslVerify, false);
    if (options.verbose) SetFlag(client, kPropertyTrace, true);
    client.Connect(options.endpoint.c_str());
  } catch (const _com_error& e) {
    // Written before the error line, so the recorded exchanges stand above the failure they led
    // to.
    WriteTrace(client, options, err);
    err << "quendal-cli: cannot connect to " << options.endpoint << ": " << e.ErrorMessage()
        << Because(client, e.Error()) << "\n";
    return false;
  }
  WriteTrace(client, options, err);
  // Connect returning without an exception is not taken as success; the flag decides.
  if (!client.m_bConnected) {
    err << "quendal-cli: cannot connect to " << options.endpoint << "\n";
    return false;
  }
  return true;
}

const char* TypeName(CliType type) {
  switch (type) {
    case CliType::kBool:
      return "bool";
    case CliType::kInt:
      return "int";
    case CliType::kString:
      return "string";
    case CliType::kBytes:
      break;
  }
  return "bytes";
}

nlohmann::json AddressJson(const CliOptions& o) {
  return {{"endpoint", o.endpoint}, {"net_id", o.netId},  {"port", o.port},
          {"group", o.group},       {"offset", o.offset}, {"length", o.length}};
}

std::string JsonLine(const nlohmann::json& object) {
  // A device's bytes are hex and its texts converted from Windows-1252, so every text is
  // UTF-8 already; replacing keeps a line whole should one not be.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int RunTransfer(const CliOptions& options, std::ostream& out, std::ostream& err) {
  const bool read = options.command == CliCommand::kRead;
  const char* action = read ? "read" : "write";
  if (options.insecure) err << "quendal-cli: warning: --insecure: certificate and host-name checks are off\n";
  try {
    // Declared inside the try block, so the client is already destroyed when a handler below
    // writes its message.
    CSyncClient client;
    // ConnectClient has written the reason to err by now; no JSON record follows, even with jsonl.
    if (!ConnectClient(client, options, err)) return kExitFailed;
    ReadResult result;
    const HRESULT hr = read ? ReadValue(client, options, result) : WriteValue(client, options);
    WriteTrace(client, options, err);
    const bool json = read && options.format == CliFormat::kJsonl;
    nlohmann::json record = {{"address", AddressJson(options)}, {"type", TypeName(options.type)}};
    // Only S_OK counts as success: another success code, such as S_FALSE, is reported as a failure
    // too.
    if (hr != S_OK) {
      const std::string reason = FailureReason(client, hr);
      err << "quendal-cli: " << action << " failed: " << StatusText(hr) << (reason.empty() ? "" : ": " + reason)
          << "\n";
      if (json) {
        record["status"] = StatusText(hr);
        record["reason"] = reason;
        out << JsonLine(record) << "\n";
      }
      return kExitFailed;
    }
    // A bytes read can return S_OK and still be short: 6 bytes for a length of 8 give "delivered 6
    // of 8 bytes", and the command fails without printing the partial value. Writes leave
    // shortfall empty.
    if (!result.shortfall.empty()) {
      err << "quendal-cli: " << action << " failed: " << result.shortfall << "\n";
      if (json) {
        record["status"] = "short read";
        record["reason"] = result.shortfall;
        out << JsonLine(record) << "\n";
      }
      return kExitFailed;
    }
    if (json) {
      record["value"] = result.json;
      out << JsonLine(record) << "\n";
    } else if (read) {
      out << result.printed << "\n";
    }
    return kExitOk;
  } catch (const _com_error& e) {
    err << "quendal-cli: " << action << " failed: " << e.ErrorMessage() << "\n";
  } catch (const std::exception& e) {
    err << "quendal-cli: " << action << " failed: " << e.what() << "\n";
  }
  return kExitFailed;
}
