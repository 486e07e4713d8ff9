// What the commands of quendal-cli share about their client: connecting it as the options
// say, reading the variable they name, and saying what a failure was.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "CliOptions.h"
#include "ComTypes.h"
#include "SyncClient.h"

namespace cli {

// A value read, as read prints it and as its JSON value (true/false, a number, a text; bytes
// as their hex text). shortfall says "delivered N of M bytes" when a bytes read got fewer
// bytes than its length, and is empty otherwise: a text may be shorter by design.
struct ReadResult {
  std::string printed;
  nlohmann::json json;
  std::string shortfall;
};

// Sets the timeout, CA file, checks and trace of the options on the client's connector (with
// --insecure, says on err that the checks are off) and connects it; or says why not on err
// ("quendal-cli: cannot connect to ...") and returns false.
bool ConnectClient(client::CSyncClient& client, const CliOptions& options, std::ostream& err);

// One typed read of the variable the options name; result means something only for S_OK. A failing
// preparation throws _com_error.
HRESULT ReadValue(client::CSyncClient& client, const CliOptions& options, ReadResult& result);

// "E_SERVICE_FAULT (0x80006001)"; the runtime names the components' own statuses too, since
// they are what says why a service cannot be reached.
std::string StatusText(HRESULT hr);

// ": reason" after a status (FailureReason), or nothing when there is no reason.
std::string Because(client::CSyncClient& client, HRESULT status);

// With --verbose, what the connector recorded of the exchanges since the last time, on err.
void WriteTrace(client::CSyncClient& client, const CliOptions& options, std::ostream& err);

}  // namespace cli
