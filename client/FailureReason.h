// Why a transfer of a client failed, in words, for the one who looks at the failure:
// libcurl's message for an exchange that failed (the connector's error text), or else, for
// the status of a fault, the service's own faultstring.
#pragma once

#include <string>

#include "SyncClient.h"

namespace client {

// In UTF-8; "" when there is neither. status is what the transfer returned; a fault is looked for only
// when it is a fault's status (E_SERVICE_FAULT of a read, E_FAIL of a write), since the
// reader may still hold the answer of an earlier transfer. Never throws.
std::string FailureReason(CSyncClient& client, HRESULT status);

}  // namespace client
