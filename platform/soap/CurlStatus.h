// The statuses of the connector for what libcurl reports.
#pragma once

#include <curl/curl.h>

#include "ComTypes.h"

namespace soap {

// S_OK for CURLE_OK; else the SOAP_E_* status of ComTypes.h that tells the caller what to
// try: another host, another timeout, another certificate.
HRESULT StatusOf(CURLcode code) noexcept;

}  // namespace soap
