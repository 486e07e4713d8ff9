// The one shape of request that our own client sends, recognised byte for byte without an XML
// parse. Anything else, however harmless, is left to the handler's full reading: this only
// saves work on the traffic that matters and never decides an answer the full reading would
// not give.
#pragma once

#include <optional>
#include <string_view>

#include "TransferParameters.h"

namespace device {

struct CanonicalRequest {
  bool isRead = false;  // else a Write
  TransferParameters parameters;
};

// The operation and parameters of body when it is exactly a Read or a Write as our client
// writes it; nullopt for every other body. netId views body. Throws only std::bad_alloc.
std::optional<CanonicalRequest> MatchCanonicalRequest(std::string_view body);

}  // namespace device
