// A minimal component for the runtime's tests: counts its references, can be started, and
// dies with the last Release. Its IUnknown is the one of its IDispatch.
#pragma once

#include "ComRuntime.h"
#include "LiveObject.h"
#include "RefCount.h"

class CountedObject : public IDispatch, public IRunnableObject {
 public:
  // The creator's reference.
  static CountedObject* Create(HRESULT runStatus = S_OK) { return new CountedObject(runStatus); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch)
      *ppv = static_cast<IDispatch*>(this);
    else if (riid == IID_IRunnableObject)
      *ppv = static_cast<IRunnableObject*>(this);
    else
      *ppv = nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return m_refs.Increment(); }
  ULONG Release() override {
    const ULONG left = m_refs.Decrement();
    if (left == 0) delete this;
    return left;
  }
  HRESULT Run() override {
    ++m_runs;
    return m_runStatus;
  }

  // The references held now, without changing them.
  ULONG Refs() {
    AddRef();
    return Release();
  }
  int Runs() const { return m_runs; }

 private:
  explicit CountedObject(HRESULT runStatus) : m_runStatus(runStatus) {}
  virtual ~CountedObject() = default;

  RefCount m_refs;
  LiveObject m_live;
  HRESULT m_runStatus;
  int m_runs = 0;
};
