#include "TransferCommand.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "CliClient.h"
#include "ComSupport.h"
#include "ExitCodes.h"
#include "FailureReason.h"
#include "JsonLine.h"
#include "MaskedUrl.h"
#include "Printable.h"
#include "SyncClient.h"

namespace cli {
namespace {

HRESULT WriteValue(client::CSyncClient& client, const CliOptions& o) {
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
  return E_INVALIDARG;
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
  return {{"endpoint", text::MaskedUrl(o.endpoint)},
          {"net_id", o.netId},
          {"port", o.port},
          {"group", o.group},
          {"offset", o.offset},
          {"length", o.length}};
}

}  // namespace

int RunTransfer(const CliOptions& options, std::ostream& out, std::ostream& err) {
  const bool read = options.command == CliCommand::kRead;
  const char* action = read ? "read" : "write";
  try {
    client::CSyncClient client;
    if (!ConnectClient(client, options, err)) return kExitFailed;
    ReadResult result;
    const HRESULT hr = read ? ReadValue(client, options, result) : WriteValue(client, options);
    WriteTrace(client, options, err);
    const bool json = read && options.format == CliFormat::kJsonl;
    nlohmann::json record = {{"address", AddressJson(options)}, {"type", TypeName(options.type)}};
    if (hr != S_OK) {
      const std::string reason = client::FailureReason(client, hr);
      err << "quendal-cli: " << action << " failed: " << StatusText(hr)
          << (reason.empty() ? "" : ": " + text::Printable(reason)) << "\n";
      if (json) {
        record["status"] = StatusText(hr);
        record["reason"] = reason;
        out << JsonLine(record) << "\n";
      }
      return kExitFailed;
    }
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
      out << text::Printable(result.printed) << "\n";
    }
    return kExitOk;
  } catch (const _com_error& e) {
    err << "quendal-cli: " << action << " failed: " << e.ErrorMessage() << "\n";
  } catch (const std::exception& e) {
    err << "quendal-cli: " << action << " failed: " << e.what() << "\n";
  }
  return kExitFailed;
}

}  // namespace cli
