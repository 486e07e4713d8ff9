#include "OutcomeText.h"

#include "MaskedUrl.h"
#include "Printable.h"

namespace cli {

nlohmann::json ValueJson(const variables::DecodedValue& value) {
  switch (value.kind) {
    case variables::ValueKind::kBoolean:
      return value.text == "true";
    case variables::ValueKind::kInteger:
    case variables::ValueKind::kFloat: {
      // The text is the shortest that reads back to the same value; JSON's own reader keeps
      // it, and a number JSON cannot hold (nan, inf) stays a text.
      nlohmann::json number = nlohmann::json::parse(value.text, nullptr, false);
      if (number.is_number()) return number;
      return value.text;
    }
    case variables::ValueKind::kText:
    case variables::ValueKind::kBytes:
      break;
  }
  return value.text;
}

ReadResult ResultOf(const plant::TransferOutcome& outcome) {
  ReadResult result;
  result.printed = outcome.value.text;
  result.json = ValueJson(outcome.value);
  if (outcome.status == "short read") result.shortfall = outcome.reason;
  return result;
}

nlohmann::json AddressJson(const config::VariableDefinition& variable, const config::RunSettings& device) {
  return {{"endpoint", text::MaskedUrl(device.endpoint)},
          {"net_id", device.netId},
          {"port", variable.port},
          {"group", variable.group},
          {"offset", variable.offset},
          {"length", variable.length}};
}

std::string FailureText(const plant::TransferOutcome& outcome) {
  if (outcome.unreachable || outcome.hr == S_OK) return text::Printable(outcome.reason);
  return outcome.status + (outcome.reason.empty() ? "" : ": " + text::Printable(outcome.reason));
}

}  // namespace cli
