// The IUnknown half of an object that offers one interface I: its reference count, its
// place in the live-object count, and QueryInterface for IUnknown, for IDispatch when I
// derives from it, and for I::kIID. A Derived class is final with a private destructor and
// befriends ComObject<Derived, I>; the last Release destroys it.
#pragma once

#include <type_traits>

#include "LiveObject.h"
#include "RefCount.h"
#include "Unknown.h"

template <class Derived, class I>
class ComObject : public I {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    const bool known =
        riid == IID_IUnknown || riid == I::kIID || (std::is_base_of_v<IDispatch, I> && riid == IID_IDispatch);
    *ppv = known ? static_cast<I*>(this) : nullptr;
    if (!known) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return m_refs.Increment(); }
  ULONG Release() override {
    const ULONG left = m_refs.Decrement();
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  RefCount m_refs;
  LiveObject m_live;
};
