// Tagged values passed to and from components.
#pragma once

#include "Bstr.h"
#include "Unknown.h"

using VARTYPE = unsigned short;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;

// A VARIANT owns what it holds: the BSTR of VT_BSTR, one reference of VT_UNKNOWN/VT_DISPATCH.
struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    LONG lVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
};

void VariantInit(VARIANT* pvarg);
// Frees what the VARIANT holds and leaves it VT_EMPTY. E_INVALIDARG for a null argument,
// DISP_E_TYPEMISMATCH for a type this runtime does not know.
HRESULT VariantClear(VARIANT* pvarg);
// Clears dest, then makes it an owning copy of src.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
