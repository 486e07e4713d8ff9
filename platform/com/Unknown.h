// The two base interfaces of every component.
#pragma once

#include "ComTypes.h"
#include "Guid.h"

inline constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");

// Slots 0 to 2. An object lives as long as references to it are held; the last Release
// destroys it. QueryInterface adds a reference to what it hands out, or stores nullptr in
// *ppv and returns E_NOINTERFACE.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// Slots 3 to 6. Late binding by name is not offered by any component here: these answer
// E_NOTIMPL, they only keep the later slots where callers expect them.
struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(unsigned* pctinfo) {
    if (pctinfo) *pctinfo = 0;
    return E_NOTIMPL;
  }
  virtual HRESULT GetTypeInfo(unsigned, unsigned, void**) { return E_NOTIMPL; }
  virtual HRESULT GetIDsOfNames(REFIID, OLECHAR**, unsigned, unsigned, LONG*) { return E_NOTIMPL; }
  virtual HRESULT Invoke(LONG, REFIID, unsigned, unsigned short, void*, void*, void*, unsigned*) { return E_NOTIMPL; }

 protected:
  ~IDispatch() = default;
};
