/*
 * Turns a status into its symbolic name by a linear search of a constant table, for messages such
 * as those of _com_error.
 */
#include "ComTypes.h"

// The result is a string literal: it stays valid for the whole run and must not be freed. For
// example, 0x80006011 gives "SOAP_E_TIMEOUT", while CLASS_E_NOAGGREGATION (0x80040110) has no row
// and gives nullptr, so ErrorMessage prints the hex value alone.
const char* StatusName(HRESULT hr) {
  struct Row {
    HRESULT hr;
    const char* name;
  };
  static constexpr Row kNames[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_NOTIMPL, "E_NOTIMPL"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_POINTER, "E_POINTER"},
      {E_FAIL, "E_FAIL"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
      {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
      {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
      {E_REQUEST_FAILED, "E_REQUEST_FAILED"},
      {E_SERVICE_FAULT, "E_SERVICE_FAULT"},
      {E_RESPONSE_FAILED, "E_RESPONSE_FAILED"},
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
