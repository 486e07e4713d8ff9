/*
 * Counts initialisations per thread and creates objects through the class table, which it consults
 * only when the calling thread's count is above zero.
 */
#include "ComRuntime.h"

#include "ClassTable.h"

namespace {
thread_local unsigned g_initDepth = 0;
}

HRESULT CoInitialize(void*) { return g_initDepth++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // An unmatched call is ignored: going below zero would wrap the unsigned depth and make the
  // thread look initialised.
  if (g_initDepth > 0) --g_initDepth;
}

unsigned CoInitializeDepth() { return g_initDepth; }

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (g_initDepth == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if ((clsContext & CLSCTX_SERVER_AND_HANDLER) == 0) return E_INVALIDARG;
  ClassFactory factory = FindClassFactory(clsid);
  if (!factory) return REGDB_E_CLASSNOTREG;
  HRESULT hr = factory(riid, ppv);
  // A factory may have written *ppv before it failed; callers rely on null after a failure.
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT OleRun(IUnknown* unknown) {
  if (!unknown) return E_INVALIDARG;
  IRunnableObject* runnable = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IRunnableObject, reinterpret_cast<void**>(&runnable))) || !runnable)
    return S_OK;
  HRESULT hr = runnable->Run();
  runnable->Release();
  return hr;
}
