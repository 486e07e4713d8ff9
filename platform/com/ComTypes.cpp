#include "ComTypes.h"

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
  };
  for (const Row& row : kNames)
    if (row.hr == hr) return row.name;
  return nullptr;
}
