// Why a transfer of a client failed, in words, for the one who looks at the failure: the
// connector's error text for an exchange that failed (libcurl's message with the device's
// certificate and the cure where known, or an HTTP status that is no answer with the first
// line of its body), or else, for the status of a fault, the service's own faultstring.
#pragma once

#include <string>

#include "SyncClient.h"

namespace client {

// In UTF-8; "" when there is neither. status is what the transfer returned; a fault is looked for only
// when it is a fault's status (E_SERVICE_FAULT of a read, E_FAIL of a write), since the
// reader may still hold the answer of an earlier transfer. Never throws.
std::string FailureReason(CSyncClient& client, HRESULT status);

}  // namespace client
