/*
 * Frees and duplicates tagged values according to their tag. VariantCopy empties its destination
 * through VariantClear first, so a copy that fails after that step leaves the destination
 * VT_EMPTY.
 */
#include "Variant.h"

void VariantInit(VARIANT* pvarg) {
  pvarg->vt = VT_EMPTY;
  pvarg->lVal = 0;
}

HRESULT VariantClear(VARIANT* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  switch (pvarg->vt) {
    case VT_EMPTY:
    case VT_I4:
    case VT_BOOL:
      break;
    case VT_BSTR:
      SysFreeString(pvarg->bstrVal);
      break;
    case VT_UNKNOWN:
      if (pvarg->punkVal) pvarg->punkVal->Release();
      break;
    case VT_DISPATCH:
      if (pvarg->pdispVal) pvarg->pdispVal->Release();
      break;
    default:
      // An unknown tag leaves the value untouched, since how to free it is not known.
      return DISP_E_TYPEMISMATCH;
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  // Clearing dest would otherwise free the very value to be copied.
  if (dest == src) return S_OK;
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  switch (src->vt) {
    case VT_EMPTY:
    case VT_I4:
    case VT_BOOL:
      *dest = *src;
      return S_OK;
    case VT_BSTR:
      dest->bstrVal = src->bstrVal ? SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal)) : nullptr;
      if (src->bstrVal && !dest->bstrVal) return E_OUTOFMEMORY;
      // The tag is set only once the allocation has succeeded, so VT_BSTR never marks a failed
      // copy.
      dest->vt = VT_BSTR;
      return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      *dest = *src;
      if (dest->punkVal) dest->punkVal->AddRef();
      return S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}
