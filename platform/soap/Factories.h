// Factories of the SOAP components, as the class table calls them. Each creates a new
// object and stores its riid interface in *ppv (one reference, the caller's), or returns
// E_NOINTERFACE and stores nullptr.
#pragma once

#include "ComTypes.h"
#include "Guid.h"

namespace soap {

HRESULT CreateConnector(REFIID riid, void** ppv);
HRESULT CreateSerializer(REFIID riid, void** ppv);
HRESULT CreateReader(REFIID riid, void** ppv);

}  // namespace soap
