/*
 * Looks a status up by linear search in a constant table of string literals, so the returned name
 * needs no freeing.
 */
#include "SoapStatus.h"

const char* SoapStatusName(HRESULT hr) {
  struct Row {
    HRESULT hr;
    const char* name;
  };
  // A status added to the header needs its row here, or its lookup yields nullptr.
  static constexpr Row kNames[] = {
      {SOAP_E_UNEXPECTED, "SOAP_E_UNEXPECTED"},
      {SOAP_E_CONNECT_FAILED, "SOAP_E_CONNECT_FAILED"},
      {SOAP_E_TIMEOUT, "SOAP_E_TIMEOUT"},
      {SOAP_E_TRANSPORT, "SOAP_E_TRANSPORT"},
      {SOAP_E_HTTP_STATUS, "SOAP_E_HTTP_STATUS"},
      {SOAP_E_RESPONSE_TOO_LARGE, "SOAP_E_RESPONSE_TOO_LARGE"},
      {SOAP_E_TLS, "SOAP_E_TLS"},
      {SOAP_E_NOT_XML, "SOAP_E_NOT_XML"},
      {SOAP_E_NOT_ENVELOPE, "SOAP_E_NOT_ENVELOPE"},
  };
  for (const Row& row : kNames)
    if (row.hr == hr) return row.name;
  return nullptr;
}
