// What the commands print of the outcome of one variable's read or write.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "CliClient.h"
#include "RunSettings.h"
#include "TransferOutcome.h"
#include "VariableDefinition.h"
#include "VariableType.h"

namespace cli {

// true/false, a number, or a text (a float that is not finite, bytes as hex).
nlohmann::json ValueJson(const variables::DecodedValue& value);

ReadResult ResultOf(const plant::TransferOutcome& outcome);

// endpoint (its password masked), net_id, port, group, offset, length.
nlohmann::json AddressJson(const config::VariableDefinition& variable, const config::RunSettings& device);

// Why it failed, in one phrase: "E_SERVICE_FAULT (0x80006001): unknown port 999",
// "cannot connect to URL: ...", or for bytes that are no value, why not. It is for a terminal:
// the reason comes from the service, and its control characters are shown as \xhh.
std::string FailureText(const plant::TransferOutcome& outcome);

}  // namespace cli
