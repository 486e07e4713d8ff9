// What the connector accepts as the service's endpoint.
#pragma once

#include <string>

#include "ComTypes.h"

namespace soap {

// Only an http or https URL with a host, else E_INVALIDARG; the URL as libcurl understood it
// goes to normalized. Throws std::bad_alloc.
HRESULT CheckEndpoint(const std::string& url, std::string& normalized);

}  // namespace soap
