// Per-thread initialisation and object creation through the class table.
#pragma once

#include "Unknown.h"

// Initialises the runtime for the calling thread. The first call on a thread returns S_OK,
// nested ones S_FALSE; each successful call needs one CoUninitialize.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// How many CoInitialize calls of this thread are not yet matched by CoUninitialize.
unsigned CoInitializeDepth();

// Creates an object of class clsid and stores its riid interface in *ppv (nullptr on failure).
// CO_E_NOTINITIALIZED on a thread without CoInitialize, REGDB_E_CLASSNOTREG for a class the
// table does not know or that has no factory yet, CLASS_E_NOAGGREGATION for an outer object.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** ppv);

constexpr HRESULT CLASS_E_NOAGGREGATION = MakeStatus(0x80040110u);

// An object that must be started before use implements this; OleRun calls Run on it.
inline constexpr IID IID_IRunnableObject = MakeGuid("{5F7E1A02-3C64-4B1E-9D27-8A41C0E6B913}");
struct IRunnableObject : IUnknown {
  static constexpr IID kIID = IID_IRunnableObject;
  virtual HRESULT Run() = 0;

 protected:
  ~IRunnableObject() = default;
};

// Puts an object into its running state: S_OK for an object that is always running,
// else what its Run returns. E_INVALIDARG for null.
HRESULT OleRun(IUnknown* unknown);
